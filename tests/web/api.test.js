import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { ApiError, authFailed, createApi, isLangRejected, retryDelay } from '../../webapp/app/api.js';
import { createStore } from '../../webapp/app/store.js';
import { eachRow } from './fixtures/rows.mjs';

const API = 'https://app.test';

function json(status, body, headers = {}) {
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json', ...headers },
  });
}

const ok = (body = { success: true }) => json(200, body);
const down = () => {
  throw new TypeError('Failed to fetch');
};

/**
 * A page's API client over fakes. answers: a list of responses (or functions of the request, or thrown
 * errors) used one per request in order; the last one repeats.
 */
function client({ answers = [ok()], token = 'tok-1', renewed = 'tok-2', user = null, online = true, kv = new Map(), accessToken, whenIdle } = {}) {
  const w = { requests: [], sleeps: [], events: [], clears: 0, forced: 0, clock: { t: 1_700_000_000_000 }, kv };
  const store = createStore({ user: null });
  for (const ev of ['reachable', 'api-back', 'session-lost']) store.on(ev, (v) => w.events.push(ev === 'reachable' ? `reachable ${v}` : ev));
  const auth = {
    accessToken:
      accessToken ??
      (async (force = false) => {
        if (force) {
          w.forced++;
          if (typeof renewed === 'function') return renewed();
          return renewed;
        }
        return token;
      }),
    isFatalTokenError: (e) => ['invalid_grant', 'invalid_client', 'unauthorized_client'].includes(e?.code),
    clear: async () => {
      w.clears++;
    },
  };
  let i = 0;
  w.api = createApi({
    fetch: async (url, init = {}) => {
      const req = { url, method: init.method, headers: init.headers ?? {}, body: init.body, signal: init.signal, cache: init.cache };
      w.requests.push(req);
      const a = answers[Math.min(i++, answers.length - 1)];
      return typeof a === 'function' ? a(req) : a.clone();
    },
    auth,
    store,
    kv: {
      get: async (k) => structuredClone(kv.get(k)),
      set: async (k, v) => void kv.set(k, structuredClone(v)),
      remove: async (k) => void kv.delete(k),
    },
    now: () => w.clock.t,
    sleep: async (ms, signal) => {
      w.sleeps.push(ms);
      if (signal?.aborted) throw signal.reason;
    },
    online: () => online,
    apiBase: API,
    headers: { 'X-VN-App-Version': 'linux-0.8.4-dev' },
    retryWait: () => 1500,
    ...(whenIdle ? { whenIdle } : {}),
  });
  w.store = store;
  if (user) store.set('user', user);
  w.settle = () => new Promise((r) => setTimeout(r, 0));
  return w;
}

async function outcome(promise) {
  try {
    return { value: await promise };
  } catch (error) {
    return { error };
  }
}

