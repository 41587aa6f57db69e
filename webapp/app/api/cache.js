// GET answers kept a short while and one request for identical GETs; anything else empties the cache. An
// answer from before an emptying is not kept. A GET asked ahead (`prefetch`) is taken by the next identical GET,
// once, even one whose answer is otherwise never kept.

import { ApiError, UNREACHABLE } from './errors.js';

const DEFAULT_TTL = 30000;
// How long an answer asked ahead waits for the GET it was asked for; a view that comes later asks afresh.
const EARLY_TTL = 10000;

/** `perform(method, url, opt)` sends; `buildUrl(path, query)` checks and joins the path. */
export function createGetCache({ perform, buildUrl, now, copies, userId }) {
  const cache = new Map();
  const inflight = new Map();
  const early = new Map(); // key -> { at, running }: asked ahead, not yet taken
  let generation = 0; // changes with every emptying

  function clearCache() {
    cache.clear();
    inflight.clear();
    early.clear();
    generation++;
  }

  const keyOf = (url, opt) => (opt.auth === false ? 'g:' : 'u:') + url.pathname + url.search;

  /** Asks for a GET now, for a view that will ask for the same soon; a failure is left to that view's own ask. */
  function prefetch(path, opt = {}) {
    const url = buildUrl(path, opt.query);
    const key = keyOf(url, opt);
    if (early.has(key) || inflight.has(key)) return;
    const running = fetchGet(key, url, opt, false);
    early.set(key, { at: now(), running, offline: opt.offline === true });
    running.catch(() => {
      if (early.get(key)?.running === running) early.delete(key);
    });
  }

  function takeEarly(key) {
    const entry = early.get(key);
    if (!entry) return undefined;
    early.delete(key);
    if (now() - entry.at >= EARLY_TTL) return undefined;
    if (entry.offline) {
      const owner = userId();
      entry.running.then((value) => copies.writeCopy(key, value, owner), () => {});
    }
    return entry.running;
  }

  // `copyNow`: the device copy is written with the answer; an answer asked ahead, before the member may be
  // known, is copied for the member shown when a view takes it.
  function fetchGet(key, url, opt, copyNow = true) {
    const ttl = typeof opt.ttl === 'number' && opt.ttl >= 0 ? opt.ttl : DEFAULT_TTL;
    const gen = generation;
    const owner = userId();
    const running = (async () => {
      try {
        const value = await perform('GET', url, opt);
        if (ttl > 0 && gen === generation) cache.set(key, { at: now(), ttl, value });
        if (opt.offline && copyNow) copies.writeCopy(key, value, owner);
        return value;
      } catch (err) {
        if (opt.offline && err instanceof ApiError && (err.code === 'network' || UNREACHABLE.has(err.status))) {
          const copy = await copies.readCopy(key);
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

  async function one(method, path, opt) {
    const url = buildUrl(path, opt.query);
    if (method !== 'GET') {
      const body = await perform(method, url, opt);
      clearCache();
      return body;
    }
    const key = keyOf(url, opt);
    if (!opt.fresh) {
      const ahead = takeEarly(key);
      if (ahead) return ahead;
      const hit = cache.get(key);
      if (hit && now() - hit.at < hit.ttl) return hit.value;
    }
    if (inflight.has(key)) return inflight.get(key);
    return fetchGet(key, url, opt);
  }

  return { one, prefetch, clearCache };
}
