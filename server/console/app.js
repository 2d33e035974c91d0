import { call, get, setCsrfToken, whenSignedOut } from './api.js';
import { announce, clear, h } from './dom.js';
import * as audit from './audit.js';
import * as corrections from './corrections.js';
import * as employees from './employees.js';
import * as month from './month.js';
import * as offices from './offices.js';
import * as pending from './pending.js';
import * as signin from './signin.js';
import * as today from './today.js';

const pages = {
  pending: { module: pending, title: 'Sign-ups' },
  employees: { module: employees, title: 'Employees' },
  offices: { module: offices, title: 'Offices' },
  today: { module: today, title: 'Today' },
  month: { module: month, title: 'Month' },
  corrections: { module: corrections, title: 'Corrections' },
  audit: { module: audit, title: 'Audit log' },
};

const main = document.getElementById('main');
const nav = document.getElementById('nav');
const who = document.getElementById('who');
let session = null;
let rendering = 0;

function route() {
  const [name, query] = location.hash.replace(/^#\/?/, '').split('?');
  return { name: pages[name] ? name : 'pending', params: new URLSearchParams(query || '') };
}

function showSignedIn(value) {
  session = value;
  nav.hidden = false;
  who.hidden = false;
  document.getElementById('who-name').textContent = session.user.fullName;
}

function showSignedOut() {
  session = null;
  setCsrfToken('');
  nav.hidden = true;
  who.hidden = true;
  render();
}

const context = {
  get session() { return session; },
  get params() { return route().params; },
  navigate(hash) {
    if (location.hash === hash) render();
    else location.hash = hash;
  },
  refresh() { render({ keepFocus: true }); },
  showError(error) { announce(error.message); },
  signedIn(value) {
    showSignedIn(value);
    if (route().name === 'pending' && location.hash !== '#/pending') location.hash = '#/pending';
    else render();
  },
};

async function render({ keepFocus = false } = {}) {
  const ticket = ++rendering;
  const page = document.createElement('div');
  const { name } = route();
  try {
    if (!session) {
      document.title = 'Sign in · Orvane console';
      signin.render(page, context);
    } else {
      document.title = `${pages[name].title} · Orvane console`;
      for (const link of nav.querySelectorAll('a'))
        if (link.getAttribute('href') === `#/${name}`) link.setAttribute('aria-current', 'page');
        else link.removeAttribute('aria-current');
      await pages[name].module.render(page, context);
    }
  } catch (error) {
    if (ticket !== rendering) return;
    if (error.status === 401) return; // signed out: the sign-in page follows
    page.append(h('p', { class: 'form-error', role: 'alert' }, error.message));
  }
  if (ticket !== rendering) return; // overtaken by a newer page
  clear(main).append(...page.childNodes);
  main.setAttribute('aria-busy', 'false');
  const heading = main.querySelector('h1');
  if (heading) heading.tabIndex = -1;
  // A refresh keeps the focus where it is, unless what held it went with the old content.
  const lost = !document.activeElement || document.activeElement === document.body;
  if (!keepFocus || lost) (heading || main).focus();
}

whenSignedOut(showSignedOut);
document.getElementById('sign-out').addEventListener('click', async () => {
  try {
    await call('DELETE', 'session');
  } catch {
    // Signed out either way.
  }
  showSignedOut();
  announce('Signed out.');
});
window.addEventListener('hashchange', () => {
  // A dialog belongs to the page that opened it.
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  render();
});

(async () => {
  try {
    const value = await get('session');
    setCsrfToken(value.csrfToken);
    showSignedIn(value);
  } catch {
    session = null;
  }
  render();
})();