describe('requests', () => {
  test('headers, query and the guest road', async () => {
    const w = client();
    await w.api.get('/api/games/mine', { lang: 'de', page: 2, a: undefined, b: null, c: '', d: 0, e: false });
    await w.api.post('/api/games/7/move', { zug: '12340' });
    await w.api.post('/api/x');
    await w.api.get('/api/site/season', null, { auth: false });
    const [get, post, empty, guest] = w.requests;
    assert.equal(get.url, API + '/api/games/mine?lang=de&page=2&d=0&e=false');
    assert.equal(get.method, 'GET');
    assert.deepEqual(get.headers, { Accept: 'application/json', 'X-VN-App-Version': 'linux-0.8.4-dev', Authorization: 'Bearer tok-1' });
    assert.equal(get.body, undefined);
    assert.equal(post.headers['Content-Type'], 'application/json');
    assert.equal(post.body, '{"zug":"12340"}');
    assert.equal(empty.body, '{}', 'post without a body sends an empty object');
    assert.equal(guest.headers.Authorization, undefined);
    await w.api.del('/api/push/subscriptions', { query: { endpoint: 'https://p/x' } });
    assert.equal(w.requests.at(-1).method, 'DELETE');
    assert.equal(w.requests.at(-1).url, API + '/api/push/subscriptions?endpoint=https%3A%2F%2Fp%2Fx');
    await w.api.api('PATCH', '/api/me/account', { body: { lang: 'de' } });
    assert.equal(w.requests.at(-1).method, 'PATCH');
  });

  test('paths must start with exactly one "/": the token never leaves the API host', async () => {
    const w = client();
    await eachRow(['//evil.example/api', 'api/games', 'https://evil.example/api', '/\\evil.example/api', '', null], async (path) => {
      const r = await outcome(w.api.get(path));
      assert.ok(r.error instanceof TypeError, String(path));
    });
    await w.api.get('/@evil.example/x');
    await w.api.get('/..//evil.example/x');
    assert.deepEqual(
      w.requests.map((r) => new URL(r.url).host),
      ['app.test', 'app.test'],
    );
  });

  test('errors: envelope, status code, endpoint without query; empty and non-JSON bodies', async () => {
    const rows = [
      [json(422, { success: false, code: 'invalid_move', message: 'Illegaler Zug', details: { issues: [{ path: ['zug'], message: 'x' }] } }), { code: 'invalid_move', message: 'Illegaler Zug', status: 422, details: { issues: [{ path: ['zug'], message: 'x' }] } }],
      [json(200, { success: false, code: 'game_over', message: 'Vorbei' }), { code: 'game_over', status: 200 }],
      [json(200, { success: false }), { code: 'http_200', message: 'HTTP 200' }],
      [new Response('<html>gateway</html>', { status: 404 }), { code: 'http_404', message: 'HTTP 404', details: undefined }],
    ];
    await eachRow(rows, async ([answer, want]) => {
      const w = client({ answers: [answer] });
      const { error } = await outcome(w.api.get('/api/games/9', { lang: 'de' }));
      assert.ok(error instanceof ApiError);
      assert.equal(error.name, 'ApiError');
      assert.equal(error.endpoint, '/api/games/9');
      eachRow(Object.entries(want), ([k, v]) => {
        assert.deepEqual(error[k], v, k);
      });
    });
    const empty = client({ answers: [new Response(null, { status: 204 })] });
    assert.equal(await empty.api.del('/api/x'), null);
    const text = client({ answers: [new Response('plain', { status: 200 })] });
    assert.equal(await text.api.get('/api/x'), null);
  });

  test('an abort of the caller passes unchanged and changes nothing', async () => {
    const ctrl = new AbortController();
    ctrl.abort();
    const w = client({ answers: [() => Promise.reject(ctrl.signal.reason)] });
    const { error } = await outcome(w.api.get('/api/x', null, { signal: ctrl.signal }));
    assert.equal(error, ctrl.signal.reason);
    assert.equal(error.name, 'AbortError');
    assert.equal(w.requests.length, 1, 'no retry');
    assert.deepEqual(w.events, [], 'reachability unchanged');
    assert.equal(w.requests[0].signal, ctrl.signal);

    // Aborted while waiting for the retry.
    const late = new AbortController();
    const v = client({ answers: [() => (late.abort(), json(503, {}))] });
    const r = await outcome(v.api.get('/api/x', null, { signal: late.signal }));
    assert.equal(r.error.name, 'AbortError');
    assert.equal(v.requests.length, 1);
  });
});

describe('transient failures: one retry of a GET', () => {
  const rows = [
    // name, method, answers, opt, online → requests, outcome (value or error code), sleeps
    ['GET 500 then 200', 'GET', [json(500, {}), ok({ n: 1 })], {}, true, 2, { n: 1 }, [1500]],
    ['GET 502 then 200', 'GET', [json(502, {}), ok({ n: 1 })], {}, true, 2, { n: 1 }, [1500]],
    ['GET 503 then 200', 'GET', [json(503, {}), ok({ n: 1 })], {}, true, 2, { n: 1 }, [1500]],
    ['GET 504 then 200', 'GET', [json(504, {}), ok({ n: 1 })], {}, true, 2, { n: 1 }, [1500]],
    ['GET network then 200', 'GET', [down, ok({ n: 1 })], {}, true, 2, { n: 1 }, [1500]],
    ['GET 503 twice', 'GET', [json(503, { success: false, code: 'maintenance', message: 'Wartung' })], {}, true, 2, 'maintenance', [1500]],
    ['GET network offline', 'GET', [down, ok()], {}, false, 1, 'network', []],
    ['GET 500 with retry false', 'GET', [json(500, {}), ok()], { retry: false }, true, 1, 'http_500', []],
    ['GET network with retry false', 'GET', [down, ok()], { retry: false }, true, 1, 'network', []],
    ['GET 501 is no passing failure', 'GET', [json(501, {}), ok()], {}, true, 1, 'http_501', []],
    ['POST 503', 'POST', [json(503, {}), ok()], {}, true, 1, 'http_503', []],
    ['POST 503 with a code', 'POST', [json(503, { success: false, code: 'maintenance' }), ok()], {}, true, 1, 'maintenance', []],
    ['DELETE network', 'DELETE', [down, ok()], {}, true, 1, 'network', []],
    ['PATCH 502', 'PATCH', [json(502, {}), ok()], {}, true, 1, 'http_502', []],
  ];
  for (const [name, method, answers, opt, online, count, want, sleeps] of rows) {
    test(name, async () => {
      const w = client({ answers, online });
      const r = await outcome(w.api.api(method, '/api/x', opt));
      assert.equal(w.requests.length, count, 'requests');
      if (typeof want === 'string') {
        assert.ok(r.error instanceof ApiError, 'an ApiError');
        assert.equal(r.error.code, want);
        if (want === 'network') assert.deepEqual([r.error.status, r.error.message], [0, 'network']);
      } else {
        assert.deepEqual(r.value, want);
      }
      assert.deepEqual(w.sleeps, sleeps, 'pauses');
    });
  }

  test('reachability: 502 marks unreachable, the answer after it marks reachable and emits api-back once', async () => {
    const w = client({ answers: [json(502, {}), ok(), ok(), json(500, {}), json(500, {}), down, down, ok()] });
    await w.api.get('/api/a');
    assert.deepEqual(w.events, ['reachable false', 'reachable true', 'api-back']);
    await w.api.get('/api/b');
    await outcome(w.api.get('/api/c'));
    assert.deepEqual(w.events, ['reachable false', 'reachable true', 'api-back'], 'a 500 changes nothing');
    await outcome(w.api.get('/api/d', null, { retry: false }));
    await outcome(w.api.post('/api/e'));
    await w.api.get('/api/f');
    assert.deepEqual(w.events, ['reachable false', 'reachable true', 'api-back', 'reachable false', 'reachable true', 'api-back']);
  });
});

