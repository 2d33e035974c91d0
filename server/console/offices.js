import { get, patch, post } from './api.js';
import { openDialog } from './dialog.js';
import { announce, field, h, table } from './dom.js';

const days = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

function officeForm(office, context) {
  const title = office ? `Edit ${office.name}` : 'New office';
  openDialog(title, (close) => {
    const inputs = {
      name: h('input', { name: 'name', required: true, maxlength: 100, value: office?.name ?? '' }),
      latitude: h('input', { name: 'latitude', inputmode: 'decimal', required: true, value: office?.latitude ?? '' }),
      longitude: h('input', { name: 'longitude', inputmode: 'decimal', required: true, value: office?.longitude ?? '' }),
      radiusMeters: h('input', { name: 'radiusMeters', type: 'number', min: 10, max: 10000, required: true, value: office?.radiusMeters ?? 150 }),
      checkInTime: h('input', { name: 'checkInTime', type: 'time', required: true, value: office?.checkInTime ?? '09:00' }),
      checkOutTime: h('input', { name: 'checkOutTime', type: 'time', required: true, value: office?.checkOutTime ?? '17:00' }),
      timeZone: h('input', { name: 'timeZone', required: true, value: office?.timeZone ?? Intl.DateTimeFormat().resolvedOptions().timeZone }),
    };
    const fields = {
      name: field('Name', inputs.name),
      latitude: field('Latitude (degrees)', inputs.latitude),
      longitude: field('Longitude (degrees)', inputs.longitude),
      radiusMeters: field('Radius (metres)', inputs.radiusMeters, 'From 10 to 10,000 m.'),
      checkInTime: field('Opens', inputs.checkInTime),
      checkOutTime: field('Closes', inputs.checkOutTime),
      timeZone: field('Time zone', inputs.timeZone, 'An IANA name, such as Europe/Amsterdam.'),
    };
    const open = new Set(office?.workingDays ?? ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']);
    const dayBoxes = days.map((day) => h('input', { type: 'checkbox', name: 'day', value: day, checked: open.has(day) }));
    const dayError = h('p', { class: 'field-error', hidden: true });
    const dayGroup = h('fieldset', { class: 'days' }, h('legend', {}, 'Open days'),
      days.map((day, i) => h('label', { class: 'check' }, dayBoxes[i], day)), dayError);
    const error = h('p', { class: 'form-error', role: 'alert' });
    const form = h('form', { novalidate: true },
      fields.name, h('div', { class: 'pair' }, fields.latitude, fields.longitude), fields.radiusMeters,
      h('div', { class: 'pair' }, fields.checkInTime, fields.checkOutTime), dayGroup, fields.timeZone, error,
      h('div', { class: 'actions' },
        h('button', { type: 'button', class: 'secondary', onclick: close }, 'Cancel'),
        h('button', { type: 'submit' }, office ? 'Save' : 'Create office')));
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      error.textContent = '';
      Object.values(fields).forEach((f) => f.showError(''));
      dayError.hidden = true;
      const number = (input) => (input.value.trim() === '' ? null : Number(input.value));
      const body = {
        name: inputs.name.value.trim(),
        latitude: number(inputs.latitude),
        longitude: number(inputs.longitude),
        radiusMeters: number(inputs.radiusMeters),
        checkInTime: inputs.checkInTime.value,
        checkOutTime: inputs.checkOutTime.value,
        workingDays: dayBoxes.filter((box) => box.checked).map((box) => box.value),
        timeZone: inputs.timeZone.value.trim(),
      };
      try {
        if (office) await patch(`offices/${encodeURIComponent(office.id)}`, body);
        else await post('offices', body);
        close();
        announce(office ? `${body.name} saved.` : `${body.name} created.`);
        context.refresh();
      } catch (e) {
        let placed = false;
        for (const [name, message] of Object.entries(e.fields || {})) {
          if (fields[name]) { fields[name].showError(message); placed = true; }
          else if (name === 'workingDays') { dayError.textContent = message; dayError.hidden = false; placed = true; }
        }
        error.textContent = placed ? 'Some values need a change; see the fields marked.' : e.message;
        const invalid = form.querySelector('[aria-invalid="true"]');
        if (invalid) invalid.focus();
      }
    });
    return form;
  });
}

export async function render(main, context) {
  const offices = await get('offices');
  main.append(h('div', { class: 'title-row' }, h('h1', {}, 'Offices'),
    h('button', { type: 'button', onclick: () => officeForm(null, context) }, 'New office')));
  const rows = offices.map((office) => [
    office.name,
    `${office.latitude}, ${office.longitude}`,
    `${office.radiusMeters} m`,
    `${office.checkInTime}–${office.checkOutTime}`,
    office.workingDays.join(', '),
    office.timeZone,
    h('button', { type: 'button', class: 'secondary', 'aria-label': `Edit ${office.name}`, onclick: () => officeForm(office, context) }, 'Edit'),
  ]);
  main.append(table('Offices of the organisation', ['Name', 'Position', 'Radius', 'Hours', 'Open days', 'Time zone', 'Actions'], rows,
    'No office yet. Create the first one.'));
}
