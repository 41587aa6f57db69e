// "/tv": connects a TV that shows a code to the signed-in account: the code (from the address or typed),
// a preview of the request, then connect or deny. Where the service lacks the endpoint, and for a guest in a
// browser, the service's own device page takes over.

import { replaceAddress } from '../address.js';
import { PUBLIC_URL } from '../config.js';
import { formatDate, t } from '../i18n.js';
import { deviceUrl } from '../routes.js';
import { connectDevice, denyDevice, formatTyping, normalizeCode, previewDevice, previewInfo, tvErrorKey } from './tv.js';
import { html, render } from '../ui/dom.js';
import { errorText, field, loading, showFieldError } from '../ui/parts.js';
import { openOrShow } from '../ui/unopened.js';

function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="tv">${tpl}</div>`);
}

// Only a code that passed the check reaches the service's page, and only encoded.
const deviceSearch = (code) => (code ? '?user_code=' + encodeURIComponent(code) : '');

/** The service's device page: in the default browser from the shell (the page goes back to the settings), else in this tab. */
function browserWay(ctx, code) {
  const target = deviceUrl(deviceSearch(code));
  if (ctx.platform.isNative) {
    // The settings come back at once; a browser that does not open says so there, with the address.
    ctx.navigate('/menue/einstellungen', { replace: true });
    openOrShow(PUBLIC_URL + target, ctx.platform).catch((err) => console.error('tv', err));
  } else {
    globalThis.location?.replace(target);
  }
}

function nickOf(user) {
  return String(user?.nick ?? user?.nickname ?? '');
}

// ---- the signed-in member's steps; `p` is what one drawing of the page holds: {ctx, user, busy}

function inputForm(p, message = '', typed = '') {
  const { ctx } = p;
  draw(
    ctx,
    html`<form class="card tv-form" novalidate data-step="input">
      <p>${t('tv.intro')}</p>
      ${field('tv-code', t('tv.code'), html`<input id="tv-code" name="code" class="tv-code-input" placeholder="XXXX-XXXX" maxlength="9" autocomplete="off" autocapitalize="characters" spellcheck="false" value="${typed}" aria-describedby="tv-code-error">`)}
      <p><button class="btn" type="submit">${t('common.next')}</button></p>
      <p class="muted">${t('tv.as', { nick: nickOf(p.user) })}</p>
    </form>`,
  );
  const input = ctx.el.querySelector('#tv-code');
  if (message) showFieldError(ctx.el, 'tv-code', message);
  input.focus();
  ctx.el.oninput = (e) => {
    if (e.target === input) input.value = formatTyping(input.value);
  };
  ctx.el.onclick = null;
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    const code = normalizeCode(input.value);
    if (!code) {
      showFieldError(ctx.el, 'tv-code', t('tv.err.invalid'));
      input.focus();
      return;
    }
    check(p, code);
  };
}

/** A failure of a request: back to the input with its text, or the service's page where the endpoint is missing. */
function failed(p, err, code) {
  const key = tvErrorKey(err);
  if (key === 'missing') browserWay(p.ctx, code);
  else inputForm(p, key ? t(key) : errorText(err), code);
}

async function check(p, code) {
  const { ctx } = p;
  ctx.el.onsubmit = null;
  ctx.el.oninput = null;
  draw(ctx, loading());
  let answer;
  try {
    answer = await previewDevice(code, ctx.api.get);
  } catch (err) {
    if (ctx.isCurrent()) failed(p, err, code);
    return;
  }
  if (ctx.isCurrent()) preview(p, previewInfo(answer, code));
}

function preview(p, info) {
  const { ctx } = p;
  const nick = info.nick ?? nickOf(p.user);
  const requested = info.requestedAt ? formatDate(info.requestedAt.toISOString(), true) : '';
  draw(
    ctx,
    html`<section class="card tv-preview" data-step="preview">
      <p>${info.device ? t('tv.askNamed', { device: info.device, nick }) : t('tv.ask', { nick })}</p>
      <p class="tv-code" data-code>${info.code}</p>
      <p>${t('tv.check')}</p>
      ${requested ? html`<p class="muted" data-requested>${t('tv.requested', { time: requested })}</p>` : ''}
      ${info.otherNetwork ? html`<p class="tv-warning" role="note" data-other-network>${t('tv.otherNetwork')}</p>` : ''}
      <p class="muted">${t('tv.warn', { code: info.code.replace('-', '\u2011') })}</p>
      <p class="form-error" role="alert" data-form-error hidden></p>
      <div class="btn-row"><button type="button" class="btn" data-connect>${t('tv.connect')}</button><button type="button" class="btn btn-secondary" data-deny>${t('common.cancel')}</button></div>
    </section>`,
  );
  // Reached through the history the question waits unfocused: a stray Enter must not pair a TV.
  if (!ctx.fromHistory) ctx.el.querySelector('[data-connect]').focus();
  ctx.el.onclick = (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (target?.closest('[data-connect]')) decide(p, info, 'connect');
    else if (target?.closest('[data-deny]')) decide(p, info, 'deny');
  };
}

/** The end of a decision: the connected account, or the denial with the way to another code. */
function decided(p, info, action, answer) {
  const { ctx } = p;
  if (action === 'connect') {
    const nick = (typeof answer?.nick === 'string' && answer.nick.trim()) || info.nick || nickOf(p.user);
    draw(
      ctx,
      html`<section class="card" data-step="done" tabindex="-1"><h2 class="card-title">${t('tv.done', { nick })}</h2><p>${t('tv.doneHint')}</p><p><a class="btn btn-secondary" href="/" data-link>${t('login.err.home')}</a></p></section>`,
    );
    ctx.el.onclick = null;
  } else {
    draw(
      ctx,
      html`<section class="card" data-step="denied" tabindex="-1"><p>${t('tv.denied')}</p><p><button type="button" class="btn" data-again>${t('tv.again')}</button></p></section>`,
    );
    ctx.el.onclick = (e) => {
      if (e.target instanceof Element && e.target.closest('[data-again]')) inputForm(p);
    };
  }
  ctx.el.querySelector('[data-step]')?.focus();
}

async function decide(p, info, action) {
  const { ctx } = p;
  if (p.busy) return;
  p.busy = true;
  const buttons = [...ctx.el.querySelectorAll('[data-connect], [data-deny]')];
  for (const b of buttons) b.disabled = true;
  let answer;
  try {
    answer = await (action === 'connect' ? connectDevice(info.code, ctx.api.post) : denyDevice(info.code, ctx.api.post));
  } catch (err) {
    p.busy = false;
    if (!ctx.isCurrent()) return;
    if (tvErrorKey(err) !== null) {
      failed(p, err, info.code);
      return;
    }
    // A passing failure (the network): the preview stays for another try.
    for (const b of buttons) b.disabled = false;
    const line = ctx.el.querySelector('[data-form-error]');
    if (line) {
      line.textContent = errorText(err);
      line.hidden = false;
    }
    return;
  }
  p.busy = false;
  if (!ctx.isCurrent()) return;
  // The used code leaves the address: a reload shows the form.
  replaceAddress('/tv');
  decided(p, info, action, answer);
}

/** A guest: the shell signs in first and comes back; a browser goes to the service's page. */
function guest(ctx, given) {
  draw(ctx, loading());
  if (ctx.platform.isNative) {
    const next = '/tv' + (given !== null ? '?user_code=' + encodeURIComponent(given) : '');
    ctx.navigate('/anmelden?next=' + encodeURIComponent(next), { replace: true });
  } else {
    browserWay(ctx, normalizeCode(given));
  }
}

export default async function tv(ctx) {
  ctx.setHeader(t('settings.tv'), '/menue/einstellungen');
  const given = typeof ctx.query.user_code === 'string' ? ctx.query.user_code : null;
  const user = ctx.store.get('user');
  if (!user) {
    guest(ctx, given);
    return undefined;
  }
  const p = { ctx, user, busy: false };
  const fromAddress = normalizeCode(given);
  if (fromAddress) await check(p, fromAddress);
  else inputForm(p, given !== null ? t('tv.err.invalid') : '', given !== null ? formatTyping(given) : '');
  return undefined;
}