describe('401', () => {
  test('one forced renewal and one resend when the 401 is about the token', async () => {
    const rows = [
      ['invalid_token then 200', [json(401, { success: false, code: 'invalid_token' }), ok({ n: 2 })], { value: { n: 2 } }, 1, 2],
      ['no body then 200', [new Response('', { status: 401 }), ok({ n: 2 })], { value: { n: 2 } }, 1, 2],
      ['token_expired twice: one renewal only', [json(401, { success: false, code: 'token_expired' })], { code: 'token_expired' }, 1, 2],
      ['wrong_password: the answer stands', [json(401, { success: false, code: 'wrong_password' }), ok()], { code: 'wrong_password' }, 0, 1],
      ['500, 401, 200: one retry, then the resend', [json(500, {}), json(401, {}), ok({ n: 3 })], { value: { n: 3 } }, 1, 3],
      ['500, 401, 503: the retry is used up', [json(500, {}), json(401, {}), json(503, {}), ok()], { code: 'http_503' }, 1, 3],
    ];
    await eachRow(rows, async ([name, answers, want, forced, count]) => {
      const w = client({ answers });
      const r = await outcome(w.api.get('/api/me/account'));
      if (want.value) assert.deepEqual(r.value, want.value, name);
      else assert.equal(r.error?.code, want.code, name);
      assert.equal(w.forced, forced, `${name}: forced renewals`);
      assert.equal(w.requests.length, count, `${name}: requests`);
      assert.equal(w.clears, 0, `${name}: tokens kept`);
      if (forced && want.value) assert.equal(w.requests.at(-1).headers.Authorization, 'Bearer tok-2', name);
    });
  });

  test('renewal refused, impossible for now, or without a token', async () => {
    const fatal = Object.assign(new Error('x'), { code: 'invalid_grant' });
    const passing = Object.assign(new Error('x'), { code: 'token_error', status: 502 });
    const rows = [
      ['fatal', () => Promise.reject(fatal), 'session', 1, ['session-lost']],
      ['no token', () => null, 'session', 1, ['session-lost']],
      ['passing', () => Promise.reject(passing), 'network', 0, ['reachable false']],
    ];
    await eachRow(rows, async ([name, renewed, code, clears, events]) => {
      const w = client({ answers: [json(401, { success: false, code: 'unauthorized' })], renewed });
      const { error } = await outcome(w.api.post('/api/x', {}));
      assert.equal(error.code, code, name);
      assert.equal(error.status, code === 'session' ? 401 : 0, name);
      assert.equal(w.clears, clears, name);
      assert.deepEqual(w.events, events, name);
      assert.equal(w.requests.length, 1, name);
    });
  });

  test('a guest request answered 401 is not renewed', async () => {
    const w = client({ answers: [json(401, { success: false, code: 'unauthorized' })] });
    const { error } = await outcome(w.api.get('/api/x', null, { auth: false }));
    assert.equal(error.code, 'unauthorized');
    assert.equal(w.forced, 0);
  });

  test('authFailed', () => {
    const rows = [
      [null, true],
      [{}, true],
      [{ code: '' }, true],
      [{ code: 'unauthorized' }, true],
      [{ code: 'invalid_token' }, true],
      [{ code: 'token_expired' }, true],
      [{ code: 'http_401' }, true],
      [{ code: 42 }, true],
      [{ code: 'wrong_password' }, false],
      [{ code: 'account_locked' }, false],
    ];
    eachRow(rows, ([body, want]) => {
      assert.equal(authFailed(body), want, JSON.stringify(body));
    });
  });
});

