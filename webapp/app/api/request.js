// One request to the API: the token, one retry after a passing failure, one renewal after a 401, waits
// after a 429, and one error value for every failure.

import { answerError, ApiError, authFailed, networkError, rateLimitedError, retryDelay, sessionError } from './errors.js';

const MAX_429_WAIT = 20000;
const MAX_429_WAITS = 2;
const TRANSIENT = new Set([500, 502, 503, 504]);

/**
 * `sendOnce` puts one request on the wire; `reach` is told when the token cannot be had.
 * Answers perform(method, url, opt): the answer's body, or an ApiError.
 */
export function createRequests(deps) {
  const { sendOnce, tokens, store, sleep, online, retryWait, now, reach } = deps;

  function sessionLost() {
    store.emit('session-lost');
    return sessionError();
  }

  async function startToken(opt) {
    if (opt.auth === false) return null;
    let token;
    try {
      token = await tokens.accessToken();
    } catch (err) {
      if (tokens.isFatalTokenError(err)) throw sessionLost();
      reach.markUnreachable();
      throw networkError();
    }
    // The set was removed in another window while this one still shows a member.
    if (!token && store.get('user')) throw sessionLost();
    return token;
  }

  async function renewToken() {
    let renewed = null;
    try {
      renewed = await tokens.accessToken(true);
    } catch (err) {
      if (!tokens.isFatalTokenError(err)) {
        reach.markUnreachable();
        throw networkError();
      }
    }
    if (!renewed) {
      await Promise.resolve()
        .then(() => tokens.clear())
        .catch(() => {});
      throw sessionLost();
    }
    return renewed;
  }

  // Sends, retrying a passing failure of a GET once per call of perform.
  function sender(method, url, opt) {
    const mayRetry = method === 'GET' && opt.retry !== false;
    let retried = false;
    return async function send(token, transientRetry) {
      for (;;) {
        let res;
        try {
          res = await sendOnce(method, url, opt, token);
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
    };
  }

  async function perform(method, url, opt) {
    let token = await startToken(opt);
    const send = sender(method, url, opt);
    let res = await send(token, true);
    if (res.status === 401 && token && authFailed(res.body)) {
      token = await renewToken();
      res = await send(token, true);
    }
    let waits = 0;
    while (res.status === 429) {
      const wait = retryDelay(res.retryAfter, waits, now());
      if (method !== 'GET' || waits >= MAX_429_WAITS || wait > MAX_429_WAIT) {
        throw rateLimitedError(wait, url.pathname);
      }
      await sleep(wait, opt.signal);
      waits++;
      res = await send(token, false);
    }
    const failure = answerError(res.status, res.body, url.pathname);
    if (failure) throw failure;
    return res.body;
  }

  return perform;
}
