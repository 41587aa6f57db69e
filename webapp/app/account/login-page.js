// "/anmelden": in a shell the member chooses how to sign in (nick and password in the shell's sign-in
// window, or Google, Apple or Amazon in the system browser); a plain browser goes straight to the
// service's sign-in form. The result reaches the core's sign-in redirect handler, not this view.

import { appleLogin, freshLogin, login, resetLogin } from '../auth.js';
import { t } from '../i18n.js';
import { exchangeErrorKey, safeNext } from '../loginerror.js';
import { html, render } from '../ui/dom.js';
import { failure, loading } from '../ui/parts.js';

export const timing = { waitHiddenMs: 15000 };

const WAYS = [
  ['fenster', 'login.choose.password'],
  ['apple', 'login.choose.apple'],
  ['google', 'login.choose.google'],
  ['amazon', 'login.choose.amazon'],
];

// Texts of the waiting box and the hint, by where the browser sign-in opens.
function tabSuffix(platform) {
  return platform.authInTab() ? 'Tab' : '';
}

function waitLine(platform, browser) {
  const suffix = tabSuffix(platform);
  return browser ? t('login.wait.named' + suffix, { browser }) : t('login.wait.browser' + suffix);
}

function hiddenLine(platform, browser) {
  if (platform.authInTab()) return browser ? t('login.wait.hiddenTabNamed', { browser }) : t('login.wait.hiddenTab');
  return platform.nativeOs() === 'android' ? t('login.wait.hiddenAndroid') : t('login.wait.hidden');
}

function browserHint(platform) {
  return t((platform.canAppleSignIn ? 'login.choose.browserHint' : 'login.choose.browserHintApple') + tabSuffix(platform));
}

function chooserMarkup(platform) {
  return html`<section class="card login-choose" data-view="login"><p>${t('login.choose.intro')}</p><div class="login-ways">${WAYS.map(
    ([way, key]) => html`<button type="button" class="btn ${way === 'fenster' ? '' : 'btn-secondary'}" data-way="${way}">${t(key)}</button>`,
  )}</div><div class="login-wait" data-wait aria-live="polite"></div><p class="muted login-hint">${browserHint(platform)}</p><p class="field-error" data-error role="alert"></p><p class="login-links"><a href="/registrieren">${t('login.register')}</a><br><a href="/passwort/vergessen">${t('pw.forgotLink')}</a></p></section>`;
}

// ---- the chooser's state and its handlers; `c` is what one drawing of the chooser holds

function enable(c, on) {
  for (const b of c.buttons) b.disabled = !on;
}

function stopTimer(c) {
  clearTimeout(c.timer);
  c.timer = null;
}

function showError(c, text = t('login.err.other')) {
  c.errorLine.textContent = text;
}

function drawWaiting(c, hidden) {
  const { platform } = c.ctx;
  render(
    c.waitBox,
    html`<p>${hidden ? hiddenLine(platform, c.browser) : waitLine(platform, c.browser)}</p>${
      hidden ? html`<button type="button" class="btn btn-secondary" data-wait-cancel>${t('common.cancel')}</button>` : ''
    }`,
  );
}

async function browserRoad(c, way) {
  const { ctx } = c;
  const mine = ++c.attempt;
  const still = () => mine === c.attempt && ctx.isCurrent();
  drawWaiting(c, false);
  stopTimer(c);
  if (ctx.platform.canCancelAuth) {
    c.timer = setTimeout(() => {
      c.timer = null;
      if (still()) drawWaiting(c, true);
    }, timing.waitHiddenMs);
  }
  try {
    await login(c.next, { prompt: c.prompt, via: 'system', idp: way });
  } catch {
    if (still()) showError(c);
  }
  if (still()) {
    stopTimer(c);
    render(c.waitBox, html``);
    enable(c, true);
  }
}

function nativeApple(c) {
  const { ctx } = c;
  ctx.store.emit('native-login', {
    run: async () => {
      try {
        return await appleLogin(c.next);
      } catch (err) {
        const key = exchangeErrorKey(err);
        if (!key) throw err;
        if (ctx.isCurrent()) showError(c, t(key));
        return undefined;
      }
    },
    done: (shown) => {
      if (!shown && ctx.isCurrent()) enable(c, true);
    },
  });
}

async function choose(c, way) {
  const { ctx } = c;
  showError(c, '');
  enable(c, false);
  if (way === 'apple' && ctx.platform.canAppleSignIn) {
    nativeApple(c);
    return;
  }
  if (way === 'fenster') {
    try {
      await login(c.next, { prompt: c.prompt, via: 'fenster' });
    } catch {
      if (ctx.isCurrent()) showError(c);
    }
    if (ctx.isCurrent()) enable(c, true);
    return;
  }
  await browserRoad(c, way);
}

function onClick(c, e) {
  const target = e.target instanceof Element ? e.target : null;
  const cancel = target?.closest('[data-wait-cancel]');
  if (cancel) {
    if (cancel.disabled) return;
    cancel.disabled = true;
    c.ctx.platform.cancelAuth();
    return;
  }
  const b = target?.closest('[data-way]');
  if (b && !b.disabled) choose(c, b.dataset.way);
}

// The browser leaves for the service's sign-in form; until it has, the page shows that it is busy. A start that
// fails (no Web Crypto, storage refused) says so and offers to try again or go home.
function browserStart(ctx, next, fresh) {
  ctx.setHeader(t('login.choose.title'), '/');
  const draw = (tpl) => render(ctx.el, html`<div data-view="login">${tpl}</div>`);
  const start = () => {
    draw(loading());
    (fresh ? freshLogin(next) : login(next)).catch(() => {
      if (ctx.isCurrent()) draw(failure(t('login.err.other'), { retry: true, home: true }));
    });
  };
  ctx.el.onclick = (e) => {
    if (e.target.closest?.('[data-retry]')) start();
  };
  start();
  return () => {
    ctx.el.onclick = null;
  };
}

export default async function view(ctx) {
  const next = safeNext(ctx.query.next);
  const fresh = !!ctx.query.neu;

  if (!ctx.platform.isNative) return browserStart(ctx, next, fresh);

  if (fresh) {
    await resetLogin().catch(() => {});
    if (!ctx.isCurrent()) return undefined;
  }

  ctx.setHeader(t('login.choose.title'), '/');
  render(ctx.el, chooserMarkup(ctx.platform));
  const el = ctx.el;
  const c = {
    ctx,
    next,
    prompt: fresh ? 'login consent' : 'consent',
    buttons: [...el.querySelectorAll('[data-way]')],
    waitBox: el.querySelector('[data-wait]'),
    errorLine: el.querySelector('[data-error]'),
    browser: ctx.platform.authBrowser(),
    attempt: 0,
    timer: null,
  };
  el.onclick = (e) => onClick(c, e);

  return () => {
    stopTimer(c);
    el.onclick = null;
  };
}