describe('the token before the request', () => {
  test('a passing failure, a fatal one, and a token gone in another window', async () => {
    const rows = [
      ['passing', async () => Promise.reject(Object.assign(new Error(), { code: 'network' })), null, 'network', ['reachable false'], 0],
      ['fatal', async () => Promise.reject(Object.assign(new Error(), { code: 'invalid_grant' })), null, 'session', ['session-lost'], 0],
      ['gone while a member is shown', async () => null, { id: 7 }, 'session', ['session-lost'], 0],
      ['a guest', async () => null, null, null, [], 1],
    ];
    await eachRow(rows, async ([name, accessToken, user, code, events, requests]) => {
      const w = client({ accessToken, user });
      const r = await outcome(w.api.get('/api/x'));
      assert.equal(r.error?.code ?? null, code, name);
      assert.deepEqual(w.events, events, name);
      assert.equal(w.requests.length, requests, name);
      if (requests) assert.equal(w.requests[0].headers.Authorization, undefined, 'a guest asks without a token');
    });
  });
});

describe('429', () => {
  const limited = (after) => json(429, { success: false, code: 'rate_limited' }, after === undefined ? {} : { 'Retry-After': after });
  test('waits follow Retry-After, at most twice and at most 20 s each; only GET waits', async () => {
    const at = (s) => new Date(1_700_000_000_000 + s * 1000).toUTCString();
    const rows = [
      // name, method, answers → waits, outcome (value, or retryAfter of the error), requests
      ['Retry-After 1, then 200', 'GET', [limited('1'), ok({ n: 1 })], [1000], { n: 1 }, 2],
      ['Retry-After 1 three times', 'GET', [limited('1')], [1000, 1000], 1, 3],
      ['Retry-After 30', 'GET', [limited('30'), ok()], [], 30, 1],
      ['Retry-After 20 is still waited', 'GET', [limited('20'), ok({ n: 1 })], [20000], { n: 1 }, 2],
      ['an HTTP date 5 s ahead', 'GET', [limited(at(5)), ok({ n: 1 })], [5000], { n: 1 }, 2],
      ['an HTTP date a minute ahead', 'GET', [limited(at(60)), ok()], [], 60, 1],
      ['no header', 'GET', [limited()], [2000, 4000], 8, 3],
      ['an unreadable header', 'GET', [limited('soon'), ok({ n: 1 })], [2000], { n: 1 }, 2],
      ['POST waits never', 'POST', [limited('1'), ok()], [], 1, 1],
      ['the resend is not retried on 503', 'GET', [limited('1'), json(503, {}), ok()], [1000], 'http_503', 2],
    ];
    await eachRow(rows, async ([name, method, answers, waits, want, count]) => {
      const w = client({ answers });
      const r = await outcome(w.api.api(method, '/api/games/mine'));
      assert.deepEqual(w.sleeps, waits, `${name}: waits`);
      assert.equal(w.requests.length, count, `${name}: requests`);
      if (typeof want === 'number') {
        assert.equal(r.error?.code, 'rate_limited', name);
        assert.equal(r.error.status, 429);
        assert.deepEqual(r.error.details, { retryAfter: want }, name);
      } else if (typeof want === 'string') {
        assert.equal(r.error?.code, want, name);
      } else {
        assert.deepEqual(r.value, want, name);
      }
    });
  });

  test('retryDelay', () => {
    const now = Date.UTC(2025, 0, 1, 12, 0, 0);
    const rows = [
      ['1', 0, 1000],
      ['30', 1, 30000],
      ['0', 0, 2000],
      ['0', 1, 4000],
      [' 7 ', 0, 7000],
      ['1.5', 0, 2000],
      [undefined, 0, 2000],
      [null, 1, 4000],
      ['', 2, 8000],
      ['Wed, 01 Jan 2025 12:00:03 GMT', 0, 3000],
      ['Wed, 01 Jan 2025 12:00:02 GMT', 0, 2000],
      ['Wed, 01 Jan 2025 11:59:00 GMT', 0, 2000],
      ['Wed, 01 Jan 2025 12:00:00 GMT', 1, 4000],
    ];
    eachRow(rows, ([after, attempt, ms]) => {
      assert.equal(retryDelay(after, attempt, now), ms, `${after} ${attempt}`);
    });
    assert.equal(retryDelay('Wed, 01 Jan 2025 12:00:01 GMT', 0, now - 500), 2000, 'rounded up: 1.5 s → 2 s');
  });
});

