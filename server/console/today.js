import { get } from './api.js';
import { h, table } from './dom.js';
import { dayIn, shiftDay, text } from './format.js';

export async function render(main, context) {
  main.append(h('h1', {}, 'Today'));
  const [offices, accounts] = await Promise.all([get('offices'), get('accounts?status=APPROVED')]);
  // Each office's today is its own calendar day, by the server's clock.
  const now = new Date(context.session.now || Date.now());
  const todayOf = new Map(offices.map((office) => [office.id, dayIn(office.timeZone, now)]));
  const dayList = [...todayOf.values()].sort();
  const rows = dayList.length ? await get(`attendance?from=${shiftDay(dayList[0], 0)}&to=${dayList[dayList.length - 1]}`) : [];
  if (offices.length === 0) {
    main.append(h('p', { class: 'empty' }, 'No office yet.'));
    return;
  }
  for (const office of offices) {
    const day = todayOf.get(office.id);
    const people = accounts.filter((account) => account.officeId === office.id);
    const recordOf = new Map(rows.filter((row) => row.officeId === office.id && row.date === day && row.checkIn)
      .map((row) => [row.accountId, row]));
    const inside = people.filter((p) => recordOf.has(p.id) && !recordOf.get(p.id).checkOut);
    const late = people.filter((p) => recordOf.get(p.id)?.status === 'LATE' || recordOf.get(p.id)?.lateMinutes > 0);
    const missing = people.filter((p) => !recordOf.has(p.id));
    const headingId = `office-${office.id}`;
    const state = (p) => {
      const row = recordOf.get(p.id);
      if (!row) return 'Not checked in';
      return row.checkOut ? 'Checked out' : 'In';
    };
    main.append(h('section', { class: 'card', 'aria-labelledby': headingId },
      h('h2', { id: headingId }, office.name),
      h('p', { class: 'counts' },
        h('span', { class: 'count count-in' }, `${inside.length} in`),
        h('span', { class: 'count count-late' }, `${late.length} late`),
        h('span', { class: 'count count-missing' }, `${missing.length} not checked in`),
        h('span', { class: 'muted' }, day)),
      table(`Employees of ${office.name} today`, ['Employee', 'State', 'Late', 'Check-in', 'Check-out'],
        people.map((p) => {
          const row = recordOf.get(p.id);
          return [p.fullName, h('span', { class: `badge state-${state(p).toLowerCase().replaceAll(' ', '-')}` }, state(p)),
            row && row.lateMinutes > 0 ? `${row.lateMinutes} min` : '—', text(row?.checkIn), text(row?.checkOut)];
        }), 'Nobody works at this office yet.')));
  }
}
