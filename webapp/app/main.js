// Composition root of the web application: the start-up order, the router and the view contract, the
// page frame (header, language picker, tab bar, badges), the completion of a sign-in, the hooks for what
// the shell holds for the page, and the duties that run in the background.

import { get, ping } from './api.js';
import {
  accessToken,
  freshLogin,
  handleCallback,
  isFatalTokenError,
  loadTokens,
  redirectSearch,
  rememberNativeNext,
  setLoginChooser,
} from './auth.js';
import { handleBack, parentPath } from './back.js';
import { API_FEATURES, LANGS, PUBLIC_URL, TAB_ICON_SET, loadConfig } from './config.js';
import { LANG_NAMES, getLang, t } from './i18n.js';
import { accountLang, chooseGuestLang, formSnapshot, restoreForm } from './langpick.js';
import { isAppPath } from './links.js';
import { appPath, loginErrorDetail, loginErrorKind, safeNext } from './loginerror.js';
import * as platform from './platform.js';
import { muteReports, reportInto, watchGlobalErrors } from './reporter.js';
import { VIEWS, inWindow, matchRoute, windowKey } from './routes.js';
import { appFiles, createReloader, isStaleModule } from './stale.js';
import { store } from './store.js';
import { confirmDialog, html, raw, render, toast } from './ui/dom.js';
import { iconSvg } from './ui/tabicons.js';
import { applyPrefs } from './ui/theme.js';

const G = globalThis;
const doc = document;
const root = doc.documentElement;
const $header = doc.getElementById('header');
const $scroller = doc.getElementById('scroller');
const $view = doc.getElementById('view');
const $tabbar = doc.getElementById('tabbar');
const $skip = doc.querySelector('.skip');

const PRODUCT = 'veldaKorrin';
const MAIN = !platform.isSecondary;

const TABS = [
  { id: 'home', path: '/' },
  { id: 'partien', path: '/partien' },
  { id: 'turniere', path: '/turniere' },
  { id: 'herausforderungen', path: '/spielen' },
  { id: 'menue', path: '/menue' },
];

// Texts by tab id, written out so that every key the frame shows can be found by reading the code.
const TAB_TEXTS = {
  home: () => t('tab.home'),
  partien: () => t('tab.games'),
  turniere: () => t('tab.tournaments'),
  herausforderungen: () => t('tab.play'),
  menue: () => t('tab.menu'),
};

const ICON_BACK = '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M15 5l-7 7 7 7"/></svg>';
const ICON_BELL =
  '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">' +
  '<path d="M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z"/><path d="M10 20.5a2 2 0 0 0 4 0"/></svg>';
const ICON_GLOBE =
  '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><circle cx="12" cy="12" r="9"/>' +
  '<path d="M3 12h18M12 3c2.5 2.7 3.7 5.7 3.7 9s-1.2 6.3-3.7 9c-2.5-2.7-3.7-5.7-3.7-9s1.2-6.3 3.7-9z"/></svg>';

// ---------------------------------------------------------------------------------------------------
// Plug-in points of later subsystems: the offline move queue, the board style and the live stream.

const plugins = {
  moveQueue: null, // {flush() → [{gameId, ok}]}
  live: null, // {start(), stop()}
  boardStyle: {
    configure() {},
    applyBoardStyle() {},
    // Until the board style lands: remembers the account's choice and says whether it changed.
    rememberAccount(value, uid) {
      if (uid == null) return false;
      const next = { uid, pieceSet: value.pieceSet ?? null, notation: value.notation ?? null };
      const prev = platform.prefs.get('boardAccount', null);
      platform.prefs.set('boardAccount', next);
      if (!prev || String(prev.uid) !== String(uid)) return true;
      return prev.pieceSet !== next.pieceSet || prev.notation !== next.notation;
    },
  },
};

export function plug(name, impl) {
  if (Object.hasOwn(plugins, name) && impl && typeof impl === 'object') plugins[name] = impl;
}

// ---------------------------------------------------------------------------------------------------
// Router state