describe('GET cache', () => {
  test('identical GETs share one request; a cached answer is the same object until its ttl', async () => {
    let release;
    const gate = new Promise((r) => {
      release = r;
    });
    const w = client({ answers: [async () => (await gate, ok({ n: 1 })), ok({ n: 2 }), ok({ n: 3 })] });
    const both = Promise.all([w.api.get('/api/x', { a: 1 }), w.api.get('/api/x', { a: 1 })]);
    release();
    const [x, y] = await both;
    assert.equal(x, y);
    assert.equal(w.requests.length, 1);
    w.clock.t += 29_999;
    assert.equal(await w.api.get('/api/x', { a: 1 }), x);
    w.clock.t += 1;
    assert.deepEqual(await w.api.get('/api/x', { a: 1 }), { n: 2 });
    assert.equal(w.requests.length, 2);
  });

  test('ttl, fresh, and the guest and member keys', async () => {
    const w = client({ answers: [ok({ n: 1 }), ok({ n: 2 }), ok({ n: 3 }), ok({ n: 4 }), ok({ n: 5 }), ok({ n: 6 })] });
    await w.api.get('/api/a', null, { ttl: 0 });
    await w.api.get('/api/a', null, { ttl: 0 });
    assert.equal(w.requests.length, 2, 'ttl 0 stores nothing');
    const long = await w.api.get('/api/b', null, { ttl: 3_600_000 });
    w.clock.t += 3_000_000;
    assert.equal(await w.api.get('/api/b'), long, 'the entry keeps its own lifetime');
    assert.deepEqual(await w.api.get('/api/b', null, { fresh: true }), { n: 4 });
    assert.deepEqual(await w.api.get('/api/b', null, { auth: false }), { n: 5 }, 'a guest GET is cached apart');
    assert.deepEqual(await w.api.get('/api/b', null, { auth: false }), { n: 5 });
    assert.deepEqual(await w.api.get('/api/b'), { n: 4 });
  });

  test('emptied by a successful change, a game event and another member', async () => {
    const w = client({ answers: [ok({ n: 1 })] });
    const count = async (what) => {
      const before = w.requests.length;
      await w.api.get('/api/games/mine');
      return `${what} ${w.requests.length - before}`;
    };
    const seen = [await count('first')];
    seen.push(await count('cached'));
    await w.api.post('/api/games/1/move', { zug: '1' });
    seen.push(await count('after a POST'));
    await outcome(client().api.post('/api/x')); // another page changes nothing here
    w.store.emit('game-event', { id: 1 });
    seen.push(await count('after a game event'));
    w.store.set('user', { id: 7 });
    seen.push(await count('first user value'));
    w.store.set('user', { id: 7, nick: 'anna' });
    seen.push(await count('same member'));
    w.store.set('user', null);
    seen.push(await count('signed out'));
    w.store.set('user', { id: 8 });
    seen.push(await count('another member'));
    assert.deepEqual(seen, [
      'first 1',
      'cached 0',
      'after a POST 1',
      'after a game event 1',
      'first user value 0', // asked with the kept sign-in of the member it announces
      'same member 0',
      'signed out 1',
      'another member 1',
    ]);
  });

  test('a failed change keeps the cache; an answer from before an emptying is not cached', async () => {
    let release;
    const gate = new Promise((r) => {
      release = r;
    });
    const w = client({ answers: [ok({ n: 1 }), json(422, {}), async () => (await gate, ok({ old: true })), ok({ n: 2 })] });
    await w.api.get('/api/a');
    await outcome(w.api.post('/api/a'));
    await w.api.get('/api/a');
    assert.equal(w.requests.length, 2);
    const slow = w.api.get('/api/b');
    w.store.emit('game-event', { id: 1 });
    release();
    assert.deepEqual(await slow, { old: true });
    assert.deepEqual(await w.api.get('/api/b'), { n: 2 }, 'the slow answer of before was not kept');
  });
});

