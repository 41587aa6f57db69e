// The password sections: the password of the web site and the app, and the legacy desktop client's own
// password (set, change, delete; confirmed with the web password). Passwords go only into the request body:
// never into a message, the console or a report.

import { checkPasswordChange, fieldErrors, hasClientPassword, PASSWORD_LIMITS } from '../account.js';
import { t } from '../../i18n.js';
import { confirmDialog, html, toast } from '../../ui/dom.js';
import { field, showFieldError, showFormError } from '../../ui/fields.js';
import { errorText } from '../../ui/parts.js';
import { fieldId, showErrors } from './common.js';

const NAMES = ['currentPassword', 'newPassword', 'passwordRepeat'];
// The error texts of the new password are those of the sign-up's password.
const ERROR_FIELD = { newPassword: 'password', passwordRepeat: 'passwordRepeat', currentPassword: 'currentPassword' };

function passwordInput(form, name, label, { max, hint = '', autocomplete }) {
  const id = fieldId(`${form}.${name}`);
  return field(
    id,
    label,
    html`<input id="${id}" name="${name}" type="password" maxlength="${max}" autocomplete="${autocomplete}" aria-describedby="${hint ? `${id}-hint ${id}-error` : `${id}-error`}">`,
    hint,
  );
}

/** A password form: the hidden user name for password managers, the current password when needed, new, repeat. */
function passwordForm(kind, { nick, title, hint = '', currentLabel = t('acc.pw.current'), currentHint = '', needCurrent = true, button }) {
  const max = PASSWORD_LIMITS[kind].max;
  const min = PASSWORD_LIMITS[kind].min;
  return html`<form class="card acc-form" novalidate data-form="${kind}">
    <h2 class="card-title">${title}</h2>${hint ? html`<p class="muted">${hint}</p>` : ''}
    <input type="text" name="username" autocomplete="username" value="${nick}" hidden>
    ${needCurrent ? passwordInput(kind, 'currentPassword', currentLabel, { max: PASSWORD_LIMITS.web.max, hint: currentHint, autocomplete: 'current-password' }) : ''}
    ${passwordInput(kind, 'newPassword', t('acc.pw.new'), { max, hint: t(kind === 'web' ? 'reg.passwordHint' : 'client.hint', { min, max }), autocomplete: 'new-password' })}
    ${passwordInput(kind, 'passwordRepeat', t('reg.passwordRepeat'), { max, autocomplete: 'new-password' })}
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button class="btn" type="submit">${button}</button></p>
  </form>`;
}

const value = (form, name) => form.querySelector(`[name="${name}"]`)?.value ?? '';

/** Shows errors keyed by the API's names at the fields of the form of kind. */
function showAt(form, kind, errors) {
  const keyed = {};
  for (const [name, e] of Object.entries(errors ?? {})) if (NAMES.includes(name)) keyed[`${kind}.${name}`] = e;
  return showErrors(form, keyed, NAMES.map((n) => `${kind}.${n}`), { field: (n) => ERROR_FIELD[n.split('.').at(-1)] });
}

/**
 * Submits a password form: the check, then the request; the API's wrong_password lands at the current
 * password with wrongKey. Answers true on success (the form is reset).
 */
async function submit(ctx, form, kind, { needCurrent, send, wrongKey }) {
  const check = checkPasswordChange(
    { current: value(form, 'currentPassword'), next: value(form, 'newPassword'), repeat: value(form, 'passwordRepeat') },
    kind,
    { needCurrent },
  );
  if (showAt(form, kind, check.ok ? {} : check.errors)) return false;
  const button = form.querySelector('button[type=submit]');
  button.disabled = true;
  try {
    await send(check.body);
  } catch (err) {
    if (!ctx.isCurrent()) return false;
    button.disabled = false;
    if (err?.code === 'wrong_password' && needCurrent) {
      showFieldError(form, fieldId(`${kind}.currentPassword`), t(wrongKey));
      form.querySelector('#' + fieldId(`${kind}.currentPassword`))?.focus();
      return false;
    }
    const fe = fieldErrors(err);
    if (!fe || !showAt(form, kind, fe)) showFormError(form, errorText(err));
    return false;
  }
  if (!ctx.isCurrent()) return false;
  button.disabled = false;
  form.reset();
  showAt(form, kind, {});
  return true;
}

