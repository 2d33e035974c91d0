import { post } from './api.js';
import { openDialog } from './dialog.js';
import { announce, field, h } from './dom.js';

// The correction of one day's record; the reason is required and goes into the audit log.
export function correctionDialog(row, context) {
  openDialog(`Correct ${row.fullName}, ${row.date}`, (close) => {
    const checkIn = h('input', { type: 'time', name: 'checkIn', value: row.checkIn ?? '' });
    const checkOut = h('input', { type: 'time', name: 'checkOut', value: row.checkOut ?? '' });
    const reason = h('textarea', { name: 'reason', rows: 3, required: true, maxlength: 500 });
    const fields = {
      checkInAt: field('Check-in (office time)', checkIn),
      checkOutAt: field('Check-out (office time)', checkOut),
      reason: field('Reason', reason, 'Required. It is kept in the audit log.'),
    };
    const error = h('p', { class: 'form-error', role: 'alert' });
    const form = h('form', { novalidate: true }, h('div', { class: 'pair' }, fields.checkInAt, fields.checkOutAt), fields.reason, error,
      h('div', { class: 'actions' },
        h('button', { type: 'button', class: 'secondary', onclick: close }, 'Cancel'),
        h('button', { type: 'submit' }, 'Save correction')));
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      Object.values(fields).forEach((f) => f.showError(''));
      error.textContent = '';
      if (!reason.value.trim()) {
        fields.reason.showError('Give the reason for the correction.');
        reason.focus();
        return;
      }
      const body = { reason: reason.value.trim() };
      if (checkIn.value && checkIn.value !== row.checkIn) body.checkInAt = checkIn.value;
      if (checkOut.value && checkOut.value !== row.checkOut) body.checkOutAt = checkOut.value;
      try {
        await post(`attendance/${encodeURIComponent(row.recordId)}/correction`, body);
        close();
        announce(`The record of ${row.fullName} on ${row.date} is corrected.`);
        context.refresh();
      } catch (e) {
        let placed = false;
        for (const [name, message] of Object.entries(e.fields || {}))
          if (fields[name]) { fields[name].showError(message); placed = true; }
        error.textContent = placed ? 'Some values need a change; see the fields marked.' : e.message;
      }
    });
    return form;
  });
}
