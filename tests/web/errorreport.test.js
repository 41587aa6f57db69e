import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  EXPECTED_CODES,
  MAX_PER_MINUTE,
  SAME_AGAIN_MS,
  buildReport,
  createThrottle,
  pathOnly,
  reportCode,
  reportKey,
  scrubText,
  shouldReport,
} from '../../webapp/app/errorreport.js';
import { createReporter } from '../../webapp/app/reporter.js';
import { eachRow } from './fixtures/rows.mjs';

const apiError = (status, code, message = 'x', endpoint) => Object.assign(new Error(message), { status, code, endpoint });

describe('which errors are reported', () => {
  test('table', () => {
    const abort = new Error('stopped');
    abort.name = 'AbortError';
    const rows = [
      // [error, reported, why]
      [null, false, 'no error'],
      [apiError(503, 'http_503'), false, '503 is maintenance'],
      [apiError(501, 'http_501'), false, '501 is not yet available'],
      [apiError(502, 'http_502'), true, '502'],
      [apiError(500, 'server_error'), true, '500 with a code of its own'],
      [apiError(400, 'invalid_request'), false, 'a domain code is the user\'s to solve'],
      [apiError(400, 'http_400'), true, 'a bare status'],
      [apiError(409, undefined), true, 'a status without any code'],
      [apiError(404, 'http_404', 'Route GET /api/neu not found'), false, 'an endpoint an older API lacks'],
      [apiError(404, 'http_404', 'Not found'), true, 'any other 404 without a domain code'],
      [apiError(0, 'network'), false, 'network'],
      [apiError(401, 'session'), false, 'session'],
      [apiError(429, 'rate_limited'), false, 'rate limit'],
      [Object.assign(new Error('denied'), { code: 'access_denied' }), false, 'cancelled sign-in'],
      [Object.assign(new Error('s'), { code: 'state' }), false, 'state'],
      [abort, false, 'AbortError'],
      [new TypeError('x is undefined'), true, 'a program error'],
      [Object.assign(new Error('boom'), { code: 'server_error' }), true, 'a provider error without status'],
      [Object.assign(new DOMException('q', 'QuotaExceededError')), true, 'a DOM exception with a numeric code'],
    ];
    eachRow(rows, ([err, reported, why]) => {
      assert.equal(shouldReport(err), reported, why);
    });
    eachRow(EXPECTED_CODES, (code) => {
      assert.equal(shouldReport({ code, status: 500 }), false, code);
    });
  });
});

