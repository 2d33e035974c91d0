// Every call of the console goes through here: the session cookie travels by itself, changes
// carry the session's CSRF token, and refusals become ApiError with the server's sentences.
let csrfToken = '';
let onSignedOut = () => {};

export class ApiError extends Error {
  constructor(status, body) {
    const messages = Array.isArray(body?.message) ? body.message : [body?.message || 'The server did not answer.'];
    super(messages.join(' '));
    this.status = status;
    this.code = body?.error || '';
    this.messages = messages;
    this.fields = body?.fields || {};
  }
}

export function setCsrfToken(token) { csrfToken = token || ''; }
export function whenSignedOut(callback) { onSignedOut = callback; }

export async function call(method, path, body) {
  const headers = { Accept: 'application/json' };
  if (method !== 'GET') headers['X-CSRF-Token'] = csrfToken;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  let response;
  try {
    response = await fetch(`/api/admin/${path}`, {
      method, headers, credentials: 'same-origin', body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch {
    throw new ApiError(0, { message: 'The server cannot be reached. Check the connection and try again.' });
  }
  const text = await response.text();
  let parsed = null;
  try { parsed = text ? JSON.parse(text) : null; } catch { parsed = null; }
  if (!response.ok) {
    const error = new ApiError(response.status, parsed);
    if (response.status === 401 && path !== 'session') onSignedOut();
    throw error;
  }
  return parsed;
}

export const get = (path) => call('GET', path);
export const post = (path, body) => call('POST', path, body ?? {});
export const patch = (path, body) => call('PATCH', path, body);
