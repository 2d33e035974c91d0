import { get } from './api.js';
import { correctionDialog } from './correction.js';
import { h, table } from './dom.js';
import { dayIn, shiftDay, statusLabel, text } from './format.js';

// Days of the last five weeks that need an administrator: a check-in without a check-out.
export async function render(main, context) {
  main.append(h('h1', {}, 'Corrections'),
    h('p', { class: 'lead' }, 'Days with a check-in and no check-out. Any other day can be corrected from its month.'));
  const today = dayIn('UTC', new Date(context.session.now || Date.now()));
  const rows = (await get(`attendance?from=${shiftDay(today, -35)}&to=${shiftDay(today, 1)}`))
    .filter((row) => row.recordId && row.checkIn && !row.checkOut && row.status === 'MISSING_CHECK_OUT')
    .sort((a, b) => (a.date < b.date ? 1 : -1));
  main.append(table('Days to correct', ['Employee', 'Date', 'Office', 'Status', 'Check-in', 'Actions'],
    rows.map((row) => [row.fullName, row.date, text(row.officeName), statusLabel(row.status), text(row.checkIn),
      h('button', { type: 'button', 'aria-label': `Correct ${row.fullName}, ${row.date}`, onclick: () => correctionDialog(row, context) }, 'Correct')]),
    'No day needs a correction.'));
}