export function webPasswordSection(ctx, state, draw) {
  const nick = state.account.nickname ?? state.account.nick ?? '';
  draw(html`${passwordForm('web', { nick, title: t('acc.pw.web'), hint: t('acc.pw.webHint'), button: t('acc.pw.save') })}${
    ctx.platform.isMobileShell() ? '' : html`<p class="card"><a href="/konto/windows-client" data-link>${t('acc.pw.clientLink')}</a></p>`
  }`);
  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const ok = await submit(ctx, e.target, 'web', {
      needCurrent: true,
      send: (body) => ctx.api.post('/api/me/password', body),
      wrongKey: 'acc.err.wrong_password',
    });
    if (ok) toast(t('acc.pw.saved'));
  };
}

export function clientPasswordSection(ctx, state, draw, reload) {
  const account = state.account;
  if (!Object.hasOwn(account, 'clientPasswordSet')) {
    draw(html`<section class="card" data-state="not-yet"><p>${t('error.notYet')}</p><p><a class="btn btn-secondary" href="/konto" data-link>${t('common.back')}</a></p></section>`);
    return;
  }
  const isSet = hasClientPassword(account);
  const nick = account.nickname ?? account.nick ?? '';
  const webPassword = { currentLabel: t('client.webPassword'), currentHint: t('client.webPasswordHint') };
  draw(html`<section class="card" data-client-state="${isSet ? 'set' : 'unset'}"><p><strong>${t(isSet ? 'client.stateSet' : 'client.stateUnset')}</strong></p><p class="muted">${t('client.warning')} ${t(isSet ? 'client.notNeeded' : 'client.leaveUnset')}</p></section>
    ${passwordForm('client', isSet
      ? { nick, title: t('client.changeTitle'), ...webPassword, button: t('acc.pw.save') }
      : { nick, title: t('client.setTitle'), needCurrent: false, button: t('client.setButton') })}
    ${isSet
      ? html`<form class="card acc-form" novalidate data-form="client-delete"><h2 class="card-title">${t('client.deleteTitle')}</h2><p>${t('client.deleteText')}</p>
          <input type="text" name="username" autocomplete="username" value="${nick}" hidden>
          ${passwordInput('client-delete', 'currentPassword', t('client.webPassword'), { max: PASSWORD_LIMITS.web.max, autocomplete: 'current-password' })}
          <p class="form-error" role="alert" data-form-error hidden></p>
          <p><button class="btn btn-danger" type="submit">${t('client.deleteButton')}</button></p></form>`
      : ''}`);

  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const form = e.target;
    if (form.dataset.form === 'client-delete') return deleteClientPassword(ctx, form, reload);
    const ok = await submit(ctx, form, 'client', {
      needCurrent: isSet,
      send: (body) => ctx.api.post('/api/me/client-password', body),
      wrongKey: 'acc.err.wrong_web_password',
    });
    if (!ok) return undefined;
    toast(t(isSet ? 'acc.pw.saved' : 'client.saved'));
    return reload();
  };
}

async function deleteClientPassword(ctx, form, reload) {
  const id = fieldId('client-delete.currentPassword');
  const currentPassword = value(form, 'currentPassword');
  showFormError(form, '');
  if (currentPassword === '') {
    showFieldError(form, id, t('reg.err.required'));
    form.querySelector('#' + id)?.focus();
    return;
  }
  showFieldError(form, id, '');
  const yes = await confirmDialog(t('client.deleteConfirm'), { ok: t('client.deleteButton'), cancel: t('common.cancel'), danger: true });
  if (!yes || !ctx.isCurrent()) return;
  const button = form.querySelector('button[type=submit]');
  button.disabled = true;
  try {
    // A DELETE with a body: the web password confirms it.
    await ctx.api.api('DELETE', '/api/me/client-password', { body: { currentPassword } });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    button.disabled = false;
    if (err?.code === 'wrong_password') {
      showFieldError(form, id, t('acc.err.wrong_web_password'));
      form.querySelector('#' + id)?.focus();
    } else {
      showFormError(form, errorText(err));
    }
    return;
  }
  if (!ctx.isCurrent()) return;
  toast(t('client.deleted'));
  reload();
}