const router = {
  renders: 0,
  cleanup: null,
  back: null,
  navigated: false,
  swSwapped: false,
  viewFailed: false, // a view failed since the page loaded
  drawn: null, // path and query of the last drawing, so that a fragment change draws nothing
};

let pageName = PRODUCT;
let currentTab = null;
let header = { title: '', back: false };

function depth() {
  const d = Number(G.history.state?.d);
  return Number.isInteger(d) && d > 0 ? d : 0;
}

function sessionStore() {
  try {
    return G.sessionStorage ?? null;
  } catch {
    return null;
  }
}

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// In a browser the files are fetched once more past the HTTP cache, so that the reload does not take the
// same mixture of old and new files; the shell's files lie in the program.
async function reloadFresh() {
  if (!platform.isNative) {
    try {
      const files = appFiles(G.performance?.getEntriesByType?.('resource') ?? [], G.location.origin);
      await Promise.race([Promise.allSettled(files.map((f) => G.fetch(f, { cache: 'reload' }))), wait(2000)]);
    } catch {
      // The reload goes ahead either way.
    }
  }
  G.location.reload();
}

const reloader = createReloader({ storage: sessionStore(), reload: reloadFresh, mute: muteReports });

export function navigate(url, { replace = false } = {}) {
  const target = String(url);
  if (platform.isSecondary && !inWindow(target)) {
    platform.openInMain(target);
    return Promise.resolve();
  }
  router.navigated = true;
  if (router.swSwapped) {
    reloader.start();
    if (replace) G.location.replace(target);
    else G.location.assign(target);
    return Promise.resolve();
  }
  const d = depth();
  if (replace) G.history.replaceState({ d }, '', target);
  else G.history.pushState({ d: d + 1 }, '', target);
  return draw();
}

function runCleanup() {
  const fn = router.cleanup;
  router.cleanup = null;
  router.back = null;
  // A view that assigns no handler of its own must not inherit the previous view's.
  $view.onclick = $view.onsubmit = $view.onchange = $view.oninput = null;
  if (typeof fn !== 'function') return;
  try {
    fn()?.catch?.(() => {});
  } catch {
    // A failing clean-up must not keep the next view from drawing.
  }
}

function scrollTop() {
  $view.scrollTop = 0;
  if ($scroller) $scroller.scrollTop = 0;
  G.scrollTo?.(0, 0);
}

function frameTexts() {
  if ($skip) $skip.textContent = t('a11y.skip');
  $view.dataset.offline = t('app.offlineShort');
  $tabbar.setAttribute('aria-label', t('a11y.nav'));
}

async function draw() {
  const n = ++router.renders;
  const current = () => n === router.renders;
  let m = matchRoute(G.location.pathname + G.location.search);
  if (m.notFound) {
    G.history.replaceState({}, '', '/');
    m = matchRoute('/');
  }
  router.drawn = G.location.pathname + G.location.search;
  runCleanup();
  if (m.route.view === 'callback') {
    await finishSignIn(G.location.search);
    return;
  }

  frameTexts();
  drawTabbar(m.route.tab);
  pageName = m.route.tab ? TAB_TEXTS[m.route.tab]() : PRODUCT;
  scheduleBadges(2000);

  const ctx = Object.freeze({
    el: $view,
    params: m.params,
    query: m.query,
    path: m.path,
    navigate,
    setHeader: (title, back = false) => {
      if (current()) setHeader(title, back);
    },
    setBadges: (partial) => store.update('badges', (b) => ({ ...(b ?? {}), ...(partial ?? {}) })),
    isCurrent: current,
    onBack: (fn) => {
      if (current()) router.back = fn;
    },
  });
  setHeader();
  $view.setAttribute('aria-busy', 'true');
  scrollTop();

  try {
    const mod = await VIEWS[m.route.view]();
    if (!current()) return;
    const cleanup = await mod.default(ctx);
    if (typeof cleanup === 'function') {
      if (current()) router.cleanup = cleanup;
      else {
        // Overtaken while it drew: nobody else would ever clean up after it.
        try {
          cleanup()?.catch?.(() => {});
        } catch {
          // Ignored like any clean-up failure.
        }
      }
    }
    if (!current()) return;
    platform.nativeAppReady();
    if (router.navigated && !$view.contains(doc.activeElement)) $view.focus({ preventScroll: true });
  } catch (err) {
    console.error(err);
    router.viewFailed = true;
    if (isStaleModule(err) && reloader.once()) return;
    if (!current()) return;
    showErrorPage(err);
  } finally {
    if (current()) $view.removeAttribute('aria-busy');
  }
}

