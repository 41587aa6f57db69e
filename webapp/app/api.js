// The one road to the service's REST API: bearer token and version header, a short GET cache, one
// request for identical GETs, device copies for use without a connection, one retry after a passing
// failure, one renewal after a 401, waits after a 429, reachability, the language fallback, and one
// error value for every failure.

import * as auth from './auth.js';
import { API_BASE, APP_HEADERS } from './config.js';
import * as platform from './platform.js';
import { store as pageStore } from './store.js';

const G = globalThis;

const DEFAULT_TTL = 30000;
const MAX_429_WAIT = 20000;
const MAX_429_WAITS = 2;
const TRANSIENT = new Set([500, 502, 503, 504]);
const UNREACHABLE = new Set([502, 503, 504]);
const TOKEN_CODES = new Set(['unauthorized', 'invalid_token', 'token_expired', 'http_401']);

const COPY_PREFIX = 'api:';
const COPY_INDEX = 'api:keys';
const COPY_OWNER = 'api:owner';

/** The pause before the one transient retry; a test may lower it. */
export const timing = { retryWait: 1500 };

/** Every failed API call. */
export class ApiError extends Error {
  constructor({ message, code, status = 0, details, endpoint } = {}) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.status = status;
    if (details !== undefined) this.details = details;
    if (endpoint !== undefined) this.endpoint = endpoint;
  }
}

const networkError = () => new ApiError({ message: 'network', code: 'network', status: 0 });
const sessionError = () => new ApiError({ message: 'session', code: 'session', status: 401 });

/** Milliseconds to wait after a 429: Retry-After as seconds or an HTTP date; else 2 s, then 4 s. */
export function retryDelay(retryAfter, attempt, now = Date.now()) {
  let seconds = NaN;
  if (retryAfter !== undefined && retryAfter !== null) {
    const v = String(retryAfter).trim();
    if (/^\d+$/.test(v)) seconds = Number(v);
    else if (v !== '') {
      const at = Date.parse(v);
      if (Number.isFinite(at)) seconds = Math.ceil((at - now) / 1000);
    }
  }
  if (!(seconds >= 1)) seconds = 2 ** (attempt + 1);
  return seconds * 1000;
}

/** Whether a 400 says that the API does not know the requested language. */
export function isLangRejected(err) {
  if (err?.status !== 400) return false;
  const issues = err.details?.issues;
  if (Array.isArray(issues)) {
    return issues.some((i) => Array.isArray(i?.path) && i.path.length === 1 && i.path[0] === 'lang');
  }
  return err.code === 'invalid_request';
}

/** Whether a 401 answer is about the token (and not, say, a wrong current password). */
export function authFailed(body) {
  const code = body?.code;
  return !(typeof code === 'string' && code !== '' && !TOKEN_CODES.has(code));
}

function isAbort(err, signal) {
  return err?.name === 'AbortError' || !!signal?.aborted;
}

function abortReason(signal) {
  if (signal?.reason !== undefined) return signal.reason;
  return typeof G.DOMException === 'function' ? new G.DOMException('aborted', 'AbortError') : Object.assign(new Error('aborted'), { name: 'AbortError' });
}