describe('device copies', () => {
  const userA = { id: 1, nick: 'anna' };
  test('served only for network and 502–504 failures, as a copy marked offline', async () => {
    const rows = [
      ['network', down, true],
      ['502', () => json(502, {}), true],
      ['503', () => json(503, {}), true],
      ['504', () => json(504, {}), true],
      ['500', () => json(500, {}), false],
      ['404', () => json(404, { success: false, code: 'not_found' }), false],
      ['session', () => json(401, {}), false],
    ];
    await eachRow(rows, async ([name, failure, served]) => {
      const kv = new Map();
      const w = client({ answers: [ok({ toMove: [1] }), failure], user: userA, kv, renewed: null });
      await w.api.get('/api/dashboard', { lang: 'de' }, { offline: true, ttl: 0 });
      await w.settle();
      const r = await outcome(w.api.get('/api/dashboard', { lang: 'de' }, { offline: true }));
      if (served) {
        assert.deepEqual(r.value, { toMove: [1], offline: true }, name);
        assert.deepEqual(JSON.parse(kv.get('api:u:/api/dashboard?lang=de').text), { toMove: [1] }, `${name}: the stored copy is the answer's text, unmarked`);
      } else {
        assert.ok(r.error instanceof ApiError, name);
      }
    });
  });

  test('an answer asked ahead is copied for the member shown when the view takes it', async () => {
    const kv = new Map();
    const w = client({ answers: [ok({ game: { id: 4711 } }), down], kv });
    w.api.prefetch('/api/games/4711', undefined, { offline: true, ttl: 0 });
    await w.settle();
    assert.equal(kv.has('api:u:/api/games/4711'), false, 'no copy before the member is known');
    w.store.set('user', userA);
    assert.deepEqual(await w.api.get('/api/games/4711', undefined, { offline: true, ttl: 0 }), { game: { id: 4711 } });
    await w.settle();
    assert.equal(kv.get('api:u:/api/games/4711')?.owner, '1');
    const r = await outcome(w.api.get('/api/games/4711', undefined, { offline: true, ttl: 0 }));
    assert.deepEqual(r.value, { game: { id: 4711 }, offline: true }, 'served to that member without a connection');
  });

  test('a copy is written only once the page is idle, and is then served', async () => {
    const kv = new Map();
    let idle;
    const w = client({ answers: [ok({ toMove: [1] }), down], user: userA, kv, whenIdle: () => new Promise((r) => (idle = r)) });
    assert.deepEqual(await w.api.get('/api/dashboard', null, { offline: true, ttl: 0 }), { toMove: [1] });
    await w.settle();
    assert.equal(kv.has('api:u:/api/dashboard'), false, 'written while the page was busy');
    idle();
    const r = await outcome(w.api.get('/api/dashboard', null, { offline: true }));
    assert.deepEqual(r.value, { toMove: [1], offline: true });
  });

  test('copies kept in the earlier shape still serve; a damaged one is no copy', async () => {
    const rows = [
      ['parsed value', { owner: '1', value: { toMove: [2] } }, { toMove: [2], offline: true }],
      ['text', { owner: '1', text: '{"toMove":[3]}' }, { toMove: [3], offline: true }],
      ['damaged text', { owner: '1', text: '{"toMove":' }, null],
      ['neither', { owner: '1' }, null],
    ];
    await eachRow(rows, async ([name, stored, expected]) => {
      const kv = new Map([['api:owner', '1'], ['api:u:/api/dashboard', stored]]);
      const w = client({ answers: [down], user: userA, kv });
      const r = await outcome(w.api.get('/api/dashboard', null, { offline: true }));
      if (expected) assert.deepEqual(r.value, expected, name);
      else assert.equal(r.error?.code, 'network', name);
    });
  });

  test('no copy: the error stands; without offline nothing is stored', async () => {
    const kv = new Map();
    const w = client({ answers: [ok({ a: 1 }), down], kv });
    await w.api.get('/api/news', null, { ttl: 0 });
    await w.settle();
    assert.equal(kv.size, 0);
    const { error } = await outcome(w.api.get('/api/news', null, { offline: true }));
    assert.equal(error.code, 'network');
  });

  test('one member never sees another member\'s copies', async () => {
    const kv = new Map();
    const w = client({ answers: [ok({ mine: 'anna' }), ok({ site: 1 }), down], user: userA, kv });
    await w.api.get('/api/dashboard', null, { offline: true, ttl: 0 });
    await w.api.get('/api/site/season', null, { offline: true, ttl: 0, auth: false });
    await w.settle();
    assert.ok(kv.has('api:u:/api/dashboard'));
    assert.equal(kv.get('api:owner'), '1');

    // Another page of the device still showing anna: the copy serves her.
    const again = client({ answers: [down], user: userA, kv });
    assert.deepEqual(await again.api.get('/api/dashboard', null, { offline: true }), { mine: 'anna', offline: true });

    // A page of bert, before anything was cleared: anna's copy is not his.
    const bert = client({ answers: [down], kv });
    bert.store.set('user', { id: 2 });
    const r = await outcome(bert.api.get('/api/dashboard', null, { offline: true }));
    assert.equal(r.error?.code, 'network');
    await bert.settle();
    assert.equal(kv.has('api:u:/api/dashboard'), false, 'bert signing in removed anna\'s copies');
    assert.equal(kv.has('api:g:/api/site/season'), false);
    assert.equal(kv.get('api:owner'), '2');
  });

  test('a guest\'s copies serve anyone; a lost session removes the copies', async () => {
    const kv = new Map();
    const w = client({ answers: [ok({ theme: 'xmas' }), ok({ mine: 1 }), down], user: userA, kv });
    await w.api.get('/api/site/season', null, { auth: false, offline: true, ttl: 0 });
    await w.api.get('/api/dashboard', null, { offline: true, ttl: 0 });
    await w.settle();
    w.store.set('user', null);
    assert.deepEqual(await w.api.get('/api/site/season', null, { auth: false, offline: true }), { theme: 'xmas', offline: true });
    assert.equal((await outcome(w.api.get('/api/dashboard', null, { offline: true }))).error?.code, 'network', 'not for a guest');
    w.store.emit('session-lost');
    await w.settle();
    assert.deepEqual([...kv.keys()], ['api:owner']);
  });
});

