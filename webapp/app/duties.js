// Background duties: the session check, queued moves, the reachability probe, the board settings of the
// account, and what follows the member's arrival or departure.

import { get, ping } from './api.js';
import { accessToken, isFatalTokenError } from './auth.js';
import { API_FEATURES } from './config.js';
import { scheduleBadges } from './frame.js';
import { getLang, t } from './i18n.js';
import * as platform from './platform.js';
import { plugins } from './plugins.js';
import { sync as syncPush } from './push.js';
import { draw } from './router.js';
import { store } from './store.js';
import { toast } from './ui/dom.js';

const G = globalThis;
const doc = document;
const root = doc.documentElement;
const MAIN = !platform.isSecondary;

/** The member signed in or out: the live stream, the badges and the board style follow. */
export function followMember(user) {
  configureBoard();
  if (user) {
    if (MAIN) {
      plugins.live?.start();
      scheduleBadges(500);
    }
    plugins.boardStyle.applyBoardStyle();
    fetchBoardSettings(true);
    syncPush();
  } else {
    plugins.live?.stop();
    plugins.boardStyle.applyBoardStyle();
  }
}

export function toGuest() {
  platform.prefs.set('lastUser', null);
  store.set('user', null);
  draw();
}

let sessionCheckedAt = -Infinity;

/** At most every 30 s: a session that the service ended turns the page into a guest's. */
export function checkSession() {
  const now = Date.now();
  if (now - sessionCheckedAt < 30000) return;
  sessionCheckedAt = now;
  accessToken().catch((err) => {
    if (isFatalTokenError(err) && store.get('user')) toGuest();
  });
}

// The results last shown: a second call during a run receives the same run's results and shows nothing.
let shownResults = null;

export async function sendQueued() {
  const queue = plugins.moveQueue;
  if (!queue || !store.get('user') || G.navigator.onLine === false) return;
  let results;
  try {
    results = await queue.flush();
  } catch {
    return;
  }
  if (!Array.isArray(results) || results.length === 0 || results === shownResults) return;
  shownResults = results;
  for (const r of results) {
    if (r?.ok) toast(t('game.sent'), { ms: 6000 });
    else toast(t('live.queueFailed', { id: r?.gameId }), { error: true, ms: 6000 });
  }
  // The waiting marks of the lists go away.
  if (G.location.pathname === '/' || G.location.pathname === '/partien') draw();
}

let apiBackAt = -Infinity;

/** The API answers again: queued moves go out, at most once in 30 s. */
export function onApiBack() {
  const now = Date.now();
  if (now - apiBackAt < 30000) return;
  apiBackAt = now;
  sendQueued();
}

let probe = null;

/** While the service is unreachable, a visible page asks it every 20 s. */
export function watchReachable(reachable) {
  if (reachable === false) startProbe();
  else if (reachable === true) stopProbe();
}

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

let boardFetchedAt = -Infinity;

export async function fetchBoardSettings(force) {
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

export function takeBoardSettings(value, relay = true) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return;
  const style = plugins.boardStyle;
  if (!style.rememberAccount(value, store.get('user')?.id ?? null)) return;
  style.applyBoardStyle();
  store.emit('board-style');
  if (relay && MAIN && platform.canOpenWindow) platform.broadcast({ type: 'board-settings', value });
}

export function configureBoard() {
  plugins.boardStyle.configure({
    sync: () => API_FEATURES.boardSync === true && !!store.get('user'),
    uid: () => store.get('user')?.id ?? null,
    lang: () => root.lang || getLang(),
  });
}
