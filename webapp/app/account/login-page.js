// "/anmelden": in a shell the member chooses how to sign in (nick and password in the shell's sign-in
// window, or Google, Apple or Amazon in the system browser); a plain browser goes straight to the
// service's sign-in form. The result reaches the core's sign-in redirect handler, not this view.

import { appleLogin, freshLogin, login, resetLogin } from '../auth.js';
import { t } from '../i18n.js';
import { exchangeErrorKey, safeNext } from '../loginerror.js';
import * as platform from '../platform.js';
import { store } from '../store.js';
import { html, render } from '../ui/dom.js';
import { loading } from '../ui/parts.js';

export const timing = { waitHiddenMs: 15000 };

const WAYS = [
  ['fenster', 'login.choose.password'],
  ['apple', 'login.choose.apple'],
  ['google', 'login.choose.google'],
  ['amazon', 'login.choose.amazon'],
];

// Texts of the waiting box and the hint, by where the browser sign-in opens.
function tabSuffix() {
  return platform.authInTab() ? 'Tab' : '';
}

function waitLine(browser) {
  return browser ? t('login.wait.named' + tabSuffix(), { browser }) : t('login.wait.browser' + tabSuffix());
}

function hiddenLine(browser) {
  if (platform.authInTab()) return browser ? t('login.wait.hiddenTabNamed', { browser }) : t('login.wait.hiddenTab');
  return platform.nativeOs() === 'android' ? t('login.wait.hiddenAndroid') : t('login.wait.hidden');
}

function browserHint() {
  return t((platform.canAppleSignIn ? 'login.choose.browserHint' : 'login.choose.browserHintApple') + tabSuffix());
}

export default async function view(ctx) {
  const next = safeNext(ctx.query.next);
  const fresh = !!ctx.query.neu;

  if (!platform.isNative) {
    // The browser leaves for the service's sign-in form; until it has, the page shows that it is busy.
    ctx.setHeader(t('login.choose.title'), '/');
    render(ctx.el, html`<div data-view="login">${loading()}</div>`);
    (fresh ? freshLogin(next) : login(next)).catch(() => {});
    return undefined;
  }

  if (fresh) {
    await resetLogin().catch(() => {});
    if (!ctx.isCurrent()) return undefined;
  }
  const prompt = fresh ? 'login consent' : 'consent';

  ctx.setHeader(t('login.choose.title'), '/');
  render(
    ctx.el,
    html`<section class="card login-choose" data-view="login"><p>${t('login.choose.intro')}</p><div class="login-ways">${WAYS.map(
      ([way, key]) => html`<button type="button" class="btn ${way === 'fenster' ? '' : 'btn-secondary'}" data-way="${way}">${t(key)}</button>`,
    )}</div><div class="login-wait" data-wait aria-live="polite"></div><p class="muted login-hint">${browserHint()}</p><p class="field-error" data-error role="alert"></p><p class="login-links"><a href="/registrieren">${t('login.register')}</a><br><a href="/passwort/vergessen">${t('pw.forgotLink')}</a></p></section>`,
  );

  const el = ctx.el;
  const buttons = [...el.querySelectorAll('[data-way]')];
  const waitBox = el.querySelector('[data-wait]');
  const errorLine = el.querySelector('[data-error]');
  const browser = platform.authBrowser();
  let attempt = 0;
  let timer = null;

  const enable = (on) => {
    for (const b of buttons) b.disabled = !on;
  };
  const stopTimer = () => {
    clearTimeout(timer);
    timer = null;
  };
  const showError = () => {
    errorLine.textContent = t('login.err.other');
  };

  function drawWaiting(hidden) {
    render(
      waitBox,
      html`<p>${hidden ? hiddenLine(browser) : waitLine(browser)}</p>${
        hidden ? html`<button type="button" class="btn btn-secondary" data-wait-cancel>${t('common.cancel')}</button>` : ''
      }`,
    );
  }

  async function browserRoad(way) {
    const mine = ++attempt;
    drawWaiting(false);
    stopTimer();
    if (platform.canCancelAuth) {
      timer = setTimeout(() => {
        timer = null;
        if (ctx.isCurrent() && mine === attempt) drawWaiting(true);
      }, timing.waitHiddenMs);
    }
    try {
      await login(next, { prompt, via: 'system', idp: way });
    } catch {
      if (mine === attempt && ctx.isCurrent()) showError();
    }
    if (mine === attempt && ctx.isCurrent()) {
      stopTimer();
      render(waitBox, html``);
      enable(true);
    }
  }

  function nativeApple() {
    store.emit('native-login', {
      run: async () => {
        try {
          return await appleLogin(next);
        } catch (err) {
          const key = exchangeErrorKey(err);
          if (!key) throw err;
          if (ctx.isCurrent()) errorLine.textContent = t(key);
          return undefined;
        }
      },
      done: (shown) => {
        if (!shown && ctx.isCurrent()) enable(true);
      },
    });
  }

  async function choose(way) {
    errorLine.textContent = '';
    enable(false);
    if (way === 'apple' && platform.canAppleSignIn) {
      nativeApple();
      return;
    }
    if (way === 'fenster') {
      try {
        await login(next, { prompt, via: 'fenster' });
      } catch {
        if (ctx.isCurrent()) showError();
      }
      if (ctx.isCurrent()) enable(true);
      return;
    }
    await browserRoad(way);
  }

  el.onclick = (e) => {
    const target = e.target instanceof Element ? e.target : null;
    const cancel = target?.closest('[data-wait-cancel]');
    if (cancel) {
      if (cancel.disabled) return;
      cancel.disabled = true;
      platform.cancelAuth();
      return;
    }
    const b = target?.closest('[data-way]');
    if (b && !b.disabled) choose(b.dataset.way);
  };

  return () => {
    stopTimer();
    el.onclick = null;
  };
}
