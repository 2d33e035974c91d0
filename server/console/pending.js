import { get, post } from './api.js';
import { confirmDialog } from './dialog.js';
import { announce, h, table } from './dom.js';
import { instant } from './format.js';

export async function render(main, context) {
  main.append(h('h1', {}, 'Pending sign-ups'));
  const accounts = await get('accounts?status=PENDING');
  const act = async (account, action, done) => {
    try {
      await post(`accounts/${encodeURIComponent(account.id)}/${action}`);
      announce(`${account.fullName} ${done}.`);
      context.refresh();
    } catch (e) {
      context.showError(e);
    }
  };
  const rows = accounts.map((account) => [
    account.fullName,
    account.email,
    account.emailVerified ? 'Yes' : 'Not yet',
    instant(account.createdAt),
    h('div', { class: 'row-actions' },
      h('button', { type: 'button', 'aria-label': `Approve ${account.fullName}`, onclick: () => act(account, 'approve', 'approved') }, 'Approve'),
      h('button', {
        type: 'button', class: 'danger', 'aria-label': `Reject ${account.fullName}`,
        onclick: async () => {
          if (await confirmDialog('Reject sign-up', `Reject the sign-up of ${account.fullName} (${account.email})? They will not be able to sign in.`, 'Reject'))
            act(account, 'reject', 'rejected');
        },
      }, 'Reject')),
  ]);
  main.append(table('Sign-ups waiting for approval', ['Name', 'E-mail', 'E-mail verified', 'Signed up', 'Actions'], rows,
    'Nobody is waiting for approval.'));
}
