import { post, setCsrfToken } from './api.js';
import { field, h } from './dom.js';

export function render(main, context) {
  const email = h('input', { type: 'email', name: 'email', autocomplete: 'username', required: true });
  const password = h('input', { type: 'password', name: 'password', autocomplete: 'current-password', required: true });
  const error = h('p', { class: 'form-error', role: 'alert' });
  const submit = h('button', { type: 'submit' }, 'Sign in');
  const form = h('form', { class: 'card narrow', novalidate: true }, field('E-mail', email), field('Password', password), error, submit);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    error.textContent = '';
    if (!email.value.trim() || !password.value) {
      error.textContent = 'Enter your e-mail address and password.';
      return;
    }
    submit.disabled = true;
    try {
      const session = await post('session', { email: email.value.trim(), password: password.value });
      setCsrfToken(session.csrfToken);
      password.value = '';
      context.signedIn(session);
    } catch (e) {
      error.textContent = e.message;
      password.focus();
    } finally {
      submit.disabled = false;
    }
  });
  main.append(h('h1', {}, 'Sign in'), h('p', { class: 'lead' }, 'For your organisation\'s administrators.'), form);
}