describe('report body', () => {
  test('a program error of a view: js_ and its name, the path without its query', () => {
    const body = buildReport(new TypeError("Cannot read properties of undefined (reading 'x')"), {
      route: '/registrierung/bestaetigen?code=GEHEIM#frag',
      appVersion: 'linux-0.8.4-dev',
      platform: 'desktop',
    });
    assert.deepEqual(body, {
      code: 'js_TypeError',
      message: "Cannot read properties of undefined (reading 'x')",
      route: '/registrierung/bestaetigen',
      appVersion: 'linux-0.8.4-dev',
      platform: 'desktop',
    });
  });

  test('an API error carries status and endpoint; the prefix and odd characters go into the code', () => {
    const body = buildReport(apiError(502, 'http_502', 'Bad   gateway\n  now', '/api/games/7?lang=de'), {
      route: '/partien/7',
      appVersion: 'a'.repeat(50),
      platform: 'web',
      prefix: 'login',
    });
    assert.equal(body.code, 'login_http_502');
    assert.equal(body.message, 'Bad gateway now');
    assert.equal(body.status, 502);
    assert.equal(body.endpoint, '/api/games/7');
    assert.equal(body.appVersion.length, 40);
    assert.equal(reportKey(body), 'login_http_502|/partien/7|/api/games/7|Bad gateway now');
    assert.equal(reportKey({ ...body, endpoint: undefined }), 'login_http_502|/partien/7||Bad gateway now');
  });

  test('codes: the own code, else http_ and the status, else js_ and the name; cleaned and cut', () => {
    assert.equal(reportCode({ code: 'server_error' }), 'server_error');
    assert.equal(reportCode({ status: 418 }), 'http_418');
    assert.equal(reportCode({}), 'js_Error');
    assert.equal(reportCode('text'), 'js_Error');
    assert.equal(reportCode({ code: 'a b/c?ä' }, 'unhandled'), 'unhandled_a_b_c__');
    assert.equal(reportCode({ code: 'x'.repeat(80) }).length, 64);
    assert.equal(reportCode({ description: 'd', message: 'm' }), 'js_Error');
  });

  test('messages: the description first, no queries or fragments of addresses, no tokens, at most 300 characters', () => {
    const rows = [
      ['Failed to fetch dynamically imported module: http://127.0.0.1:8377/app/views/home.js?v=2', 'Failed to fetch dynamically imported module: http://127.0.0.1:8377/app/views/home.js'],
      ['GET /api/x?token=abc&y=1 failed', 'GET /api/x failed'],
      ['redirect to veldakorrin://oauth/callback?code=SECRET&state=s#f', 'redirect to veldakorrin://oauth/callback'],
      ['(see https://example.org/pay#ref=77)', '(see https://example.org/pay)'],
      ['Authorization: Bearer abc.def-ghi_jkl', 'Authorization: Bearer …'],
      ['token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl leaked', 'token … leaked'],
      ['the score 1/2? stays', 'the score 1/2? stays'],
      ['  a\n\tb  ', 'a b'],
    ];
    eachRow(rows, ([text, want]) => {
      assert.equal(scrubText(text), want, text);
    });
    assert.equal(scrubText('x'.repeat(400)).length, 300);
    assert.equal(buildReport({ description: 'desc', message: 'msg' }, {}).message, 'desc');
    assert.equal(pathOnly('/a/b?c#d'), '/a/b');
    assert.equal(pathOnly('/a#b?c'), '/a');
  });
});

describe('throttle', () => {
  test('five sends a minute; the same key once in ten minutes; a failed send is forgotten but counted', () => {
    let now = 0;
    const th = createThrottle({ now: () => now });
    assert.equal(MAX_PER_MINUTE, 5);
    assert.equal(SAME_AGAIN_MS, 600000);
    eachRow(['a', 'b', 'c', 'd', 'e'], (k) => {
      assert.equal(th.allow(k), true, k);
    });
    assert.equal(th.allow('f'), false, 'the sixth in a minute');
    now = 60000;
    assert.equal(th.allow('f'), true, 'a minute later');
    assert.equal(th.pending('f'), true);
    th.done('f', true);
    assert.equal(th.pending('f'), false);
    assert.equal(th.was('f'), true);
    assert.equal(th.allow('f'), false, 'the same key within ten minutes');
    th.done('a', false);
    now = 70000;
    assert.equal(th.allow('a'), true, 'a failed key may try again');
    now = 60000 + SAME_AGAIN_MS;
    assert.equal(th.was('f'), false, 'forgotten after ten minutes');
    assert.equal(th.allow('f'), true);
  });
});

// A reporter over a fake fetch that records every request.
function harness({ status = 201, enabled = true, token = null, fail = false } = {}) {
  const requests = [];
  let now = 1000;
  let release = null;
  const gate = { hold: false };
  const fetchFn = async (url, init) => {
    requests.push({ url, init, body: JSON.parse(init.body) });
    if (gate.hold) await new Promise((r) => (release = r));
    if (fail) throw new TypeError('Failed to fetch https://api.example/api/client-errors?x=1');
    return { status };
  };
  const r = createReporter({
    fetchFn,
    now: () => now,
    enabled: () => enabled,
    token: () => token,
    route: () => '/partien/7',
    appVersion: () => 'linux-0.8.4-dev',
    platform: () => 'desktop',
    endpoint: 'http://api.test/api/client-errors',
    doc: () => null,
  });
  return { r, requests, gate, release: () => release?.(), tick: (ms) => (now += ms) };
}