function errorDetail(err) {
  const name = (err && typeof err.name === 'string' && err.name) || 'Error';
  const message = err && typeof err.message === 'string' ? err.message : String(err);
  return `${name}: ${message}`.slice(0, 300);
}

function showErrorPage(err) {
  const id = reportInto(err);
  render(
    $view,
    html`<section class="card error-page" role="alert">
      <p>${t('error.generic')}</p>
      <p id="${id}" class="report-note muted" hidden>${t('error.reported')}</p>
      <div class="btn-row">
        <button type="button" class="btn" data-reload>${t('app.reload')}</button>
        <a class="btn btn-secondary" href="/">${t('login.err.home')}</a>
      </div>
      <details class="details"><summary>${t('error.detail')}</summary><pre>${errorDetail(err)}</pre></details>
    </section>`,
  );
}

// ---------------------------------------------------------------------------------------------------
// Frame: header, language picker, tab bar, badges

function badgeCount(n) {
  return n ? html`<span class="badge">${n}</span>` : null;
}

function drawTabbar(active) {
  currentTab = active ?? null;
  const badges = store.get('badges') ?? {};
  render(
    $tabbar,
    html`${TABS.map(
      (tab) =>
        html`<a class="tab" href="${tab.path}" data-link data-tab="${tab.id}"${tab.id === currentTab ? raw(' aria-current="page"') : ''}><span class="tab-icon">${raw(iconSvg(TAB_ICON_SET, tab.id))}${badgeCount(badges[tab.id])}</span><span class="tab-label">${TAB_TEXTS[tab.id]()}</span></a>`,
    )}`,
  );
}

function languagePicker() {
  const lang = getLang();
  return html`<label class="langpick">${raw(ICON_GLOBE)}<span class="lp-name">${LANG_NAMES[lang]}</span><span class="lp-code" aria-hidden="true">${lang.toUpperCase()}</span><select data-lang-pick aria-label="${t('lang.pick')}">${LANGS.map(
    (l) => html`<option value="${l}"${l === lang ? raw(' selected') : ''}>${LANG_NAMES[l]}</option>`,
  )}</select></label>`;
}

function bell() {
  const n = (store.get('badges') ?? {}).notifications;
  return html`<a class="hbtn bell" href="/nachrichten" aria-label="${t('header.notifications')}">${raw(ICON_BELL)}<span class="badge" data-bell-count${n ? '' : raw(' hidden')}>${n || ''}</span></a>`;
}

function setHeader(title = '', back = false) {
  if (platform.isSecondary) back = false;
  header = { title: title || '', back };
  const name = title || pageName;
  doc.title = name === PRODUCT ? PRODUCT : `${name} – ${PRODUCT}`;
  const season = store.get('season');
  const seasonId = typeof season === 'string' ? season.replace(/[^\w-]/g, '') : '';
  const user = store.get('user');
  render(
    $header,
    html`${back ? html`<button type="button" class="hbtn back" data-back="${parentPath(back)}" aria-label="${t('common.back')}">${raw(ICON_BACK)}</button>` : null}${
      title
        ? html`<h1 class="htitle">${title}</h1>`
        : html`<h1 class="sr-only">${pageName}</h1><a class="logo" href="/" aria-label="${PRODUCT}"><img src="/icons/logo.svg" width="196" height="34" alt="${PRODUCT}"></a>${
            seasonId ? html`<span class="season season-${seasonId}" aria-hidden="true"></span>` : null
          }`
    }<span class="hspace"></span>${platform.isSecondary ? null : user ? bell() : languagePicker()}`,
  );
}

function updateBell() {
  const count = $header.querySelector('[data-bell-count]');
  if (!count) return;
  const n = (store.get('badges') ?? {}).notifications;
  count.textContent = n ? String(n) : '';
  count.hidden = !n;
}

