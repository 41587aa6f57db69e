// The one road to the service's REST API: bearer token and version header, a short GET cache, one
// request for identical GETs, device copies for use without a connection, one retry after a passing
// failure, one renewal after a 401, waits after a 429, reachability, the language fallback, and one
// error value for every failure.
//
// Each concern lives in its own module under api/; this module composes them into one client, so that
// every importer keeps one path.

import { createGetCache } from './api/cache.js';
import { createCopies } from './api/copies.js';
import { withLangFallback } from './api/lang.js';
import { createReach } from './api/reach.js';
import { createRequests } from './api/request.js';
import { createTransport } from './api/transport.js';
import { defaultSleep, defaultWhenIdle, timing } from './api/waits.js';
import * as auth from './auth.js';
import { API_BASE, APP_HEADERS } from './config.js';
import * as platform from './platform.js';
import { store as pageStore } from './store.js';

export { ApiError, authFailed, isLangRejected, retryDelay } from './api/errors.js';
export { timing };

const G = globalThis;

/**
 * One API client over its surroundings. The page uses the instance below; tests build their own with a
 * fake fetch, clock, sign-in client and device store.
 */
export function createApi(deps = {}) {
  const {
    fetch: fetchFn = (...a) => G.fetch(...a),
    auth: tokens = auth,
    store = pageStore,
    kv = platform.kv,
    now = () => Date.now(),
    sleep = defaultSleep,
    online = () => G.navigator?.onLine !== false,
    apiBase = API_BASE,
    headers = APP_HEADERS,
    retryWait = () => timing.retryWait,
    whenIdle = defaultWhenIdle,
  } = deps;

  const userId = () => {
    const id = store.get('user')?.id;
    return id === undefined || id === null ? null : String(id);
  };
  const texts = new WeakMap(); // the text each answer was read from, for its device copy
  const reach = createReach(store);
  const copies = createCopies({ kv, whenIdle, texts, userId });
  const { buildUrl, sendOnce } = createTransport({ fetchFn, apiBase, headers, reach, texts });
  const perform = createRequests({ sendOnce, tokens, store, sleep, online, retryWait, now, reach });
  const { one, prefetch, clearCache } = createGetCache({ perform, buildUrl, now, copies, userId });
  const request = withLangFallback(one);

  const api = (method, path, opt = {}) => request(String(method).toUpperCase(), path, opt ?? {});

  async function ping() {
    try {
      const res = await fetchFn(apiBase + '/health', { headers: { ...headers }, cache: 'no-store' });
      if (res.status < 500) {
        reach.markReachable();
        return true;
      }
      return false;
    } catch {
      return false;
    }
  }

  // Nothing of a previous member may be shown: the cache empties when the member changes, the device
  // copies when another member signs in or the session is lost. What was asked before the first announcement
  // was asked with the kept sign-in, whose member it announces, and stays: the first view's requests start
  // before it. (The page starts as a guest, so a guest is never announced first.)
  let firstUser = true;
  let lastUser = null;
  store.on('user', (user) => {
    const id = user?.id === undefined || user?.id === null ? null : String(user.id);
    if (!firstUser && id !== lastUser) clearCache();
    firstUser = false;
    lastUser = id;
    copies.memberSeen(id);
  });
  store.on('game-event', () => clearCache());
  store.on('session-lost', () => {
    copies.clearOfflineCopies();
  });

  return {
    api,
    get: (path, query, opt = {}) => api('GET', path, { ...opt, query }),
    post: (path, body, opt = {}) => api('POST', path, { ...opt, body: body ?? {} }),
    del: (path, opt = {}) => api('DELETE', path, opt),
    // Asks for a GET that a view is about to make; that view's identical GET takes the answer, once.
    prefetch: (path, query, opt = {}) => prefetch(path, { ...opt, query }),
    clearCache,
    clearOfflineCopies: copies.clearOfflineCopies,
    ping,
    isReachable: reach.isReachable,
  };
}

const client = createApi();

export const api = client.api;
export const get = client.get;
export const post = client.post;
export const del = client.del;
export const prefetch = client.prefetch;
export const clearCache = client.clearCache;
export const clearOfflineCopies = client.clearOfflineCopies;
export const ping = client.ping;