describe('reporter', () => {
  test('sends the body with the version header, the bearer token and keepalive', async () => {
    const h = harness({ token: 'tok' });
    assert.equal(await h.r.report(new TypeError('boom')), true);
    assert.equal(h.requests.length, 1);
    const { url, init, body } = h.requests[0];
    assert.equal(url, 'http://api.test/api/client-errors');
    assert.equal(init.method, 'POST');
    assert.equal(init.keepalive, true);
    assert.equal(init.headers['Content-Type'], 'application/json');
    assert.equal(init.headers.Authorization, 'Bearer tok');
    assert.ok(init.headers['X-VN-App-Version']);
    assert.deepEqual(body, { code: 'js_TypeError', message: 'boom', route: '/partien/7', appVersion: 'linux-0.8.4-dev', platform: 'desktop' });
    const guest = harness();
    await guest.r.report(new TypeError('boom'));
    assert.equal(guest.requests[0].init.headers.Authorization, undefined, 'no token, no header');
  });

  test('six different errors within a minute: five requests', async () => {
    const h = harness();
    const answers = [];
    for (let i = 0; i < 6; i++) answers.push(await h.r.report(new Error(`e${i}`)));
    assert.deepEqual(answers, [true, true, true, true, true, false]);
    assert.equal(h.requests.length, 5);
  });

  test('the same error twice: one request; the second answers true without sending once the first arrived', async () => {
    const h = harness();
    assert.equal(await h.r.report(new Error('same')), true);
    h.tick(5000);
    assert.equal(await h.r.report(new Error('same')), true);
    assert.equal(h.requests.length, 1);
  });

  test('the same error while its send runs shares that send', async () => {
    const h = harness();
    h.gate.hold = true;
    const first = h.r.report(new Error('slow'));
    const second = h.r.report(new Error('slow'));
    await new Promise((r) => setTimeout(r, 10));
    h.release();
    assert.deepEqual(await Promise.all([first, second]), [true, true]);
    assert.equal(h.requests.length, 1);
  });

  test('expected codes, a switched-off feature and a muted page send nothing; force sends an expected code', async () => {
    const h = harness();
    assert.equal(await h.r.report(apiError(0, 'network')), false);
    assert.equal(await h.r.report(apiError(400, 'invalid_request')), false);
    assert.equal(h.requests.length, 0);
    assert.equal(await h.r.report(Object.assign(new Error('kaputt'), { code: 'storage' }), { prefix: 'login', force: true }), true);
    assert.equal(h.requests[0].body.code, 'login_storage');
    h.r.mute();
    assert.equal(await h.r.report(new Error('after mute'), { force: true }), false);
    const off = harness({ enabled: false });
    assert.equal(await off.r.report(new Error('x')), false);
    assert.equal(off.requests.length, 0);
  });

  test('a failed send answers false, is forgotten for its key and never throws', async () => {
    const warn = console.warn;
    const warned = [];
    console.warn = (...a) => warned.push(a.join(' '));
    try {
      const h = harness({ fail: true });
      assert.equal(await h.r.report(new Error('x')), false);
      assert.equal(await h.r.report(new Error('x')), false);
      assert.equal(h.requests.length, 2, 'the next occurrence tries again');
      assert.ok(warned.every((w) => !w.includes('?x=1')), 'the console gets no address');
      const refused = harness({ status: 500 });
      assert.equal(await refused.r.report(new Error('y')), false);
      assert.equal(await refused.r.report(undefined), false);
    } finally {
      console.warn = warn;
    }
  });

  test('reportInto un-hides the note once the report arrived', async () => {
    const { installDocument } = await import('./fixtures/dom-env.mjs');
    const win = installDocument();
    const r = createReporter({
      fetchFn: async () => ({ status: 204 }),
      enabled: () => true,
      token: () => null,
      route: () => '/',
      appVersion: () => 'v',
      platform: () => 'web',
      doc: () => win.document,
    });
    const id = r.reportInto(new Error('shown'));
    assert.match(id, /^rep-\d+$/);
    win.document.body.innerHTML = `<p id="${id}" hidden>Wir wurden informiert.</p>`;
    await new Promise((res) => setTimeout(res, 10));
    assert.equal(win.document.getElementById(id).hidden, false);
    const id2 = r.reportInto({ code: 'network' });
    assert.notEqual(id2, id);
    win.document.body.innerHTML = `<p id="${id2}" hidden></p>`;
    await new Promise((res) => setTimeout(res, 10));
    assert.equal(win.document.getElementById(id2).hidden, true, 'not reported, the note stays hidden');
  });
});
