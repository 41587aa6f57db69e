// GET answers kept a short while and one request for identical GETs; anything else empties the cache. An
// answer from before an emptying is not kept.

import { ApiError, UNREACHABLE } from './errors.js';

const DEFAULT_TTL = 30000;

/** `perform(method, url, opt)` sends; `buildUrl(path, query)` checks and joins the path. */
export function createGetCache({ perform, buildUrl, now, copies, userId }) {
  const cache = new Map();
  const inflight = new Map();
  let generation = 0; // changes with every emptying

  function clearCache() {
    cache.clear();
    inflight.clear();
    generation++;
  }

  function fetchGet(key, url, opt) {
    const ttl = typeof opt.ttl === 'number' && opt.ttl >= 0 ? opt.ttl : DEFAULT_TTL;
    const gen = generation;
    const owner = userId();
    const running = (async () => {
      try {
        const value = await perform('GET', url, opt);
        if (ttl > 0 && gen === generation) cache.set(key, { at: now(), ttl, value });
        if (opt.offline) copies.writeCopy(key, value, owner);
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
    const key = (opt.auth === false ? 'g:' : 'u:') + url.pathname + url.search;
    if (!opt.fresh) {
      const hit = cache.get(key);
      if (hit && now() - hit.at < hit.ttl) return hit.value;
    }
    if (inflight.has(key)) return inflight.get(key);
    return fetchGet(key, url, opt);
  }

  return { one, clearCache };
}
