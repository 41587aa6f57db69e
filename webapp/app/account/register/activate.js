// "/registrierung/bestaetigen": activation by the mail's link or the typed code, then the welcome. The code
// leaves the address at once; the tab remembers the activated nickname so that a reload shows the welcome.

import { replaceAddress } from '../../address.js';
import { login } from '../../auth.js';
import { t } from '../../i18n.js';
import { activationCode, normalizeCode } from '../registration.js';
import { html, render } from '../../ui/dom.js';
import { describedBy, errorText, field, loading, tabValue } from '../../ui/parts.js';

const PATH = '/registrierung/bestaetigen';
// The nickname activated in this tab, so that a reload shows the welcome.
const activated = (ctx) => tabValue('vk.activated', ctx.platform.tabStorage);

function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="register">${tpl}</div>`);
}

function welcome(ctx, nick) {
  draw(
    ctx,
    html`<section class="card reg-welcome" tabindex="-1" data-state="welcome">
      <img src="/icons/icon.svg" width="72" height="72" alt="">
      <h2 class="card-title">${t('reg.activeTitle')}</h2>
      <p>${t('reg.activeText', { nick })}</p>
      <p><button class="btn" type="button" data-login>${t('login.button')}</button></p>
    </section>`,
  );
  ctx.el.querySelector('[data-state="welcome"]')?.focus();
}

function codeForm(ctx, { message = '', code = '' } = {}) {
  const id = 'reg-code';
  draw(
    ctx,
    html`<form class="card" novalidate data-form="activate">
      <p>${t('reg.codeIntro')}</p>
      ${field(id, t('reg.codeLabel'), html`<input id="${id}" name="code" maxlength="300" autocomplete="one-time-code" spellcheck="false" value="${code}" aria-describedby="${describedBy(id, true)}" ${message ? html`aria-invalid="true"` : ''}>`, t('reg.codeHint'))}
      <p><button class="btn" type="submit">${t('reg.codeButton')}</button></p>
      <p class="muted">${t('reg.alreadyActive')} <button class="btn btn-secondary" type="button" data-login>${t('login.button')}</button></p>
    </form>`,
  );
  const line = ctx.el.querySelector('#reg-code-error');
  if (message) {
    line.textContent = message;
    line.hidden = false;
    const input = ctx.el.querySelector('#reg-code');
    input.focus();
    input.select();
  }
}

async function activate(ctx, code, typed) {
  draw(ctx, html`<section data-state="activating"><p class="muted">${t('reg.activating')}</p>${loading()}</section>`);
  let answer;
  try {
    answer = await ctx.api.post('/api/registration/activate', { code }, { auth: false });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    if (err?.code === 'invalid_code' || err?.code === 'validation') {
      codeForm(ctx, { message: t(typed ? 'reg.err.code.invalidTyped' : 'reg.err.code.invalid_code'), code });
    } else if (err?.code === 'nickname_taken') {
      draw(
        ctx,
        html`<section class="card" role="alert" data-state="nick-taken"><p>${t('reg.err.code.nickname_taken')}</p><p><a class="btn" href="/registrieren">${t('reg.title')}</a></p></section>`,
      );
    } else {
      draw(
        ctx,
        html`<section class="card error-state" role="alert" data-state="error"><p>${errorText(err)}</p><p><button class="btn btn-secondary" type="button" data-again>${t('common.retry')}</button></p></section>`,
      );
      ctx.el.querySelector('[data-again]').onclick = () => codeForm(ctx, { code });
    }
    return;
  }
  if (!ctx.isCurrent()) return;
  const nick = typeof answer?.nickname === 'string' ? answer.nickname : '';
  // The code leaves the address and the history.
  replaceAddress(PATH);
  activated(ctx).set(nick);
  welcome(ctx, nick);
}

export default async function activation(ctx) {
  ctx.setHeader(t('reg.confirmTitle'), '/');
  ctx.el.onclick = (e) => {
    if (e.target.closest('[data-login]')) login('/').catch((err) => console.error('login', err));
  };
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    const typed = ctx.el.querySelector('#reg-code')?.value ?? '';
    const code = normalizeCode(typed);
    if (code === null) {
      codeForm(ctx, { message: t(typed.trim() !== '' ? 'reg.err.code.invalidTyped' : 'reg.codeMissing'), code: typed });
      return;
    }
    activate(ctx, code, true);
  };
  const fromLink = activationCode(ctx.query);
  const hadCode = typeof ctx.query?.code === 'string';
  const before = hadCode ? null : activated(ctx).get();
  if (fromLink) {
    await activate(ctx, fromLink, false);
  } else if (before) {
    welcome(ctx, before);
  } else {
    codeForm(ctx, { message: hadCode ? t('reg.err.code.invalid_code') : '' });
  }
  return () => {
    ctx.el.onclick = null;
    ctx.el.onsubmit = null;
  };
}