let badgeTimer = null;

function scheduleBadges(ms = 3000) {
  if (platform.isSecondary) return;
  clearTimeout(badgeTimer);
  badgeTimer = setTimeout(refreshBadges, ms);
}

async function refreshBadges() {
  badgeTimer = null;
  if (!store.get('user')) return;
  try {
    const d = await get('/api/dashboard', { lang: root.lang || getLang() });
    const len = (v) => (Array.isArray(v) ? v.length : 0);
    store.set('badges', {
      partien: len(d?.toMove),
      herausforderungen: len(d?.challenges),
      notifications: Number(d?.unreadMessages) || 0,
    });
  } catch {
    // The old counts stay.
  }
}

async function pickLanguage(select) {
  if (!chooseGuestLang(select.value)) return;
  applyPrefs();
  const snapshot = formSnapshot($view);
  await draw();
  restoreForm($view, snapshot);
  $header.querySelector('[data-lang-pick]')?.focus();
}

// ---------------------------------------------------------------------------------------------------
// Sign-in completion

async function finishSignIn(search) {
  ++router.renders; // a view still loading must not draw over it
  router.drawn = null;
  runCleanup();
  $view.removeAttribute('aria-busy');
  render(
    $view,
    html`<div class="spinner-wrap" role="status"><span class="spinner" aria-hidden="true"></span><p>${t('login.busy')}</p></div>`,
  );
  return completeSignIn(() => handleCallback(search));
}

async function completeSignIn(run) {
  let result;
  try {
    result = await run();
  } catch (err) {
    if (err && err.onboarding) {
      rememberNativeNext(safeNext(err.returnTo));
      navigate('/registrieren/extern?code=' + encodeURIComponent(String(err.onboarding)), { replace: true });
      return false;
    }
    showLoginError(err);
    return false;
  }
  if (result == null) return false;
  await loadMember();
  platform.broadcast({ type: 'login' });
  navigate(safeNext(result), { replace: true });
  return true;
}

const LOGIN_ERROR_TEXTS = {
  cancelled: () => t('login.err.cancelled'),
  offline: () => t('login.err.offline'),
  storage: () => t('login.err.storage'),
  server: () => t('login.err.server'),
  expired: () => t('login.err.expired'),
  other: () => t('login.err.other'),
};
const REPORTED_KINDS = ['server', 'storage', 'other'];

function showLoginError(err) {
  const kind = loginErrorKind(err);
  const id = REPORTED_KINDS.includes(kind) ? reportInto(err, { prefix: 'login', force: true }) : null;
  G.history.replaceState({ d: depth() }, '', '/');
  router.drawn = null;
  frameTexts();
  pageName = PRODUCT;
  drawTabbar(null);
  setHeader(t('login.err.title'));
  render(
    $view,
    html`<section class="card error-page login-error" role="alert">
      <p>${(LOGIN_ERROR_TEXTS[kind] ?? LOGIN_ERROR_TEXTS.other)()}</p>
      ${id ? html`<p id="${id}" class="report-note muted" hidden>${t('error.reported')}</p>` : null}
      <div class="btn-row">
        <button type="button" class="btn" data-login-again>${t('login.again')}</button>
        <a class="btn btn-secondary" href="/">${t('login.err.home')}</a>
      </div>
      <details class="details"><summary>${t('error.detail')}</summary><pre>${loginErrorDetail(err)}</pre></details>
    </section>`,
  );
  $view.onclick = (e) => {
    if (e.target.closest?.('[data-login-again]')) freshLogin(safeNext(err?.returnTo)).catch((e2) => console.error(e2));
  };
  $view.querySelector('[data-login-again]')?.focus();
}

// ---------------------------------------------------------------------------------------------------
// Member, season, session