function defaultSleep(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const onAbort = () => {
      clearTimeout(id);
      reject(abortReason(signal));
    };
    const id = setTimeout(() => {
      signal?.removeEventListener?.('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener?.('abort', onAbort, { once: true });
  });
}

// Device copies are written when the page has nothing better to do: a long answer's copy costs the main
// thread a few milliseconds that the view drawing the same answer needs more.
function defaultWhenIdle() {
  if (typeof G.requestIdleCallback !== 'function') return Promise.resolve();
  return new Promise((resolve) => G.requestIdleCallback(() => resolve(), { timeout: 2000 }));
}

function requestLang(opt) {
  if (typeof opt.query?.lang === 'string') return opt.query.lang;
  const body = opt.body;
  if (body && typeof body === 'object' && typeof body.lang === 'string') return body.lang;
  return null;
}

// The same request with lang replaced wherever it stood as a string.
function withLang(opt, lang) {
  const next = { ...opt };
  if (typeof opt.query?.lang === 'string') next.query = { ...opt.query, lang };
  if (opt.body && typeof opt.body === 'object' && !Array.isArray(opt.body) && typeof opt.body.lang === 'string') {
    next.body = { ...opt.body, lang };
  }
  return next;
}

function copyOf(value) {
  if (Array.isArray(value)) return Object.assign([...value], { offline: true });
  if (value && typeof value === 'object') return { ...value, offline: true };
  return value;
}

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

  const baseOrigin = (() => {
    try {
      return new URL(apiBase).origin;
    } catch {
      return null; // no page origin (a test in Node): every call fails as a programming error
    }
  })();
  const cache = new Map();
  const inflight = new Map();
  // The text each answer was read from: a device copy keeps the text, which the store copies far faster than
  // the tree of objects parsed from it.
  const texts = new WeakMap();
  const rejectedLangs = new Set();
  let generation = 0; // changes with every emptying, so that an answer from before is not cached
  let unreachable = false;
  let copies = Promise.resolve(); // device-copy bookkeeping, one step at a time

  function markUnreachable() {
    if (unreachable) return;
    unreachable = true;
    store.set('reachable', false);
  }

  function markReachable() {
    if (!unreachable) return;
    unreachable = false;
    store.set('reachable', true);
    store.emit('api-back');
  }

  function clearCache() {
    cache.clear();
    inflight.clear();
    generation++;
  }

  function userId() {
    const id = store.get('user')?.id;
    return id === undefined || id === null ? null : String(id);
  }

  // ---- device copies: tagged with the member they belong to, listed so that they can be removed

  function queueCopies(step) {
    copies = copies.then(step).catch(() => {});
    return copies;
  }

  function writeCopy(key, value, owner) {
    const text = value && typeof value === 'object' ? texts.get(value) : undefined;
    queueCopies(async () => {
      await whenIdle();
      await kv.set(COPY_PREFIX + key, text === undefined ? { owner, value } : { owner, text });
      const keys = (await kv.get(COPY_INDEX)) ?? [];
      if (Array.isArray(keys) && !keys.includes(key)) await kv.set(COPY_INDEX, [...keys, key]);
      else if (!Array.isArray(keys)) await kv.set(COPY_INDEX, [key]);
    });
  }

  async function readCopy(key) {
    await copies;
    let entry;
    try {
      entry = await kv.get(COPY_PREFIX + key);
    } catch {
      return undefined;
    }
    if (!entry || typeof entry !== 'object' || !('value' in entry || typeof entry.text === 'string')) return undefined;
    // A member's copy serves only that member; guest answers are nobody's.
    if (key.startsWith('u:') && (entry.owner === null || entry.owner !== userId())) return undefined;
    if (!('text' in entry)) return copyOf(entry.value);
    try {
      return copyOf(JSON.parse(entry.text));
    } catch {
      return undefined;
    }
  }

  async function removeCopies() {
    const keys = await kv.get(COPY_INDEX);
    for (const key of Array.isArray(keys) ? keys : []) await kv.remove(COPY_PREFIX + key);
    await kv.remove(COPY_INDEX);
  }

  function clearOfflineCopies() {
    return queueCopies(removeCopies);
  }

  function memberSeen(id) {
    if (id === null) return;
    queueCopies(async () => {
      const owner = await kv.get(COPY_OWNER);
      if (owner === id) return;
      await removeCopies();
      await kv.set(COPY_OWNER, id);
    });
  }

  // ---- one request

  function buildUrl(path, query) {
    // Paths are joined to the base: only a path with exactly one leading "/" keeps the token at home.
    if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//') || path.startsWith('/\\')) {
      throw new TypeError(`API path must start with one "/": ${String(path).slice(0, 80)}`);
    }
    const url = new URL(apiBase + path);
    if (baseOrigin === null || url.origin !== baseOrigin) throw new TypeError('API path leaves the API');
    if (query && typeof query === 'object') {
      for (const [k, v] of Object.entries(query)) {
        if (v === undefined || v === null || v === '') continue;
        url.searchParams.append(k, String(v));
      }
    }
    return url;
  }

  async function sendOnce(method, url, opt, token) {
    const h = { Accept: 'application/json', ...headers };
    if (token) h.Authorization = 'Bearer ' + token;
    const init = { method, headers: h };
    if (opt.body !== undefined) {
      h['Content-Type'] = 'application/json';
      init.body = JSON.stringify(opt.body);
    }
    if (opt.signal) init.signal = opt.signal;
    let res;
    let text;
    try {
      res = await fetchFn(url.href, init);
      text = await res.text();
    } catch (err) {
      if (isAbort(err, opt.signal)) throw err;
      markUnreachable();
      throw networkError();
    }
    if (UNREACHABLE.has(res.status)) markUnreachable();
    else if (res.status < 500) markReachable();
    let body = null;
    try {
      body = text === '' ? null : JSON.parse(text);
    } catch {
      body = null;
    }
    if (body && typeof body === 'object') texts.set(body, text);
    return { status: res.status, retryAfter: res.headers?.get?.('Retry-After') ?? null, body };
  }

  async function perform(method, url, opt) {
    let token = null;
    if (opt.auth !== false) {
      try {
        token = await tokens.accessToken();
      } catch (err) {
        if (tokens.isFatalTokenError(err)) {
          store.emit('session-lost');
          throw sessionError();
        }
        markUnreachable();
        throw networkError();
      }
      // The set was removed in another window while this one still shows a member.
      if (!token && store.get('user')) {
        store.emit('session-lost');
        throw sessionError();
      }
    }

    const mayRetry = method === 'GET' && opt.retry !== false;
    let retried = false;
    async function send(tok, transientRetry) {
      for (;;) {
        let res;
        try {
          res = await sendOnce(method, url, opt, tok);
        } catch (err) {
          if (err instanceof ApiError && transientRetry && mayRetry && !retried && online()) {
            retried = true;
            await sleep(retryWait(), opt.signal);
            continue;
          }
          throw err;
        }
        if (TRANSIENT.has(res.status) && transientRetry && mayRetry && !retried) {
          retried = true;
          await sleep(retryWait(), opt.signal);
          continue;
        }
        return res;
      }
    }

    let res = await send(token, true);

    if (res.status === 401 && token && authFailed(res.body)) {
      let renewed = null;
      try {
        renewed = await tokens.accessToken(true);
      } catch (err) {
        if (!tokens.isFatalTokenError(err)) {
          markUnreachable();
          throw networkError();
        }
      }
      if (!renewed) {
        await Promise.resolve()
          .then(() => tokens.clear())
          .catch(() => {});
        store.emit('session-lost');
        throw sessionError();
      }
      token = renewed;
      res = await send(token, true);
    }

    let waits = 0;
    while (res.status === 429) {
      const wait = retryDelay(res.retryAfter, waits, now());
      if (method !== 'GET' || waits >= MAX_429_WAITS || wait > MAX_429_WAIT) {
        throw new ApiError({
          message: 'rate_limited',
          code: 'rate_limited',
          status: 429,
          details: { retryAfter: Math.ceil(wait / 1000) },
          endpoint: url.pathname,
        });
      }
      await sleep(wait, opt.signal);
      waits++;
      res = await send(token, false);
    }

    const body = res.body;
    if (res.status < 200 || res.status > 299 || (body && typeof body === 'object' && body.success === false)) {
      const message = typeof body?.message === 'string' && body.message !== '' ? body.message : `HTTP ${res.status}`;
      const code =
        typeof body?.code === 'string' && body.code !== '' ? body.code : res.status ? `http_${res.status}` : 'unknown';
      throw new ApiError({ message, code, status: res.status, details: body?.details, endpoint: url.pathname });
    }
    return body;
  }

  async function one(method, path, opt) {
    const url = buildUrl(path, opt.query);
    if (method !== 'GET') {
      const body = await perform(method, url, opt);
      clearCache();
      return body;
    }
    const key = (opt.auth === false ? 'g:' : 'u:') + url.pathname + url.search;
    if (!opt.fresh) {
      const hit = cache.get(key);
      if (hit && now() - hit.at < hit.ttl) return hit.value;
    }
    if (inflight.has(key)) return inflight.get(key);
    const ttl = typeof opt.ttl === 'number' && opt.ttl >= 0 ? opt.ttl : DEFAULT_TTL;
    const gen = generation;
    const owner = userId();
    const running = (async () => {
      try {
        const value = await perform(method, url, opt);
        if (ttl > 0 && gen === generation) cache.set(key, { at: now(), ttl, value });
        if (opt.offline) writeCopy(key, value, owner);
        return value;
      } catch (err) {
        if (opt.offline && err instanceof ApiError && (err.code === 'network' || UNREACHABLE.has(err.status))) {
          const copy = await readCopy(key);
          if (copy !== undefined) return copy;
        }
        throw err;
      } finally {
        if (inflight.get(key) === running) inflight.delete(key);
      }
    })();
    inflight.set(key, running);
    return running;
  }

  async function api(method, path, opt = {}) {
    const m = String(method).toUpperCase();
    const o = opt ?? {};
    const lang = requestLang(o);
    if (lang !== null && lang !== 'en' && rejectedLangs.has(lang)) return one(m, path, withLang(o, 'en'));
    try {
      return await one(m, path, o);
    } catch (err) {
      if (lang === null || lang === 'en' || !isLangRejected(err)) throw err;
      const value = await one(m, path, withLang(o, 'en'));
      rejectedLangs.add(lang);
      return value;
    }
  }

  async function ping() {
    try {
      const res = await fetchFn(apiBase + '/health', { headers: { ...headers }, cache: 'no-store' });
      if (res.status < 500) {
        markReachable();
        return true;
      }
      return false;
    } catch {
      return false;
    }
  }

  // Nothing of a previous member may be shown: the cache empties when the member changes, the device
  // copies when another member signs in or the session is lost.
  let firstUser = true;
  let lastUser = null;
  store.on('user', (user) => {
    const id = user?.id === undefined || user?.id === null ? null : String(user.id);
    if (firstUser || id !== lastUser) clearCache();
    firstUser = false;
    lastUser = id;
    memberSeen(id);
  });
  store.on('game-event', () => clearCache());
  store.on('session-lost', () => {
    clearOfflineCopies();
  });

  return {
    api,
    get: (path, query, opt = {}) => api('GET', path, { ...opt, query }),
    post: (path, body, opt = {}) => api('POST', path, { ...opt, body: body ?? {} }),
    del: (path, opt = {}) => api('DELETE', path, opt),
    clearCache,
    clearOfflineCopies,
    ping,
    isReachable: () => !unreachable,
  };
}

const client = createApi();

export const api = client.api;
export const get = client.get;
export const post = client.post;
export const del = client.del;
export const clearCache = client.clearCache;
export const clearOfflineCopies = client.clearOfflineCopies;
export const ping = client.ping;
