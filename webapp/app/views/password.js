// The password pages reached without signing in: "/passwort/vergessen" has the service mail a reset link,
// "/passwort/neu" (the link's target) sets a new password with the token from the address.

import { PASSWORD_LIMITS, resetToken } from '../account.js';
import { get, post } from '../api.js';
import { accessToken, isFatalTokenError, login, resetLogin } from '../auth.js';
import { getLang, hasText, t } from '../i18n.js';
import { store } from '../store.js';
import { html, render } from '../ui/dom.js';

const TOKEN_KEY = 'vk.pwtoken';
const FORGOT = '/passwort/vergessen';
const NEW = '/passwort/neu';

function tabStore() {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

const stored = {
  get: () => {
    try {
      return tabStore()?.getItem(TOKEN_KEY) ?? null;
    } catch {
      return null;
    }
  },
  set: (v) => {
    try {
      tabStore()?.setItem(TOKEN_KEY, v);
    } catch {
      // Without tab storage a reload asks for a new link.
    }
  },
  remove: () => {
    try {
      tabStore()?.removeItem(TOKEN_KEY);
    } catch {
      // Nothing to remove.
    }
  },
};

/** reg.err.{field}.{code}, then reg.err.{code}, then reg.err.invalid. */
function errText(field, code) {
  if (hasText(`reg.err.${field}.${code}`)) return t(`reg.err.${field}.${code}`);
  if (hasText(`reg.err.${code}`)) return t(`reg.err.${code}`);
  return t('reg.err.invalid');
}

function errorText(err) {
  if (!err) return t('error.generic');
  if (err.code === 'network') return t('error.network');
  if (err.code === 'session') return t('error.session');
  if (err.code === 'rate_limited') return t('error.rateLimited');
  if (err.status === 404 && (!err.code || err.code === 'http_404') && String(err.message ?? '').startsWith('Route ')) return t('error.notYet');
  if (err.status === 501 || err.status === 503) return t('error.unavailable');
  if (err.status >= 500) return t('error.server', { status: err.status });
  return err.message && err.message !== 'network' ? err.message : t('error.generic');
}

function loading() {
  return html`<div class="spinner-wrap" role="status" aria-live="polite"><span class="spinner" aria-hidden="true"></span><p>${t('common.loading')}</p></div>`;
}

function errorBox(err) {
  return html`<section class="card error-box" role="alert"><p>${errorText(err)}</p><div class="btn-row">${
    err?.code === 'session' ? html`<button class="btn" type="button" data-relogin>${t('login.again')}</button>` : ''
  }<button class="btn btn-secondary" type="button" data-retry>${t('common.retry')}</button><a href="/">${t('login.err.home')}</a></div></section>`;
}

function field(id, label, control, hint = '') {
  return html`<p class="field"><label for="${id}">${label}</label><br>${control}${
    hint ? html`<br><small class="muted" id="${id}-hint">${hint}</small>` : ''
  }<br><small class="field-error" id="${id}-error" hidden></small></p>`;
}

function showFieldError(root, id, text) {
  const input = root.querySelector('#' + id);
  const line = root.querySelector(`#${id}-error`);
  if (line) {
    line.textContent = text ?? '';
    line.hidden = !text;
  }
  if (input) {
    if (text) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }
}

function showFormError(root, text) {
  const line = root.querySelector('[data-form-error]');
  if (!line) return;
  line.textContent = text ?? '';
  line.hidden = !text;
}

// Every screen of the view names it, as the router's tests and the frame expect.
function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="password">${tpl}</div>`);
}

function focusCard(el) {
  const card = el.querySelector('[data-done]');
  card?.focus();
}

// ---- "/passwort/vergessen"

async function loadCaptcha() {
  try {
    return (await import('../ui/turnstile.js')).mountTurnstile ?? null;
  } catch {
    return null;
  }
}

async function forgotPage(ctx) {
  ctx.setHeader(t('pw.forgotTitle'), '/');
  draw(ctx, loading());
  let options;
  let mountTurnstile;
  try {
    [options, mountTurnstile] = await Promise.all([
      get('/api/registration/options', { lang: getLang() }, { auth: false, ttl: 600000 }),
      loadCaptcha(),
    ]);
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    draw(ctx, errorBox(err));
    ctx.el.onclick = (e) => {
      if (e.target.closest('[data-retry]')) ctx.navigate(ctx.path, { replace: true });
    };
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;

  const user = store.get('user');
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
  let captcha = null;
  if (mountTurnstile) {
    captcha = mountTurnstile(box, options?.turnstileSiteKey ?? '', {
      isCurrent: ctx.isCurrent,
      onToken: () => showFormError(form, ''),
    });
  } else {
    box.textContent = t('reg.captchaLoad');
  }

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
      await post('/api/password/forgot', { identifier, turnstileToken, lang: getLang() }, { auth: false });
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
async function dropRevokedSignIn() {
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
    globalThis.history?.replaceState(globalThis.history.state, '', NEW);
    stored.set(token);
  } else {
    token = resetToken({ token: stored.get() });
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
      await post('/api/password/reset', { token, newPassword: next }, { auth: false });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      showFormError(form, err?.code === 'invalid_token' ? t('pw.invalidToken') : errorText(err));
      button.disabled = false;
      return;
    }
    stored.remove();
    await dropRevokedSignIn();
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