async function loadMember() {
  let user = null;
  try {
    if (await loadTokens()) {
      const answer = await get('/api/auth/profile', undefined, { ttl: 0 });
      user = answer && typeof answer.user === 'object' && answer.user ? answer.user : null;
    }
    if (user) {
      const lang = accountLang(user);
      if (lang) {
        platform.prefs.set('lang', lang);
        applyPrefs();
      }
    }
  } catch (err) {
    // Offline the page goes on with the member it knew; a refused secure store counts as signed out.
    user = err?.code === 'network' ? platform.prefs.get('lastUser', null) : null;
  }
  if (user) platform.prefs.set('lastUser', user);
  store.set('user', user);
}

async function loadSeason() {
  const day = new Date().toISOString().slice(0, 10);
  const saved = platform.prefs.get('season', null);
  if (saved && typeof saved === 'object' && saved.day === day) {
    store.set('season', typeof saved.theme === 'string' ? saved.theme : null);
    return;
  }
  try {
    const answer = await get('/api/site/season', undefined, { auth: false });
    const theme = typeof answer?.theme === 'string' && answer.theme !== '' ? answer.theme : null;
    store.set('season', theme);
    platform.prefs.set('season', { day, theme });
  } catch {
    // No season today.
  }
}

function toGuest() {
  platform.prefs.set('lastUser', null);
  store.set('user', null);
  draw();
}

let sessionCheckedAt = -Infinity;

function checkSession() {
  const now = Date.now();
  if (now - sessionCheckedAt < 30000) return;
  sessionCheckedAt = now;
  accessToken().catch((err) => {
    if (isFatalTokenError(err) && store.get('user')) toGuest();
  });
}

// ---------------------------------------------------------------------------------------------------
// Background duties: queued moves, reachability, board settings

async function sendQueued() {
  const queue = plugins.moveQueue;
  if (!queue || !store.get('user') || G.navigator.onLine === false) return;
  let results;
  try {
    results = await queue.flush();
  } catch {
    return;
  }
  if (!Array.isArray(results) || results.length === 0) return;
  for (const r of results) {
    if (r?.ok) toast(t('game.sent'), { ms: 6000 });
    else toast(t('live.queueFailed', { id: r?.gameId }), { error: true, ms: 6000 });
  }
  // The waiting marks of the lists go away.
  if (G.location.pathname === '/' || G.location.pathname === '/partien') draw();
}

let probe = null;

function startProbe() {
  if (probe) return;
  probe = setInterval(() => {
    if (doc.visibilityState === 'visible') ping();
  }, 20000);
}

function stopProbe() {
  clearInterval(probe);
  probe = null;
}

let apiBackAt = -Infinity;
let boardFetchedAt = -Infinity;

async function fetchBoardSettings(force) {
  if (!API_FEATURES.boardSync || !store.get('user') || !MAIN) return;
  const now = Date.now();
  if (!force && now - boardFetchedAt < 300000) return;
  boardFetchedAt = now;
  try {
    const answer = await get('/api/me/board-settings', undefined, { ttl: 0, fresh: true });
    takeBoardSettings(answer?.boardSettings);
  } catch {
    boardFetchedAt = -Infinity; // the next occasion tries again
  }
}

function takeBoardSettings(value, relay = true) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return;
  const style = plugins.boardStyle;
  if (!style.rememberAccount(value, store.get('user')?.id ?? null)) return;
  style.applyBoardStyle();
  store.emit('board-style');
  if (relay && MAIN && platform.canOpenWindow) platform.broadcast({ type: 'board-settings', value });
}

function configureBoard() {
  plugins.boardStyle.configure({
    sync: () => API_FEATURES.boardSync === true && !!store.get('user'),
    uid: () => store.get('user')?.id ?? null,
    lang: () => root.lang || getLang(),
  });
}

// ---------------------------------------------------------------------------------------------------
// Document-wide click policy, external links, own windows

function sameOrigin(url) {
  return url.origin === G.location.origin;
}

function openOwnWindow(path) {
  const key = windowKey(path);
  if (!key) return;
  const title = key.startsWith('partie-') ? t('game.title', { id: key.slice('partie-'.length) }) : t('ana.titleFree');
  platform.openWindow(path, { key, title });
}