describe('language fallback', () => {
  const langIssue = json(400, { success: false, code: 'invalid_request', details: { issues: [{ path: ['lang'], message: 'x' }] } });
  test('a rejected language is asked in English once, and in English from then on', async () => {
    const w = client({ answers: [langIssue, ok({ lang: 'en' }), ok({ n: 2 }), ok({ n: 3 })] });
    assert.deepEqual(await w.api.get('/api/news', { lang: 'it', page: 1 }), { lang: 'en' });
    assert.deepEqual(
      w.requests.map((r) => new URL(r.url).search),
      ['?lang=it&page=1', '?lang=en&page=1'],
    );
    await w.api.post('/api/feedback', { lang: 'it', text: 'ciao' });
    assert.equal(w.requests.at(-1).body, '{"lang":"en","text":"ciao"}', 'a body lang is replaced as well');
    await w.api.get('/api/other', { lang: 'ru' });
    assert.equal(new URL(w.requests.at(-1).url).searchParams.get('lang'), 'ru', 'other languages are still asked');
  });

  test('no fallback for English, for other 400s, and no memory when the English request fails', async () => {
    const rows = [
      ['en itself', { lang: 'en' }, [langIssue], 1, 'invalid_request'],
      ['another field', { lang: 'it' }, [json(400, { success: false, code: 'invalid_request', details: { issues: [{ path: ['page'] }] } })], 1, 'invalid_request'],
      ['a nested lang path', { lang: 'it' }, [json(400, { success: false, code: 'invalid_request', details: { issues: [{ path: ['filter', 'lang'] }] } })], 1, 'invalid_request'],
      ['no issues, code invalid_request', { lang: 'it' }, [json(400, { success: false, code: 'invalid_request' }), ok({ n: 1 })], 2, null],
      ['no issues, another code', { lang: 'it' }, [json(400, { success: false, code: 'bad_page' })], 1, 'bad_page'],
      ['English fails as well', { lang: 'it' }, [langIssue, json(503, { success: false, code: 'maintenance' })], 3, 'maintenance'],
    ];
    await eachRow(rows, async ([name, query, answers, count, code]) => {
      const w = client({ answers });
      const r = await outcome(w.api.get('/api/news', query, { retry: false }));
      assert.equal(r.error?.code ?? null, code, name);
      const before = w.requests.length;
      assert.equal(before, count === 3 ? 2 : count, `${name}: requests`);
      if (name === 'English fails as well') {
        await outcome(w.api.get('/api/news', { lang: 'it' }, { retry: false }));
        assert.equal(new URL(w.requests[before].url).searchParams.get('lang'), 'it', 'not remembered');
      }
    });
  });

  test('isLangRejected', () => {
    const rows = [
      [{ status: 400, details: { issues: [{ path: ['lang'] }] } }, true],
      [{ status: 400, code: 'other', details: { issues: [{ path: ['x'] }, { path: ['lang'] }] } }, true],
      [{ status: 400, code: 'invalid_request', details: { issues: [] } }, false],
      [{ status: 400, code: 'invalid_request' }, true],
      [{ status: 400, code: 'invalid_request', details: {} }, true],
      [{ status: 422, code: 'invalid_request' }, false],
      [{ status: 400, details: { issues: [{ path: 'lang' }] } }, false],
      [null, false],
    ];
    eachRow(rows, ([err, want]) => {
      assert.equal(isLangRejected(err), want, JSON.stringify(err));
    });
  });
});

