// The bot check of the sign-up, onboarding and password forms. A browser renders the provider's widget
// directly. The shell's local origin is not one the provider accepts, so there the widget runs in a frame
// page that the service serves on the application origin, and the token comes back by window messages.
// Every form gets the same handle: {token(), reset(), remove()}.

import { CAPTCHA_ORIGIN, PUBLIC_URL, WEBSITE } from '../config.js';
import { getLang, t } from '../i18n.js';
import { isNative } from '../platform.js';
import { html, render } from './dom.js';
import { openOrShow } from './unopened.js';

export const FRAME_TIMEOUT = 20000;
const SOURCE = 'vk-turnstile';
const SCRIPT = '/turnstile/v0/api.js?render=explicit';
// What the provider's widget needs in the frame: its scripts, and its own origin for its requests and its word to
// the page. Nothing else: above all no navigation of the window that shows it.
export const FRAME_SANDBOX = 'allow-scripts allow-same-origin';

let frameTimeout = FRAME_TIMEOUT;

/** Tests shorten the wait for the frame's first word; anything but a positive number restores it. */
export function setFrameTimeout(ms) {
  frameTimeout = Number.isFinite(ms) && ms > 0 ? ms : FRAME_TIMEOUT;
}

/** A message counts only from our frame's window, from the frame's origin, in our envelope. */
export function fromFrame(e, frameWindow, frameOrigin) {
  if (!e || !frameWindow || e.source !== frameWindow) return false;
  if (typeof frameOrigin !== 'string' || e.origin !== frameOrigin) return false;
  const d = e.data;
  return !!d && typeof d === 'object' && d.source === SOURCE && typeof d.type === 'string';
}

export function frameUrl(base, { siteKey, lang, theme, origin } = {}) {
  const q = new URLSearchParams({ k: siteKey ?? '', lang: lang ?? '', theme: theme ?? '', o: origin ?? '' });
  return String(base ?? '').replace(/\/+$/, '') + '/turnstile-huelle.html?' + q.toString();
}

/** The page's forced theme wins ("dark", anything else is light); else the system's preference. */
export function captchaTheme(forced, prefersDark) {
  if (forced) return forced === 'dark' ? 'dark' : 'light';
  return prefersDark ? 'dark' : 'light';
}

function pageTheme() {
  const G = globalThis;
  let dark = false;
  try {
    dark = !!G.matchMedia?.('(prefers-color-scheme: dark)').matches;
  } catch {
    dark = false;
  }
  return captchaTheme(G.document?.documentElement.getAttribute('data-theme'), dark);
}

function originOf(url) {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

function mountFramed(el, siteKey, { isCurrent, onToken }) {
  const G = globalThis;
  const frameOrigin = originOf(PUBLIC_URL);
  let frame = null;
  let timer = null;
  let token = null;
  let removed = false;

  const stopTimer = () => {
    if (timer !== null) G.clearTimeout(timer);
    timer = null;
  };

  function fail() {
    stopTimer();
    token = null;
    if (removed || !isCurrent()) return;
    frame = null;
    render(
      el,
      html`<div class="captcha-notice" role="alert"><p>${t('reg.captchaFrame')}</p><p class="btn-row"><button type="button" class="btn btn-secondary" data-captcha-retry>${t('common.retry')}</button> <button type="button" class="btn btn-secondary" data-captcha-web>${t('reg.toWebsite')}</button></p></div>`,
    );
  }

  function start() {
    stopTimer();
    token = null;
    el.replaceChildren();
    frame = G.document.createElement('iframe');
    frame.className = 'turnstile-frame';
    frame.setAttribute('sandbox', FRAME_SANDBOX);
    frame.title = t('reg.captchaTitle');
    frame.src = frameUrl(PUBLIC_URL, { siteKey, lang: getLang(), theme: pageTheme(), origin: G.location.origin });
    el.append(frame);
    timer = G.setTimeout(fail, frameTimeout);
  }

  function onMessage(e) {
    if (!frame || !fromFrame(e, frame.contentWindow, frameOrigin)) return;
    const { type } = e.data;
    if (type === 'ready') stopTimer();
    else if (type === 'token' && typeof e.data.token === 'string' && e.data.token !== '') {
      stopTimer();
      token = e.data.token;
      onToken(token);
    } else if (type === 'expired') token = null;
    else if (type === 'error') fail();
  }

  function onClick(e) {
    if (e.target.closest?.('[data-captcha-retry]')) start();
    else if (e.target.closest?.('[data-captcha-web]')) openOrShow(WEBSITE).catch(() => {});
  }

  G.addEventListener('message', onMessage);
  el.addEventListener('click', onClick);
  start();

  return {
    token: () => token,
    reset() {
      token = null;
      // Addressed to the frame's origin only: a page that replaced the frame learns nothing.
      if (frame?.contentWindow && frameOrigin) frame.contentWindow.postMessage({ source: SOURCE, type: 'reset' }, frameOrigin);
    },
    remove() {
      removed = true;
      stopTimer();
      G.removeEventListener('message', onMessage);
      el.removeEventListener('click', onClick);
      frame?.remove();
      frame = null;
    },
  };
}

let scriptLoad = null;

/** The provider's script, loaded once; a failed load may be tried again by the next form. */
function providerScript() {
  const G = globalThis;
  if (G.turnstile) return Promise.resolve(G.turnstile);
  scriptLoad ??= new Promise((resolve, reject) => {
    const s = G.document.createElement('script');
    s.src = CAPTCHA_ORIGIN + SCRIPT;
    s.async = true;
    s.onload = () => (G.turnstile ? resolve(G.turnstile) : reject(new Error('captcha script without widget')));
    s.onerror = () => reject(new Error('captcha script failed'));
    G.document.head.append(s);
  }).catch((err) => {
    scriptLoad = null;
    throw err;
  });
  return scriptLoad;
}

function mountDirect(el, siteKey, { isCurrent, onToken }) {
  let token = null;
  let widget = null;
  let api = null;
  let removed = false;
  const box = globalThis.document.createElement('div');
  el.replaceChildren(box);
  providerScript().then(
    (ts) => {
      if (removed || !isCurrent()) return;
      api = ts;
      widget = ts.render(box, {
        sitekey: siteKey,
        language: getLang(),
        theme: pageTheme(),
        callback: (tk) => {
          token = typeof tk === 'string' && tk !== '' ? tk : null;
          if (token) onToken(token);
        },
        'expired-callback': () => {
          token = null;
        },
        'error-callback': () => {
          token = null;
        },
      });
    },
    () => {
      if (!removed && isCurrent()) el.textContent = t('reg.captchaLoad');
    },
  );
  return {
    token: () => token,
    reset() {
      token = null;
      if (api && widget != null) api.reset(widget);
    },
    remove() {
      removed = true;
      if (api && widget != null) api.remove(widget);
      widget = null;
      box.remove();
    },
  };
}

/** The captcha in el: framed in a shell, the provider's widget otherwise. */
export function mountTurnstile(el, siteKey, { isCurrent = () => true, onToken = () => {} } = {}) {
  const opts = { isCurrent, onToken };
  return isNative ? mountFramed(el, siteKey, opts) : mountDirect(el, siteKey, opts);
}