function decoded(s) {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

async function confirmExternal(url) {
  const href = url.href;
  const mail = url.protocol === 'mailto:';
  if (platform.canOpenExternal) {
    const shown = mail ? decoded(href.slice('mailto:'.length).split('?')[0]) : url.host;
    const yes = await confirmDialog('', {
      title: mail ? t('link.mailTitle') : t('link.title'),
      ok: mail ? t('link.mailOpen') : t('link.open'),
      cancel: t('common.cancel'),
      content: html`<p class="link-target"><strong>${shown}</strong></p>${
        shown !== href ? html`<p class="link-full">${href}</p>` : null
      }`,
    });
    if (yes) platform.openExternal(href).catch(() => {});
    return;
  }
  const copy = await confirmDialog(t('link.cannot'), {
    title: t('link.cannotTitle'),
    ok: t('link.copy'),
    cancel: t('common.close'),
    content: html`<label class="dialog-field"><span>${t('link.address')}</span><input type="text" readonly value="${href}"></label>`,
  });
  if (copy) toast((await platform.copyText(href)) ? t('link.copied') : t('link.copyFailed'));
}

function onDocumentClick(e) {
  if (e.button !== 0) return;
  const target = e.target instanceof Element ? e.target : e.target?.parentElement;
  if (!target) return;

  if (target.closest('[data-relogin]')) {
    e.preventDefault();
    freshLogin(G.location.pathname + G.location.search).catch((err) => console.error(err));
    return;
  }
  if (target.closest('[data-reload]')) {
    G.location.reload();
    return;
  }
  const back = target.closest('[data-back]');
  if (back) {
    e.preventDefault();
    if (depth() > 0) G.history.back();
    else navigate(parentPath(back.getAttribute('data-back')), { replace: true });
    return;
  }

  const a = target.closest('a[href]');
  if (!a || a.hasAttribute('download') || e.defaultPrevented) return;
  if (platform.isMacRightClick(e)) {
    e.preventDefault();
    return;
  }
  let url;
  try {
    url = new URL(a.href, G.location.href);
  } catch {
    return;
  }
  if (platform.isNative && MAIN && platform.canOpenWindow && platform.wantsNewWindow(e) && sameOrigin(url) && windowKey(url.pathname)) {
    e.preventDefault();
    openOwnWindow(url.pathname + url.search);
    return;
  }
  const web = url.protocol === 'http:' || url.protocol === 'https:';
  if (platform.isNative && ((web && !sameOrigin(url)) || url.protocol === 'mailto:')) {
    e.preventDefault();
    confirmExternal(url);
    return;
  }
  if ((!platform.isNative && a.target) || e.metaKey || e.ctrlKey || e.shiftKey) return;
  if (!sameOrigin(url) || /^\/(api|oauth)\//.test(url.pathname) || /\.\w+$/.test(url.pathname)) return;

  e.preventDefault();
  const next = url.pathname + url.search;
  if (next !== G.location.pathname + G.location.search) navigate(next + url.hash);
  else if (!url.hash) draw();
  else G.location.hash = url.hash;
}

let closeMenu = () => {};

function showWindowMenu(x, y, path) {
  closeMenu();
  const menu = doc.createElement('div');
  menu.className = 'ctx-menu';
  menu.setAttribute('role', 'menu');
  render(menu, html`<button type="button" role="menuitem">${t('win.openNew')}</button>`);
  menu.style.left = `${Math.max(0, Math.min(x, G.innerWidth - 220))}px`;
  menu.style.top = `${Math.max(0, Math.min(y, G.innerHeight - 50))}px`;
  doc.body.appendChild(menu);
  const onPointer = (ev) => {
    if (!menu.contains(ev.target)) closeMenu();
  };
  const onKey = (ev) => {
    if (ev.key === 'Escape') closeMenu();
  };
  const onAway = () => closeMenu();
  closeMenu = () => {
    closeMenu = () => {};
    menu.remove();
    doc.removeEventListener('pointerdown', onPointer, true);
    doc.removeEventListener('keydown', onKey, true);
    doc.removeEventListener('scroll', onAway, true);
    G.removeEventListener('blur', onAway);
  };
  doc.addEventListener('pointerdown', onPointer, true);
  doc.addEventListener('keydown', onKey, true);
  doc.addEventListener('scroll', onAway, true);
  G.addEventListener('blur', onAway);
  const button = menu.querySelector('button');
  button.addEventListener('click', () => {
    closeMenu();
    openOwnWindow(path);
  });
  button.focus();
}

function onContextMenu(e) {
  if (!(platform.isNative && MAIN && platform.canOpenWindow)) return;
  const a = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!a) return;
  let url;
  try {
    url = new URL(a.href, G.location.href);
  } catch {
    return;
  }
  if (!sameOrigin(url) || !windowKey(url.pathname)) return;
  e.preventDefault();
  showWindowMenu(e.clientX, e.clientY, url.pathname + url.search);
}

// ---------------------------------------------------------------------------------------------------
// Hooks for what the shell holds, and messages between windows

function onAuthRedirect(url) {
  const search = redirectSearch(url);
  if (search !== null) {
    G.history.replaceState({ d: depth() }, '', '/');
    finishSignIn(search);
    return;
  }
  const path = appPath(url, PUBLIC_URL);
  if (path) navigate(path);
}

// Targets from outside the page (notification clicks, navigation requests) pass the shared check.
function navigateOutside(item) {
  navigate(isAppPath(item) ? item : '/');
}

function onMessage(msg) {
  switch (msg.type) {
    case 'game-event':
      if (platform.isSecondary && msg.ev && typeof msg.ev === 'object') store.emit('game-event', msg.ev);
      break;
    case 'board-settings':
      if (platform.isSecondary) takeBoardSettings(msg.value, false);
      break;
    case 'logout':
      if (store.get('user')) {
        store.set('user', null);
        draw();
      }
      break;
    case 'login':
      loadMember().then(() => draw());
      break;
    default:
      break;
  }
}

function backEnv() {
  return {
    doc,
    depth: depth(),
    path: G.location.pathname,
    headerBack: header.back,
    viewBack: router.back,
    historyBack: () => G.history.back(),
    navigate,
  };
}

// ---------------------------------------------------------------------------------------------------
// Service worker (browsers on https only; the shell's files lie in the program)

function setUpServiceWorker() {
  const sw = G.navigator.serviceWorker;
  if (platform.isNative || G.location.protocol !== 'https:' || !sw) return;
  let asked = false;
  let reloading = false;
  sw.addEventListener('controllerchange', () => {
    if (!asked) {
      router.swSwapped = true; // another tab let the new worker take over
      return;
    }
    if (reloading) return;
    reloading = true;
    reloader.start();
    G.location.reload();
  });
  sw.addEventListener('message', (e) => {
    const d = e.data;
    if (d && d.type === 'navigate' && isAppPath(d.url)) navigate(d.url);
  });
  const offer = (worker) => {
    root.dataset.update = 'ready';
    toast(t('app.update'), {
      ms: 0,
      action: {
        label: t('app.reload'),
        run: () => {
          asked = true;
          worker.postMessage({ type: 'skipWaiting' });
        },
      },
    });
  };
  sw.register('/sw.js')
    .then((reg) => {
      if (reg.waiting && sw.controller) offer(reg.waiting);
      reg.addEventListener('updatefound', () => {
        const w = reg.installing;
        w?.addEventListener('statechange', () => {
          if (w.state === 'installed' && sw.controller) offer(w);
        });
      });
    })
    .catch(() => {});
}

// ---------------------------------------------------------------------------------------------------
// Start-up

// 1. Module evaluation: window role, document-wide listeners, service worker, system dark mode.
if (platform.isSecondary) doc.body.classList.add('is-secondary');
doc.addEventListener('click', onDocumentClick);
doc.addEventListener('contextmenu', onContextMenu);
doc.addEventListener('change', (e) => {
  if (e.target instanceof Element && e.target.matches('[data-lang-pick]')) pickLanguage(e.target);
});
G.addEventListener('popstate', () => {
  router.navigated = true;
  if (router.swSwapped) {
    reloader.start();
    G.location.reload();
    return;
  }
  if (G.location.pathname + G.location.search === router.drawn) return;
  draw();
});
doc.addEventListener('visibilitychange', () => {
  if (doc.visibilityState !== 'visible') return;
  checkSession();
  scheduleBadges(1000);
  fetchBoardSettings(false);
});
G.addEventListener('online', () => {
  store.set('online', true);
  doc.body.classList.remove('is-offline');
  checkSession();
  sendQueued();
  ping();
});
G.addEventListener('offline', () => {
  store.set('online', false);
  doc.body.classList.add('is-offline');
});
store.on('badges', () => {
  drawTabbar(currentTab);
  updateBell();
});
store.on('season', () => {
  if (!header.title) setHeader('', header.back);
});
store.on('user', (user) => {
  configureBoard();
  if (user) {
    if (MAIN) {
      plugins.live?.start();
      scheduleBadges(500);
    }
    plugins.boardStyle.applyBoardStyle();
    fetchBoardSettings(true);
  } else {
    plugins.live?.stop();
    plugins.boardStyle.applyBoardStyle();
  }
});
store.on('session-lost', () => {
  if (store.get('user')) toGuest();
});
store.on('reachable', (v) => {
  if (v === false) startProbe();
  else if (v === true) stopProbe();
});
store.on('live', (on) => {
  if (on && store.get('reachable') === false) ping();
});
store.on('api-back', () => {
  const now = Date.now();
  if (now - apiBackAt < 30000) return;
  apiBackAt = now;
  sendQueued();
});
store.on('badges-refresh', () => scheduleBadges(300));
store.on('game-event', () => scheduleBadges(3000));
store.on('board-settings', (value) => takeBoardSettings(value));
store.on('native-login', (p) => {
  if (!p || typeof p.run !== 'function') return;
  completeSignIn(p.run).then((shown) => p.done?.(shown));
});
setUpServiceWorker();
try {
  G.matchMedia?.('(prefers-color-scheme: dark)').addEventListener('change', () => applyPrefs());
} catch {
  // No media queries: the theme follows the choice alone.
}

// 2. Board style.
configureBoard();

// 3. Fixed frame of mobile shells and installed touch apps.
if (platform.wantsScrollLock()) {
  root.classList.add('scroll-lock');
  const vv = G.visualViewport;
  const keyboard = () => root.style.setProperty('--kb', `${platform.keyboardInset(G.innerHeight, vv)}px`);
  vv?.addEventListener('resize', keyboard);
  vv?.addEventListener('scroll', keyboard);
  keyboard();
}

// 4. Preferences, error reports, offline mark.
applyPrefs();
watchGlobalErrors();
if (G.navigator.onLine === false) {
  doc.body.classList.add('is-offline');
  store.set('online', false);
}

// The first view's module is fetched while the configuration, the member and the season load; the
// drawing below imports it again and handles any failure.
const firstView = VIEWS[matchRoute(G.location.pathname + G.location.search).route.view];
firstView?.().catch(() => {});

// 5. Feature switches before anything is drawn.
await loadConfig();

// 6. Member (not on the sign-in callback, whose tokens are not there yet) and season.
await Promise.all([G.location.pathname === '/oauth-callback' ? null : loadMember(), loadSeason()]);

// 7. The first view. What the shell held for the page waits until it stands.
const firstDrawing = draw();
const afterFirst = (fn) => (item) => {
  firstDrawing.finally(() => fn(item));
};

// 8. Queued moves.
sendQueued();

// 9. Hooks; registering a shell hook pulls what the shell held for it, after the first drawing began.
platform.setAuthRedirect(afterFirst(onAuthRedirect));
setLoginChooser((returnTo, prompt) => {
  const q = new URLSearchParams({ next: safeNext(returnTo) });
  if (/\blogin\b/.test(String(prompt ?? ''))) q.set('neu', '1');
  navigate('/anmelden?' + q.toString());
});
platform.onBackButton(() => handleBack(backEnv()));
platform.onNative('onNotificationClick', afterFirst(navigateOutside));
if (MAIN) platform.onNative('onNavigate', afterFirst(navigateOutside));
if (platform.isNative) platform.onBroadcast(onMessage);
