// Composition root of the web application: the start-up order, and the wiring of the parts that live in
// modules of their own: the router (`router.js`), the page frame (`frame.js`), the click policy
// (`clicks.js`), sign-in completion (`signin.js`), the member and season (`session.js`), the shell's hooks
// and the messages between windows (`shellhooks.js`), the service worker (`serviceworker.js`), the
// background duties (`duties.js`) and the plug-in points of later subsystems (`plugins.js`).

// Only what the start-up and the first view need is imported here; every other module loads with its route.
// The entry page preloads this graph (tools/modulepreload.mjs), so it still arrives in one round trip.
import { ping, prefetch } from './api.js';
import { loadTokens, setLoginChooser } from './auth.js';
import { onSprite } from './boardstyle.js';
import { API_FEATURES, loadConfig } from './config.js';
import { startEarly } from './early.js';
import { getLang } from './i18n.js';
import * as platform from './platform.js';
import { reportInto, watchGlobalErrors } from './reporter.js';
import { store } from './store.js';
import { miniBoardNear } from './ui/board/near.js';
import { usePieceSprite } from './ui/board/sprite.js';
import { setMiniBoard, setReporter } from './ui/parts.js';
import { applyPrefs } from './ui/theme.js';

import { announceEvent } from './announce.js';
import { onContextMenu, onDocumentClick } from './clicks.js';
import {
  checkSession,
  configureBoard,
  fetchBoardSettings,
  followMember,
  onApiBack,
  sendQueued,
  takeBoardSettings,
  toGuest,
  watchReachable,
} from './duties.js';
import { pickLanguage, scheduleBadges, showBadges, showSeason } from './frame.js';
import { draw, navigate, onNavigate, onPopState, prefetchView, setSignInFinisher } from './router.js';
import { plug } from './plugins.js';
import { setUpServiceWorker } from './serviceworker.js';
import { loadMember, loadSeason } from './session.js';
import { navigateOutside, onAuthRedirect, onBackKey, onMessage } from './shellhooks.js';
import { chooseLogin, completeSignIn, finishSignIn } from './signin.js';
import { startEvents, stopEvents } from './sse.js';
import { askClose } from './ui/closeask.js';

export { plug };
export { navigate };

const G = globalThis;
const doc = document;
const root = doc.documentElement;
const MAIN = !platform.isSecondary;

// The feature switches, the member and the season are what the first drawing waits for: their requests go
// out at once and side by side.
const configLoaded = loadConfig();

// 1. Module evaluation: window role, document-wide listeners, service worker, system dark mode.
if (platform.isSecondary) doc.body.classList.add('is-secondary');
doc.addEventListener('click', onDocumentClick);
doc.addEventListener('contextmenu', onContextMenu);
doc.addEventListener('change', (e) => {
  if (e.target instanceof Element && e.target.matches('[data-lang-pick]')) pickLanguage(e.target, draw);
});
G.addEventListener('popstate', onPopState);
G.navigation?.addEventListener('navigate', onNavigate);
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
store.on('badges', showBadges);
store.on('season', showSeason);
store.on('user', followMember);
store.on('session-lost', () => {
  if (store.get('user')) toGuest();
});
store.on('reachable', watchReachable);
store.on('live', (on) => {
  if (on && store.get('reachable') === false) ping();
});
store.on('api-back', onApiBack);
store.on('badges-refresh', () => scheduleBadges(300));
store.on('game-event', () => scheduleBadges(3000));
store.on('game-event', announceEvent);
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

// The router finishes the sign-in callback's address through the sign-in completion.
setSignInFinisher(finishSignIn);

// The live stream, which the duties start and stop with the member.
plug('live', { start: startEvents, stop: stopEvents });
// The offer of notifications (never shown in the desktop shells, which notify from the stream).
plug('push', {
  maybeAskPush: (trigger, { navigate: go = navigate, isCurrent = () => true } = {}) =>
    import('./ui/pushask.js').then(({ maybeAskPush }) => maybeAskPush(trigger, { navigate: go, still: isCurrent })),
});

// 2. Board style, and the mini board of every game row. The sprite hook is in place before the preferences
// apply the set in force, so every page's first boards already show it, whether or not it draws a game board.
onSprite(usePieceSprite);
configureBoard();
setMiniBoard((fen, { flipped } = {}) => miniBoardNear(fen, flipped ? 'black' : 'white'));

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
// Error boxes of the views report what they show and note it once the report arrived.
setReporter(reportInto);
if (G.navigator.onLine === false) {
  doc.body.classList.add('is-offline');
  store.set('online', false);
}

// The first view's module and its first requests go out while the configuration, the member and the season
// load; the drawing below imports the module again and handles any failure, the view takes the answers.
const entry = G.location.pathname + G.location.search;
prefetchView(entry);
startEarly(entry, {
  prefetch,
  signedIn: loadTokens,
  lastMember: () => platform.prefs.get('lastUser', null),
  lang: getLang,
  osParam: () => platform.osParam(),
});

// Steps 5 to 9 wait in a function of their own, not at the module's top level: WebKit's web process, shared by
// the main window and a game's own window, was seen spinning for ever in its module machinery when one page
// finished a top-level await while the other was still in one.
async function begin() {
  // 5. and 6. Feature switches, member (not on the sign-in callback, whose tokens are not there yet) and season
  // before anything is drawn; the member is announced only once the switches are in.
  await Promise.all([
    configLoaded,
    G.location.pathname === '/oauth-callback' ? null : loadMember(configLoaded),
    loadSeason(),
  ]);

  // 7. The first view. What the shell held for the page waits until it stands.
  const firstDrawing = draw();
  const afterFirst = (fn) => (item) => {
    firstDrawing.finally(() => fn(item));
  };

  // 8. Queued moves.
  sendQueued();

  // 9. Hooks; registering a shell hook pulls what the shell held for it, after the first drawing began.
  platform.setAuthRedirect(afterFirst(onAuthRedirect));
  setLoginChooser(chooseLogin);
  platform.onBackButton(onBackKey);
  platform.onNative('onNotificationClick', afterFirst(navigateOutside));
  if (MAIN) platform.onNative('onNavigate', afterFirst(navigateOutside));
  if (MAIN) platform.onCloseRequest((request) => askClose({ tray: request.tray }));
  // App Store transactions of the iOS shell that arrive outside a purchase.
  if (MAIN && API_FEATURES.applePayments && platform.canIap()) {
    import('./membership/iap.js').then(({ watchIapTransactions }) => watchIapTransactions(API_FEATURES));
  }
  if (platform.isNative) platform.onBroadcast(onMessage);
}

begin();
