import { get, patch, post } from './api.js';
import { confirmDialog, openDialog } from './dialog.js';
import { announce, field, h, table } from './dom.js';
import { statusLabel, text } from './format.js';

function changeOffice(account, offices, context) {
  openDialog(`Change office of ${account.fullName}`, (close) => {
    const select = h('select', { name: 'office' },
      offices.map((office) => h('option', { value: office.id, selected: office.id === account.officeId }, office.name)));
    const error = h('p', { class: 'form-error', role: 'alert' });
    const form = h('form', {}, field('Office', select), error,
      h('div', { class: 'actions' },
        h('button', { type: 'button', class: 'secondary', onclick: close }, 'Cancel'),
        h('button', { type: 'submit' }, 'Save')));
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      try {
        await patch(`accounts/${encodeURIComponent(account.id)}`, { officeId: select.value });
        close();
        announce(`${account.fullName} now works at ${select.selectedOptions[0]?.textContent}.`);
        context.refresh();
      } catch (e) {
        error.textContent = e.message;
      }
    });
    return form;
  });
}

export async function render(main, context) {
  main.append(h('h1', {}, 'Employees'));
  const [accounts, offices] = await Promise.all([get('accounts'), get('offices')]);
  const rows = accounts.map((account) => [
    account.fullName,
    account.email,
    h('span', { class: `badge status-${account.status.toLowerCase()}` }, statusLabel(account.status)),
    text(account.officeName),
    h('div', { class: 'row-actions' },
      h('button', { type: 'button', class: 'secondary', 'aria-label': `Change office of ${account.fullName}`,
        onclick: () => changeOffice(account, offices, context) }, 'Change office'),
      account.status === 'APPROVED' && h('button', {
        type: 'button', class: 'danger', 'aria-label': `Suspend ${account.fullName}`,
        onclick: async () => {
          if (!await confirmDialog('Suspend account', `Suspend ${account.fullName}? They are signed out at once and cannot sign in until approved again.`, 'Suspend'))
            return;
          try {
            await post(`accounts/${encodeURIComponent(account.id)}/suspend`);
            announce(`${account.fullName} suspended.`);
            context.refresh();
          } catch (e) {
            context.showError(e);
          }
        },
      }, 'Suspend'),
      account.status === 'SUSPENDED' && h('button', {
        type: 'button', 'aria-label': `Reinstate ${account.fullName}`,
        onclick: async () => {
          try {
            await post(`accounts/${encodeURIComponent(account.id)}/approve`);
            announce(`${account.fullName} reinstated.`);
            context.refresh();
          } catch (e) {
            context.showError(e);
          }
        },
      }, 'Reinstate')),
  ]);
  main.append(table('Employees of the organisation', ['Name', 'E-mail', 'Status', 'Office', 'Actions'], rows,
    'No employee has signed up yet.'));
}
