// The wire: the path kept on the API's origin, the bearer token and version header, and the answer read
// once into a body and its text. Every failure to get an answer is one network error.

import { networkError, UNREACHABLE } from './errors.js';
import { isAbort } from './waits.js';

function originOf(apiBase) {
  try {
    return new URL(apiBase).origin;
  } catch {
    return null; // no page origin (a test in Node): every call fails as a programming error
  }
}

/**
 * `texts` receives the text each answer was read from; `reach` is told whether the service answers.
 * Answers {buildUrl(path, query), sendOnce(method, url, opt, token)}.
 */
export function createTransport({ fetchFn, apiBase, headers, reach, texts }) {
  const baseOrigin = originOf(apiBase);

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
      reach.markUnreachable();
      throw networkError();
    }
    if (UNREACHABLE.has(res.status)) reach.markUnreachable();
    else if (res.status < 500) reach.markReachable();
    let body = null;
    try {
      body = text === '' ? null : JSON.parse(text);
    } catch {
      body = null;
    }
    if (body && typeof body === 'object') texts.set(body, text);
    return { status: res.status, retryAfter: res.headers?.get?.('Retry-After') ?? null, body };
  }

  return { buildUrl, sendOnce };
}
