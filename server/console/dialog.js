import { h, uniqueId } from './dom.js';

// A modal dialog: focus moves into it when it opens and back to what opened it when it
// closes; Escape closes it. `build(close)` returns its content.
export function openDialog(title, build) {
  const opener = document.activeElement;
  const titleId = uniqueId('dialog-title');
  const dialog = h('dialog', { 'aria-labelledby': titleId, class: 'dialog' });
  const close = () => dialog.close();
  dialog.append(h('h2', { id: titleId, tabindex: -1 }, title), build(close));
  dialog.addEventListener('close', () => {
    dialog.remove();
    if (opener && opener.isConnected) opener.focus();
    else document.querySelector('main h1')?.focus();
  });
  document.body.append(dialog);
  dialog.showModal();
  const first = dialog.querySelector('input, select, textarea');
  (first || dialog.querySelector('h2')).focus();
  return dialog;
}

// Asks before a change that cannot be taken back; resolves true when confirmed.
export function confirmDialog(title, text, confirmLabel) {
  return new Promise((resolve) => {
    let answered = false;
    const dialog = openDialog(title, (close) => h('div', {},
      h('p', {}, text),
      h('div', { class: 'actions' },
        h('button', { type: 'button', class: 'secondary', onclick: close }, 'Cancel'),
        h('button', { type: 'button', onclick: () => { answered = true; close(); } }, confirmLabel))));
    dialog.addEventListener('close', () => resolve(answered));
  });
}
