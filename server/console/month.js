import { get } from './api.js';
import { correctionDialog } from './correction.js';
import { field, h, table } from './dom.js';
import { minutes, statusLabel, text } from './format.js';

function lastDay(month) {
  const [year, m] = month.split('-').map(Number);
  return new Date(Date.UTC(year, m, 0)).toISOString().slice(0, 10);
}

export async function render(main, context) {
  main.append(h('h1', {}, 'Month'));
  const [accounts, offices] = await Promise.all([get('accounts'), get('offices')]);
  const params = context.params;
  const month = /^\d{4}-\d{2}$/.test(params.get('month') || '') ? params.get('month')
    : new Date(context.session.now || Date.now()).toISOString().slice(0, 7);
  const employeeId = params.get('employee') || accounts[0]?.id || '';
  const officeId = params.get('office') || '';

  const employeeSelect = h('select', { name: 'employee' },
    accounts.map((a) => h('option', { value: a.id, selected: a.id === employeeId }, `${a.fullName} (${a.email})`)));
  const monthInput = h('input', { type: 'month', name: 'month', value: month, required: true });
  const officeSelect = h('select', { name: 'office' }, h('option', { value: '' }, 'All offices'),
    offices.map((o) => h('option', { value: o.id, selected: o.id === officeId }, o.name)));
  const show = h('form', { class: 'filters' }, field('Employee', employeeSelect), field('Month', monthInput),
    field('Office (for the download)', officeSelect), h('button', { type: 'submit' }, 'Show'));
  show.addEventListener('submit', (event) => {
    event.preventDefault();
    const next = new URLSearchParams({ employee: employeeSelect.value, month: monthInput.value, office: officeSelect.value });
    context.navigate(`#/month?${next}`);
  });
  const csv = new URLSearchParams({ month });
  if (officeId) csv.set('officeId', officeId);
  main.append(show, h('p', {}, h('a', { class: 'button-link', href: `/api/admin/attendance.csv?${csv}`, download: `attendance-${month}.csv` },
    `Download ${month} as CSV`)));

  if (!employeeId) {
    main.append(h('p', { class: 'empty' }, 'No employee yet.'));
    return;
  }
  const employee = accounts.find((a) => a.id === employeeId);
  const rows = (await get(`attendance?from=${month}-01&to=${lastDay(month)}`)).filter((row) => row.accountId === employeeId);
  main.append(h('h2', {}, `${employee?.fullName ?? 'Employee'}, ${month}`),
    table(`Days of ${employee?.fullName ?? 'the employee'} in ${month}`,
      ['Date', 'Status', 'Check-in', 'Check-out', 'Worked', 'Late', 'Actions'],
      rows.map((row) => [row.date, h('span', { class: `badge status-${String(row.status).toLowerCase()}` }, statusLabel(row.status)),
        text(row.checkIn), text(row.checkOut), minutes(row.workedMinutes), row.lateMinutes ? `${row.lateMinutes} min` : '—',
        row.recordId ? h('button', { type: 'button', class: 'secondary', 'aria-label': `Correct ${row.date}`,
          onclick: () => correctionDialog(row, context) }, 'Correct') : '—']),
      'No working day in this month yet.'));
}