describe('ping', () => {
  test('the reachability probe', async () => {
    const rows = [
      ['200', [json(200, { ok: true })], true, ['reachable true', 'api-back']],
      ['404 counts as reachable', [json(404, {})], true, ['reachable true', 'api-back']],
      ['503', [json(503, {})], false, []],
      ['network', [down], false, []],
    ];
    await eachRow(rows, async ([name, answers, want, events]) => {
      const w = client({ answers: [json(502, {}), json(502, {}), ...answers] });
      await outcome(w.api.get('/api/x'));
      w.events.length = 0;
      assert.equal(await w.api.ping(), want, name);
      assert.deepEqual(w.events, events, name);
      const req = w.requests.at(-1);
      assert.equal(req.url, API + '/health');
      assert.equal(req.cache, 'no-store');
      assert.deepEqual(req.headers, { 'X-VN-App-Version': 'linux-0.8.4-dev' });
    });
    const fresh = client({ answers: [ok()] });
    assert.equal(await fresh.api.ping(), true);
    assert.deepEqual(fresh.events, [], 'nothing to report while never unreachable');
  });
});

describe('asked ahead', () => {
  const gate = () => {
    let release;
    const promise = new Promise((r) => {
      release = r;
    });
    return { promise, release };
  };

  test('the next identical GET takes the answer once, also one that is never kept', async () => {
    const rows = [
      // name, options of both GETs, what happens between, answer of the view's GET, requests in all
      ['ttl 0, answered before the view asks', { ttl: 0 }, (w) => w.settle(), { n: 1 }, 1],
      ['ttl 0, still under way', { ttl: 0 }, () => {}, { n: 1 }, 1],
      ['a guest GET', { auth: false }, (w) => w.settle(), { n: 1 }, 1],
      ['a fresh GET asks anew', { ttl: 0, fresh: true }, (w) => w.settle(), { n: 2 }, 2],
      ['older than ten seconds', { ttl: 0 }, async (w) => {
        await w.settle();
        w.clock.t += 10_000;
      }, { n: 2 }, 2],
      ['emptied by a change', { ttl: 0 }, async (w) => {
        await w.settle();
        await w.api.post('/api/games/1/move', { zug: '1' });
      }, { n: 3 }, 3],
      ['emptied by a game event', { ttl: 0 }, async (w) => {
        await w.settle();
        w.store.emit('game-event', { id: 1 });
      }, { n: 2 }, 2],
    ];
    await eachRow(rows, async ([, opt, between, want, requests]) => {
      const w = client({ answers: [ok({ n: 1 }), ok({ n: 2 }), ok({ n: 3 })] });
      w.api.prefetch('/api/games/4711', { lang: 'de' }, opt);
      await between(w);
      assert.deepEqual(await w.api.get('/api/games/4711', { lang: 'de' }, opt), want);
      assert.equal(w.requests.length, requests);
      if (opt.ttl === 0 && !opt.fresh) {
        await w.api.get('/api/games/4711', { lang: 'de' }, opt);
        assert.equal(w.requests.length, requests + 1, 'taken once: the GET after it asks the service');
      }
    });
  });

  test('another address, query or road is not served by it', async () => {
    const rows = [
      ['another path', ['/api/games/4712', undefined, { ttl: 0 }]],
      ['another query', ['/api/games/4711', { lang: 'en' }, { ttl: 0 }]],
      ['the member road for a guest ask', ['/api/games/4711', undefined, { ttl: 0 }], { auth: false }],
    ];
    await eachRow(rows, async ([, ask, aheadOpt = { ttl: 0 }]) => {
      const w = client({ answers: [ok({ n: 1 }), ok({ n: 2 })] });
      w.api.prefetch('/api/games/4711', undefined, aheadOpt);
      await w.settle();
      assert.deepEqual(await w.api.get(...ask), { n: 2 });
    });
  });

  test('a failed ask ahead leaves the view to ask for itself; one asked twice goes out once', async () => {
    const w = client({ answers: [json(404, { error: 'x' }), ok({ n: 2 })] });
    w.api.prefetch('/api/news/latest', { lang: 'de' }, { auth: false });
    await w.settle();
    await w.settle();
    assert.deepEqual(await w.api.get('/api/news/latest', { lang: 'de' }, { auth: false }), { n: 2 });

    const slow = gate();
    const v = client({ answers: [async () => (await slow.promise, ok({ n: 1 }))] });
    v.api.prefetch('/api/a', undefined, { ttl: 0 });
    v.api.prefetch('/api/a', undefined, { ttl: 0 });
    const view = v.api.get('/api/a', undefined, { ttl: 0 });
    slow.release();
    assert.deepEqual(await view, { n: 1 });
    assert.equal(v.requests.length, 1);
  });
});
