import { get } from './api.js';
import { field, h, table } from './dom.js';
import { dayIn, instant, shiftDay, text } from './format.js';

function describe(value) {
  if (!value || typeof value !== 'object') return '—';
  return Object.entries(value).map(([key, v]) => `${key}: ${v === null ? '—' : v}`).join(', ');
}

export async function render(main, context) {
  main.append(h('h1', {}, 'Audit log'));
  const today = dayIn('UTC', new Date(context.session.now || Date.now()));
  const from = context.params.get('from') || shiftDay(today, -30);
  const to = context.params.get('to') || today;
  const fromInput = h('input', { type: 'date', name: 'from', value: from });
  const toInput = h('input', { type: 'date', name: 'to', value: to });
  const form = h('form', { class: 'filters' }, field('From', fromInput), field('To', toInput), h('button', { type: 'submit' }, 'Show'));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    context.navigate(`#/audit?${new URLSearchParams({ from: fromInput.value, to: toInput.value })}`);
  });
  main.append(form);
  const entries = await get(`audit?from=${from}&to=${to}`);
  main.append(table(`Changes from ${from} to ${to}`, ['When', 'Who', 'Action', 'What', 'Before', 'After', 'Reason'],
    entries.map((e) => [instant(e.at), e.actor, e.action, text(e.subject), describe(e.before), describe(e.after), text(e.reason)]),
    'No change in this period.'));
}
