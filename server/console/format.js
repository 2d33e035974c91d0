// How dates, times and statuses read in the console.
export const statusLabels = {
  ON_TIME: 'On time', LATE: 'Late', HALF_DAY: 'Half day', ABSENT: 'Absent', ON_LEAVE: 'On leave',
  MISSING_CHECK_OUT: 'Missing check-out', NOT_CHECKED_IN: 'Not checked in', CHECKED_IN: 'In',
  PENDING: 'Pending', APPROVED: 'Approved', REJECTED: 'Rejected', SUSPENDED: 'Suspended',
};

export function statusLabel(code) {
  return statusLabels[code] || (code ? String(code) : '—');
}

export function minutes(value) {
  if (value === null || value === undefined) return '—';
  const m = Number(value);
  return `${Math.floor(m / 60)} h ${String(m % 60).padStart(2, '0')} min`;
}

export function text(value) {
  return value === null || value === undefined || value === '' ? '—' : String(value);
}

export function instant(iso) {
  if (!iso) return '—';
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? String(iso) : date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}

// The calendar day of `date` in `timeZone`, as YYYY-MM-DD.
export function dayIn(timeZone, date = new Date()) {
  try {
    return new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(date);
  } catch {
    return date.toISOString().slice(0, 10);
  }
}

export function shiftDay(day, by) {
  const d = new Date(`${day}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() + by);
  return d.toISOString().slice(0, 10);
}
