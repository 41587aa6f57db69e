// The password pages reached without signing in: "/passwort/vergessen" has the service mail a reset link,
// "/passwort/neu" (the link's target) sets a new password with the token from the address.

import { replaceAddress } from '../address.js';
import { PASSWORD_LIMITS, resetToken } from './account.js';
import { accessToken, isFatalTokenError, login, resetLogin } from '../auth.js';
import { getLang, t } from '../i18n.js';
import { loadRegistrationOptions } from './register/options.js';
import { html, render } from '../ui/dom.js';
import { fieldErrorText as errText, field, showFieldError, showFormError, tabValue } from '../ui/fields.js';
import { errorText, loading } from '../ui/parts.js';
import { mountTurnstile } from '../ui/turnstile.js';

const FORGOT = '/passwort/vergessen';
const NEW = '/passwort/neu';
// The reset token, kept in the tab for a reload once it has left the address.
const storedToken = (ctx) => tabValue('vk.pwtoken', ctx.platform.tabStorage);

// Every screen of the view names it, as the router's tests and the frame expect.
function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="password">${tpl}</div>`);
}

function focusCard(el) {
  const card = el.querySelector('[data-done]');
  card?.focus();
}

// ---- "/passwort/vergessen"

async function forgotPage(ctx) {
  ctx.setHeader(t('pw.forgotTitle'), '/');
  draw(ctx, loading());
  const options = await loadRegistrationOptions(ctx, draw);
  if (!options) return undefined;

  const user = ctx.store.get('user');
  const nick = user?.nick ?? user?.nickname ?? '';
  draw(
    ctx,
    html`<form class="card pw-form" novalidate data-form="forgot">
      <p>${t('pw.forgotIntro')}</p>
      ${field('pw-identifier', t('pw.identifier'), html`<input id="pw-identifier" name="identifier" maxlength="50" autocomplete="username" value="${nick}" aria-describedby="pw-identifier-error">`)}
      <div class="captcha" data-captcha></div>
      <p class="form-error" role="alert" data-form-error hidden></p>
      <p><button class="btn" type="submit">${t('pw.send')}</button></p>
    </form>`,
  );
  const form = ctx.el.querySelector('form');
  const box = ctx.el.querySelector('[data-captcha]');
  let captcha = mountTurnstile(box, options?.turnstileSiteKey ?? '', {
    isCurrent: ctx.isCurrent,
    onToken: () => showFormError(form, ''),
  });

  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const input = form.querySelector('#pw-identifier');
    const button = form.querySelector('button[type=submit]');
    const identifier = input.value.trim();
    showFieldError(form, 'pw-identifier', '');
    showFormError(form, '');
    if (!identifier) {
      showFieldError(form, 'pw-identifier', t('reg.err.required'));
      input.focus();
      return;
    }
    const turnstileToken = captcha?.token() ?? null;
    if (!turnstileToken) {
      showFormError(form, errText('turnstile', 'required'));
      return;
    }
    button.disabled = true;
    try {
      await ctx.api.post('/api/password/forgot', { identifier, turnstileToken, lang: getLang() }, { auth: false });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      showFormError(form, err?.code === 'captcha_failed' ? errText('turnstile', 'captcha_failed') : errorText(err));
      captcha?.reset();
      button.disabled = false;
      return;
    }
    if (!ctx.isCurrent()) return;
    captcha?.remove();
    captcha = null;
    draw(
      ctx,
      html`<section class="card" tabindex="-1" data-done><h2 class="card-title">${t('pw.sentTitle')}</h2><p>${t('pw.sent')}</p><p class="muted">${t('reg.sentSpam')}</p></section>`,
    );
    focusCard(ctx.el);
  };

  return () => {
    captcha?.remove();
    captcha = null;
  };
}

// ---- "/passwort/neu"

/** A reset withdraws every sign-in of the account: when this device was signed in to it, sign it out. */
async function dropRevokedSignIn(store) {
  if (!store.get('user')) return;
  try {
    await accessToken(true);
  } catch (err) {
    if (!isFatalTokenError(err)) return;
    await resetLogin();
    store.set('user', null);
  }
}

function newPasswordCheck(next, repeat) {
  const { min, max } = PASSWORD_LIMITS.web;
  if (next === '') return ['pw-new', errText('password', 'required')];
  if (next.length < min) return ['pw-new', errText('password', 'too_short')];
  if (next.length > max) return ['pw-new', errText('password', 'too_long')];
  if (next !== repeat) return ['pw-repeat', errText('passwordRepeat', 'mismatch')];
  return null;
}

async function newPage(ctx) {
  ctx.setHeader(t('pw.newTitle'), '/');
  let token = resetToken(ctx.query);
  if (token) {
    // The token leaves the address and the history at once; the tab keeps it for a reload.
    replaceAddress(NEW);
    storedToken(ctx).set(token);
  } else {
    token = resetToken({ token: storedToken(ctx).get() });
  }
  if (!token) {
    draw(
      ctx,
      html`<section class="card" role="alert" data-state="invalid-token"><p>${t('pw.invalidToken')}</p><p><a class="btn" href="${FORGOT}">${t('pw.forgotTitle')}</a></p></section>`,
    );
    return undefined;
  }

  const { min, max } = PASSWORD_LIMITS.web;
  draw(
    ctx,
    html`<form class="card pw-form" novalidate data-form="new">
      ${field('pw-new', t('acc.pw.new'), html`<input id="pw-new" name="newPassword" type="password" maxlength="${max}" autocomplete="new-password" aria-describedby="pw-new-hint pw-new-error">`, t('reg.passwordHint', { min, max }))}
      ${field('pw-repeat', t('reg.passwordRepeat'), html`<input id="pw-repeat" name="passwordRepeat" type="password" maxlength="${max}" autocomplete="new-password" aria-describedby="pw-repeat-error">`)}
      <p class="muted">${t('pw.logoutAll')}</p>
      <p class="form-error" role="alert" data-form-error hidden></p>
      <p><button class="btn" type="submit">${t('acc.pw.save')}</button></p>
    </form>`,
  );
  const form = ctx.el.querySelector('form');

  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const next = form.querySelector('#pw-new').value;
    const repeat = form.querySelector('#pw-repeat').value;
    const button = form.querySelector('button[type=submit]');
    showFieldError(form, 'pw-new', '');
    showFieldError(form, 'pw-repeat', '');
    showFormError(form, '');
    const problem = newPasswordCheck(next, repeat);
    if (problem) {
      showFieldError(form, problem[0], problem[1]);
      form.querySelector('#' + problem[0]).focus();
      return;
    }
    button.disabled = true;
    try {
      await ctx.api.post('/api/password/reset', { token, newPassword: next }, { auth: false });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      showFormError(form, err?.code === 'invalid_token' ? t('pw.invalidToken') : errorText(err));
      button.disabled = false;
      return;
    }
    storedToken(ctx).remove();
    await dropRevokedSignIn(ctx.store);
    if (!ctx.isCurrent()) return;
    draw(
      ctx,
      html`<section class="card" tabindex="-1" data-done><h2 class="card-title">${t('pw.doneTitle')}</h2><p>${t('pw.done')}</p><p><button class="btn" type="button" data-login>${t('login.button')}</button></p></section>`,
    );
    ctx.el.onclick = (ev) => {
      if (ev.target.closest('[data-login]')) login('/').catch((err) => console.error('login', err));
    };
    focusCard(ctx.el);
  };
  return undefined;
}

export default async function password(ctx) {
  return ctx.path === NEW ? newPage(ctx) : forgotPage(ctx);
}
