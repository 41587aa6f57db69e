import assert from 'node:assert/strict';
import { createECDH } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';
import { eachRow } from './fixtures/rows.mjs';

let standin;
before(async () => {
  standin = await start({ port: 0 });
});
after(() => standin.close());

const get = (path, init) => fetch(standin.url + path, init);

describe('web application files', () => {
  test('listens on 127.0.0.1 on the port it chose', () => {
    assert.match(standin.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.ok(standin.port > 0);
  });

  test('every route path gets the entry page with the policy; files come as themselves', async () => {
    const entry = await (await get('/index.html')).text();
    await eachRow(['/', '/partien/123', '/spielen', '/config', '/x/../partien', '/%E0%A4%A'], async (path) => {
      const res = await get(path);
      assert.equal(res.status, 200, path);
      assert.equal(res.headers.get('content-type'), 'text/html; charset=utf-8', path);
      assert.equal(await res.text(), entry, path);
      const csp = res.headers.get('content-security-policy');
      assert.match(csp, /script-src 'self'(;|$)/);
      assert.match(csp, new RegExp(`connect-src 'self' ${standin.url}`));
      assert.match(csp, /object-src 'none'/);
      assert.match(csp, /style-src 'self' 'unsafe-inline'/);
    });
    const js = await get('/app/main.js');
    assert.equal(js.headers.get('content-type'), 'text/javascript; charset=utf-8');
    assert.equal(js.headers.get('content-security-policy'), null);
    assert.match(await js.text(), /import/);
    const config = await (await get('/config.json')).json();
    assert.equal(Object.keys(config.features).length, 19);
    const version = await (await get('/version.json')).json();
    assert.deepEqual(Object.keys(version), ['commit', 'date', 'env', 'target']);
  });

  test('nothing outside the web application is served', async () => {
    await eachRow(['/../package.json', '/..%2f..%2fpackage.json', '/%2e%2e/package.json', '/app/..%5c..%5cpackage.json'], async (path) => {
      const text = await (await get(path)).text();
      assert.doesNotMatch(text, /"devDependencies"/, path);
    });
  });
});

describe('API', () => {
  test('health, unknown API paths and methods', async () => {
    assert.deepEqual(await (await get('/health')).json(), { ok: true });
    const missing = await get('/api/nichts');
    assert.equal(missing.status, 404);
    assert.deepEqual(await missing.json(), { success: false, code: 'not_found', message: 'Route GET /api/nichts not found' });
    assert.equal((await get('/health', { method: 'POST' })).status, 405);
  });

  test('the server key of Web Push, to a guest: one P-256 point that a subscription can use', async () => {
    const [first, second] = await Promise.all(
      [1, 2].map(async () => {
        const res = await get('/api/push/vapid-key');
        assert.equal(res.status, 200);
        return res.json();
      }),
    );
    assert.equal(first.publicKey, second.publicKey, 'the same key on every ask');
    const point = Buffer.from(first.publicKey, 'base64url');
    assert.equal(point.toString('base64url'), first.publicKey, 'URL-safe base64 without padding');
    assert.equal(point.length, 65);
    // An agreement with the key fails for anything that is not a point on the curve.
    const own = createECDH('prime256v1');
    own.generateKeys();
    assert.equal(own.computeSecret(point).length, 32);

    const without = await start({ port: 0, webPush: false });
    try {
      const res = await fetch(without.url + '/api/push/vapid-key');
      assert.deepEqual([res.status, await res.json()], [200, { success: true, publicKey: null }], 'a service without Web Push names no key');
    } finally {
      await without.close();
    }
  });

  test('CORS for the shell origin only', async () => {
    const pre = await get('/api/x', { method: 'OPTIONS', headers: { Origin: 'vkapp://localhost', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization' } });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), 'vkapp://localhost');
    assert.match(pre.headers.get('access-control-allow-headers'), /Authorization/);
    assert.match(pre.headers.get('access-control-allow-headers'), /X-VN-App-Version/);
    assert.equal(pre.headers.get('access-control-max-age'), '600', 'the program keeps the answer for the address');
    const plain = await get('/health', { headers: { Origin: 'vkapp://localhost' } });
    assert.equal(plain.headers.get('access-control-allow-origin'), 'vkapp://localhost');
    assert.match(plain.headers.get('access-control-expose-headers'), /Retry-After/);
    const foreign = await get('/health', { headers: { Origin: 'https://evil.test' } });
    assert.equal(foreign.headers.get('access-control-allow-origin'), null);
    // A sandboxed frame asks with the origin "null": no consent either.
    const sandboxed = await get('/api/x', { method: 'OPTIONS', headers: { Origin: 'null', 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'x-vn-app-version' } });
    assert.equal(sandboxed.headers.get('access-control-allow-origin'), null);
  });

  test('faults per path', async () => {
    const control = (method, body) => get('/__standin/faults', { method, body: body && JSON.stringify(body) });
    const rows = [
      [{ path: '/health', status: 503, times: 1 }, 503, 'http_503', null],
      [{ path: '/health', status: 401, code: 'invalid_token', times: 1 }, 401, 'invalid_token', null],
      [{ path: '/health', status: 429, retryAfter: 30, times: 1 }, 429, 'rate_limited', '30'],
    ];
    await eachRow(rows, async ([fault, status, code, retryAfter]) => {
      assert.equal((await control('POST', fault)).status, 201);
      const res = await get('/health');
      assert.equal(res.status, status);
      assert.equal((await res.json()).code, code);
      assert.equal(res.headers.get('retry-after'), retryAfter);
      assert.equal((await get('/health')).status, 200, 'times: 1 lapses after one answer');
    });
    await control('POST', { path: '/api/*', drop: true });
    await assert.rejects(get('/api/games'), 'a dropped connection fails the request');
    await assert.rejects(get('/api/x/y'));
    assert.equal((await get('/health')).status, 200, 'other paths are untouched');
    standin.faults.add({ path: '/config.json', status: 500 });
    assert.equal((await get('/config.json')).status, 500, 'static files take faults too');
    assert.equal((await control('GET')).status, 200);
    await control('DELETE');
    assert.equal((await get('/config.json')).status, 200);
    assert.equal((await control('POST', { path: 'x', status: 503 })).status, 400);
    assert.equal((await control('POST', { path: '/x', status: 200 })).status, 400);
  });
});
