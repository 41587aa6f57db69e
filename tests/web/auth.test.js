import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { decodeJwt, isFatalTokenError, pkceChallenge, redirectSearch } from '../../webapp/app/auth.js';
import { start } from '../../tools/standin/server.mjs';
import { API, REDIRECT, createLocks, createSecureStore, createWorld, fakeJwt, json } from './fixtures/auth-world.mjs';
import { eachRow } from './fixtures/rows.mjs';

const FLOW_KEYS = ['verifier', 'state', 'nonce', 'returnTo'];

function tokenAnswer(extra = {}) {
  return { access_token: 'acc-1', token_type: 'Bearer', expires_in: 3600, refresh_token: 'ref-1', ...extra };
}

/** A signed-in page whose set expires in `left` ms. */
function signedIn(options = {}, { left = 3_600_000, refresh = 'ref-0', access = 'acc-0', idToken = 'id-0' } = {}) {
  const world = createWorld(options);
  world.secure.put({ accessToken: access, refreshToken: refresh, idToken, expiresAt: world.clock.t + left });
  return world;
}

describe('PKCE and the authorisation request', () => {
  test('the example of RFC 7636, appendix B', async () => {
    assert.equal(await pkceChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk'), 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  test('the query in its order, the flow record, fresh random values', async () => {
    const world = createWorld({ lang: 'fr' });
    await world.auth.login('/partien/7?zug=2');
    const [[address, opts]] = world.opened;
    assert.equal(opts, undefined, 'a browser page leaves without options');
    const u = new URL(address);
    assert.equal(u.origin + u.pathname, API + '/oauth/auth');
    const q = u.searchParams;
    assert.deepEqual(
      [...q.keys()],
      ['client_id', 'response_type', 'redirect_uri', 'scope', 'prompt', 'state', 'nonce', 'code_challenge', 'code_challenge_method', 'ui_locales'],
    );
    const flow = world.flow();
    assert.deepEqual(Object.keys(flow), FLOW_KEYS);
    assert.equal(flow.returnTo, '/partien/7?zug=2');
    assert.deepEqual(
      { client: q.get('client_id'), type: q.get('response_type'), redirect: q.get('redirect_uri'), scope: q.get('scope') },
      { client: 'veldakorrin-webapp', type: 'code', redirect: REDIRECT, scope: 'openid profile email offline_access api' },
    );
    assert.equal(q.get('prompt'), 'consent');
    assert.equal(q.get('state'), flow.state);
    assert.equal(q.get('nonce'), flow.nonce);
    assert.equal(q.get('code_challenge'), await pkceChallenge(flow.verifier));
    assert.equal(q.get('code_challenge_method'), 'S256');
    assert.equal(q.get('ui_locales'), 'fr');
    // 48 random bytes for the verifier, 16 for state and nonce, base64url without padding.
    assert.match(flow.verifier, /^[A-Za-z0-9_-]{64}$/);
    assert.match(flow.state, /^[A-Za-z0-9_-]{22}$/);
    assert.match(flow.nonce, /^[A-Za-z0-9_-]{22}$/);
    await world.auth.login('/');
    assert.notEqual(world.flow().state, flow.state);
    assert.notEqual(world.flow().verifier, flow.verifier);
  });

  test('ways: vn_ui and vn_idp only in a shell; the chooser takes a shell sign-in without a way', async () => {
    const rows = [
      // native, via, idp → added query, options handed on
      [true, 'fenster', null, { vn_ui: 'fenster' }, { via: 'fenster' }],
      [true, 'system', 'google', { vn_idp: 'google' }, { via: 'system' }],
      [true, 'system', 'apple', { vn_idp: 'apple' }, { via: 'system' }],
      [true, 'system', 'evil', {}, { via: 'system' }],
      [true, 'fenster', 'google', { vn_ui: 'fenster' }, { via: 'fenster' }],
      [false, 'fenster', null, {}, { via: 'fenster' }],
      [false, 'system', 'google', {}, { via: 'system' }],
      [true, null, null, {}, undefined],
    ];
    await eachRow(rows, async ([native, via, idp, added, opts]) => {
      const world = createWorld({ native, clientId: 'veldakorrin-desktop', redirectUri: 'veldakorrin://oauth/callback' });
      await world.auth.login('/', { via, idp });
      const [address, handed] = world.opened[0];
      const q = new URL(address).searchParams;
      const extra = Object.fromEntries([...q].filter(([k]) => k.startsWith('vn_')));
      assert.deepEqual(extra, added, `${native} ${via} ${idp}`);
      assert.deepEqual(handed, opts, `${native} ${via} ${idp}`);
      if (Object.keys(added).length) assert.deepEqual([...q.keys()].slice(-1), Object.keys(added), 'added after ui_locales');
    });

    const chosen = [];
    const shell = createWorld({ native: true });
    shell.auth.setLoginChooser((returnTo, prompt) => chosen.push([returnTo, prompt]));
    assert.equal(await shell.auth.login('/spielen', { prompt: 'login consent' }), undefined);
    assert.deepEqual(chosen, [['/spielen', 'login consent']]);
    assert.deepEqual(shell.opened, [], 'the chooser page starts the sign-in itself');
    assert.equal(shell.flow(), null);
    await shell.auth.login('/spielen', { via: 'fenster' });
    assert.equal(shell.opened.length, 1, 'with a way the chooser is not asked again');

    const browser = createWorld({ native: false });
    browser.auth.setLoginChooser(() => chosen.push('browser'));
    await browser.auth.login('/');
    assert.equal(browser.opened.length, 1, 'a browser never uses the chooser');
  });

  test('withWay of a plain page leaves the address alone', () => {
    const world = createWorld({ native: false });
    assert.equal(world.auth.withWay('https://app.test/oauth/auth?a=1', 'fenster', null), 'https://app.test/oauth/auth?a=1');
  });
});

describe('handleCallback', () => {
  // Each row starts a sign-in to /turniere, then answers the callback with its query.
  const rows = [
    {
      name: 'success',
      query: (f) => `?code=c1&state=${f.state}`,
      token: (f) => json(200, tokenAnswer({ id_token: fakeJwt({ sub: '1', nonce: f.nonce }) })),
      result: '/turniere',
    },
    { name: 'an ID token without nonce is accepted', query: (f) => `?code=c1&state=${f.state}`, token: () => json(200, tokenAnswer({ id_token: fakeJwt({ sub: '1' }) })), result: '/turniere' },
    { name: 'wrong state, valid code', query: () => '?code=c1&state=other', error: { code: 'state', returnTo: '/turniere' }, requests: 0, flowKept: true },
    {
      name: 'an error for another flow shows none of its words',
      query: () => '?error=access_denied&error_description=Rufen%20Sie%20uns%20an&state=forged',
      error: { code: 'state', description: '', returnTo: '/turniere' },
      requests: 0,
      flowKept: true,
    },
    { name: 'reload: the flow is gone', reload: true, query: (f) => `?code=c1&state=${f.state}`, error: { code: 'state', returnTo: '/' }, requests: 0 },
    {
      name: 'access_denied',
      query: (f) => `?error=access_denied&error_description=Abgebrochen&state=${f.state}`,
      error: { code: 'access_denied', description: 'Abgebrochen', returnTo: '/turniere' },
      requests: 0,
    },
    {
      name: 'onboarding_required, right state',
      query: (f) => `?error=onboarding_required&vn_onboarding=ob-9&state=${f.state}`,
      error: { code: 'onboarding_required', onboarding: 'ob-9', returnTo: '/turniere' },
      requests: 0,
      // The service's continue address ends the same request later with a code.
      flowKept: true,
    },
    {
      name: 'onboarding_required, wrong state',
      query: () => '?error=onboarding_required&vn_onboarding=ob-9&state=forged',
      error: { code: 'state', onboarding: undefined },
      requests: 0,
      flowKept: true,
    },
    {
      name: 'onboarding_required, no state',
      query: () => '?error=onboarding_required&vn_onboarding=ob-9',
      error: { code: 'state' },
      requests: 0,
      flowKept: true,
    },
    {
      name: 'nonce mismatch',
      query: (f) => `?code=c1&state=${f.state}`,
      token: () => json(200, tokenAnswer({ id_token: fakeJwt({ sub: '1', nonce: 'replayed' }) })),
      error: { code: 'nonce', returnTo: '/turniere' },
      stored: false,
    },
    {
      name: 'network failure at the token endpoint',
      query: (f) => `?code=c1&state=${f.state}`,
      token: () => {
        throw new TypeError('Failed to fetch');
      },
      error: { code: 'network', description: 'network', returnTo: '/turniere' },
    },
    {
      name: 'code refused',
      query: (f) => `?code=c1&state=${f.state}`,
      token: () => json(400, { error: 'invalid_grant', error_description: 'code already used' }),
      error: { code: 'invalid_grant', description: 'code already used', status: 400, message: 'invalid_grant: code already used' },
    },
    {
      name: 'token endpoint without a JSON error',
      query: (f) => `?code=c1&state=${f.state}`,
      token: () => new Response('bad gateway', { status: 502 }),
      error: { code: 'token_error', status: 502, description: '502: ' },
    },
    {
      name: 'refused store write',
      query: (f) => `?code=c1&state=${f.state}`,
      token: () => json(200, tokenAnswer()),
      refuse: 'keychain ' + 'x'.repeat(300),
      error: { code: 'storage', message: 'Anmeldung nicht gespeichert', description: ('keychain ' + 'x'.repeat(300)).slice(0, 200), returnTo: undefined },
      stored: false,
    },
  ];

  for (const row of rows) {
    test(row.name, async () => {
      const world = createWorld({ respond: (req) => row.token(world.flowAtStart, req) });
      await world.auth.login('/turniere');
      world.flowAtStart = world.flow();
      if (row.reload) world.session.removeItem('vk.oauthFlow');
      if (row.refuse) world.secure.refuseSet = row.refuse;
      const outcome = await world.auth.handleCallback(row.query(world.flowAtStart)).then(
        (v) => ({ value: v }),
        (e) => ({ error: e }),
      );
      if (row.flowKept) assert.deepEqual(world.flow(), world.flowAtStart, 'the flow record stays for its own callback or the continue address');
      else assert.equal(world.flow(), null, 'the flow record is removed');
      if (row.error) {
        assert.ok(outcome.error, 'rejects');
        eachRow(Object.entries(row.error), ([k, v]) => {
          assert.deepEqual(outcome.error[k], v, `${k}`);
        });
      } else {
        assert.equal(outcome.value, row.result);
      }
      if (row.requests !== undefined) assert.equal(world.requests.length, row.requests, 'token requests');
      const stored = world.secure.peek();
      if (row.error) {
        assert.equal(stored, null, 'nothing stored');
        assert.deepEqual(world.broadcasts, []);
      } else {
        assert.equal(stored.accessToken, 'acc-1');
        assert.deepEqual(world.broadcasts, [{ type: 'tokens' }]);
      }
    });
  }

  test('a forged callback while a flow waits leaves it to the genuine one, which signs in', async () => {
    const world = createWorld({ respond: () => json(200, tokenAnswer()) });
    await world.auth.login('/turniere');
    const flow = world.flow();
    const forged = await world.auth.handleCallback('?code=stolen&state=x').catch((e) => e);
    assert.equal(forged.code, 'state');
    assert.equal(world.requests.length, 0);
    assert.equal(await world.auth.handleCallback(`?code=c1&state=${flow.state}`), '/turniere');
    assert.equal(world.secure.peek().accessToken, 'acc-1');
    assert.equal(world.flow(), null);
  });

  test('the callback intake of the shell takes only a callback that a stored flow waits for', async () => {
    // A signed-in member with no sign-in running, then one waiting: only the genuine state is taken.
    const world = signedIn({ native: true, respond: () => json(200, tokenAnswer()) });
    const before = world.secure.peek();
    const rows = [
      ['no flow waits, a forged state', '?code=evil&state=forged', false],
      ['no flow waits, no state', '?code=evil', false],
      ['no flow waits, an error', '?error=access_denied&state=forged', false],
    ];
    eachRow(rows, ([name, query, taken]) => assert.equal(world.auth.awaitsCallback(query), taken, name));
    assert.deepEqual(world.secure.peek(), before, 'the stored set is untouched');
    assert.equal(world.requests.length, 0, 'nothing reached the service');

    world.opened.length = 0;
    await world.auth.login('/turniere', { via: 'system' });
    const flow = world.flow();
    eachRow(
      [
        ['another state', '?code=evil&state=forged', false],
        ['an empty state', '?code=evil&state=', false],
        ['the state of the flow', `?code=c1&state=${flow.state}`, true],
        ['the state of the flow after another', `?state=x&state=${flow.state}`, false],
      ],
      ([name, query, taken]) => assert.equal(world.auth.awaitsCallback(query), taken, name),
    );
    assert.deepEqual(world.flow(), flow, 'asking changes no flow');
    assert.deepEqual(world.secure.peek(), before);
  });

  test('a forged callback with an error while signed in is taken by no road; an error of the waiting flow keeps its words', async () => {
    // The page's callback address and the shell's intake both ask awaitsCallback before anything runs.
    for (const native of [false, true]) {
      const world = signedIn({ native });
      world.prefs.set('lastUser', { nick: 'anna' });
      const before = world.secure.peek();
      const forged = '?error=access_denied&error_description=Rufen%20Sie%20uns%20an&state=forged';
      assert.equal(world.auth.awaitsCallback(forged), false, `native ${native}: no flow`);

      await world.auth.login('/turniere', { via: 'system' });
      const flow = world.flow();
      assert.equal(world.auth.awaitsCallback(forged), false, `native ${native}: another flow waits`);
      assert.deepEqual(world.flow(), flow);
      assert.deepEqual(world.secure.peek(), before, 'the stored set stays');
      assert.deepEqual(world.prefs.get('lastUser'), { nick: 'anna' }, 'the member stays');
      assert.equal(world.requests.length, 0);

      const genuine = `?error=access_denied&error_description=Abgebrochen&state=${flow.state}`;
      assert.equal(world.auth.awaitsCallback(genuine), true);
      const err = await world.auth.handleCallback(genuine).catch((e) => e);
      assert.deepEqual([err.code, err.description, err.returnTo], ['access_denied', 'Abgebrochen', '/turniere']);
      assert.equal(world.flow(), null, 'the flow ended with its callback');
    }
  });

  test('the code exchange request', async () => {
    const world = createWorld({ respond: () => json(200, tokenAnswer({ expires_in: 120 })) });
    await world.auth.login('/');
    const flow = world.flow();
    await world.auth.handleCallback(`?code=a%2Bb&state=${flow.state}`);
    const req = world.requests[0];
    assert.equal(req.url, API + '/oauth/token');
    assert.equal(req.method, 'POST');
    assert.equal(req.headers['Content-Type'], 'application/x-www-form-urlencoded');
    assert.equal(req.headers['X-VN-App-Version'], 'test-1');
    assert.deepEqual(world.form(), {
      client_id: 'veldakorrin-webapp',
      grant_type: 'authorization_code',
      code: 'a+b',
      redirect_uri: REDIRECT,
      code_verifier: flow.verifier,
    });
    assert.deepEqual(world.secure.peek(), { accessToken: 'acc-1', refreshToken: 'ref-1', idToken: null, expiresAt: world.clock.t + 120_000 });
    assert.equal(world.auth.isLoggedIn(), true);
  });

  test('after onboarding_required the continue address finishes the same request, in a browser and in a shell', async () => {
    for (const [name, native, how] of [
      ['browser', false, {}],
      ['shell', true, { via: 'system', idp: 'google' }],
    ]) {
      const world = createWorld({ native, respond: () => json(200, tokenAnswer()) });
      await world.auth.login('/turniere', how);
      const flow = world.flow();
      await assert.rejects(world.auth.handleCallback(`?error=onboarding_required&vn_onboarding=ob-9&state=${flow.state}`), { code: 'onboarding_required' });
      assert.equal(world.auth.awaitsCallback(`?code=c9&state=${flow.state}`), true, `${name}: the request still waits`);
      assert.equal(await world.auth.handleCallback(`?code=c9&state=${flow.state}`), '/turniere', name);
      assert.equal(world.form().code_verifier, flow.verifier, name);
      assert.equal(world.flow(), null, `${name}: used once`);
    }
  });

  test('a new sign-in carries nothing of the set before it', async () => {
    const world = signedIn({ respond: () => json(200, { access_token: 'acc-new', expires_in: 60 }) });
    await world.auth.loadTokens();
    await world.auth.login('/');
    await world.auth.handleCallback(`?code=c&state=${world.flow().state}`);
    assert.deepEqual(world.secure.peek(), { accessToken: 'acc-new', refreshToken: null, idToken: null, expiresAt: world.clock.t + 60_000 });
  });
});

describe('redirectSearch and decodeJwt', () => {
  test('redirectSearch', () => {
    const cb = 'veldakorrin://oauth/callback';
    const rows = [
      [cb + '?code=1&state=2', cb, '?code=1&state=2'],
      [cb + '/?code=1#frag', cb, '?code=1', 'a trailing slash and a fragment'],
      [cb + '//?code=1', cb + '/', '?code=1'],
      [cb, cb, ''],
      [cb + '#x?code=1', cb, '', 'a "?" inside the fragment is no query'],
      [cb + '?', cb, ''],
      [cb + 'x?code=1', cb, null],
      ['veldakorrin://oauth/logout?x=1', cb, null],
      ['https://oauth/callback?code=1', cb, null, 'another scheme'],
      ['https://app.test/oauth-callback?code=1&state=s', 'https://app.test/oauth-callback', '?code=1&state=s'],
      ['https://app.test/registrieren', 'https://app.test/oauth-callback', null],
      [null, cb, null],
    ];
    eachRow(rows, ([url, uri, want, why]) => {
      assert.equal(redirectSearch(url, uri), want, why ?? String(url));
    });
  });

  test('decodeJwt', () => {
    const rows = [
      [fakeJwt({ nonce: 'n', name: 'Jürgen' }), { nonce: 'n', name: 'Jürgen' }],
      ['a.' + Buffer.from('[1,2]').toString('base64url') + '.c', null],
      ['a.' + Buffer.from('not json').toString('base64url') + '.c', null],
      ['a.b+c.d', null],
      ['only-one-part', null],
      ['', null],
      [null, null],
    ];
    eachRow(rows, ([token, want]) => {
      assert.deepEqual(decodeJwt(token), want, String(token));
    });
  });
});

describe('accessToken', () => {
  test('no request while more than 30 s are left; at 30 s a renewal', async () => {
    const world = signedIn({ respond: () => json(200, tokenAnswer({ access_token: 'acc-2', refresh_token: 'ref-2' })) }, { left: 30_001 });
    assert.equal(await world.auth.accessToken(), 'acc-0');
    assert.equal(world.requests.length, 0);
    world.clock.t += 1;
    assert.equal(await world.auth.accessToken(), 'acc-2');
    assert.deepEqual(world.form(), { client_id: 'veldakorrin-webapp', grant_type: 'refresh_token', refresh_token: 'ref-0' });
    assert.equal(await world.auth.accessToken(), 'acc-2');
    assert.equal(world.requests.length, 1);
  });

  test('concurrent callers share one request', async () => {
    let release;
    const gate = new Promise((r) => {
      release = r;
    });
    const world = signedIn(
      {
        respond: async () => {
          await gate;
          return json(200, tokenAnswer({ access_token: 'acc-2' }));
        },
      },
      { left: 1000 },
    );
    const calls = [world.auth.accessToken(), world.auth.accessToken(), world.auth.accessToken(true)];
    await new Promise((r) => setTimeout(r, 10));
    release();
    assert.deepEqual(await Promise.all(calls), ['acc-2', 'acc-2', 'acc-2']);
    assert.equal(world.requests.length, 1);
  });

  test('an answer without refresh or ID token keeps the previous ones', async () => {
    const world = signedIn({ respond: () => json(200, { access_token: 'acc-2', expires_in: 100 }) }, { left: 0 });
    await world.auth.accessToken();
    assert.deepEqual(world.secure.peek(), { accessToken: 'acc-2', refreshToken: 'ref-0', idToken: 'id-0', expiresAt: world.clock.t + 100_000 });
  });

  test('a 502 keeps the tokens and blocks renewals for 15 s', async () => {
    let answer = () => json(502, { success: false, code: 'http_502' });
    const world = signedIn({ respond: () => answer() }, { left: 0 });
    await assert.rejects(world.auth.accessToken(), { code: 'token_error', status: 502 });
    assert.equal(world.secure.peek().refreshToken, 'ref-0', 'tokens kept');
    assert.equal(isFatalTokenError({ code: 'token_error' }), false);
    world.clock.t += 14_999;
    await assert.rejects(world.auth.accessToken(), { code: 'network' });
    assert.equal(world.requests.length, 1, 'blocked: no request');
    world.clock.t += 1;
    answer = () => json(200, tokenAnswer({ access_token: 'acc-2' }));
    assert.equal(await world.auth.accessToken(), 'acc-2');
    assert.equal(world.requests.length, 2);
  });

  test('the online event lifts the block', async () => {
    let down = true;
    const world = signedIn({ respond: () => (down ? Promise.reject(new TypeError('offline')) : json(200, tokenAnswer())) }, { left: 0 });
    await assert.rejects(world.auth.accessToken(), { code: 'network' });
    down = false;
    await assert.rejects(world.auth.accessToken(), { code: 'network' });
    assert.equal(world.requests.length, 1);
    world.auth.unblock();
    assert.equal(await world.auth.accessToken(), 'acc-1');
  });

  test('fatal refusal: signed out, unless another window stored a newer set', async () => {
    await eachRow(['invalid_grant', 'invalid_client', 'unauthorized_client'], async (code) => {
      const world = signedIn({ respond: () => json(400, { error: code }) }, { left: 0 });
      await assert.rejects(world.auth.accessToken(), { code });
      assert.equal(world.secure.peek(), null, code);
      assert.equal(world.auth.isLoggedIn(), false);
      assert.deepEqual(world.broadcasts, [{ type: 'tokens' }]);
      world.clock.t += 1;
      assert.equal(await world.auth.accessToken(), null, 'afterwards a guest, without a request');
      assert.equal(world.requests.length, 1);
    });

    const world = signedIn({
      respond: () => {
        // The other window's renewal lands while this one's request is under way.
        world.secure.put({ accessToken: 'acc-other', refreshToken: 'ref-other', idToken: null, expiresAt: world.clock.t + 3_600_000 });
        return json(400, { error: 'invalid_grant' });
      },
    }, { left: 0 });
    assert.equal(await world.auth.accessToken(), 'acc-other');
    assert.equal(world.secure.peek().refreshToken, 'ref-other');
    assert.equal(world.auth.isLoggedIn(), true);
  });

  test('signed out, or expired without a refresh token', async () => {
    const guest = createWorld();
    assert.equal(await guest.auth.accessToken(), null);
    assert.equal(await guest.auth.loadTokens(), false);
    const stale = signedIn({}, { left: -1, refresh: null });
    assert.equal(await stale.auth.accessToken(), null);
    assert.equal(stale.secure.peek(), null, 'the useless set is cleared');
    assert.equal(stale.requests.length, 0);
  });

  test('another window signed out while this one waited for the lock: no renewal, no new set', async () => {
    const world = signedIn({ respond: () => json(200, tokenAnswer()) }, { left: 0 });
    await world.auth.loadTokens();
    world.secure.map.clear();
    assert.equal(await world.auth.accessToken(), null);
    assert.equal(world.requests.length, 0);
    assert.equal(world.secure.peek(), null);
  });

  test('a refused read of the store', async () => {
    const world = createWorld();
    world.secure.get = async () => {
      throw 'keychain';
    };
    await assert.rejects(world.auth.accessToken(), { code: 'storage', description: 'keychain' });
    assert.equal(await world.auth.loadTokens(), false);
  });

  test('currentToken and isLoggedIn', async () => {
    const rows = [
      // left ms, refresh token → currentToken, isLoggedIn
      [5001, 'r', 'acc-0', true],
      [5000, 'r', null, true],
      [1, null, null, true],
      [0, null, null, false],
      [-1, 'r', null, true],
    ];
    await eachRow(rows, async ([left, refresh, token, loggedIn]) => {
      const world = signedIn({}, { left, refresh });
      assert.equal(world.auth.currentToken(), null, 'before the store was read');
      await world.auth.loadTokens();
      assert.equal(world.auth.currentToken(), token, `${left} ${refresh}`);
      assert.equal(world.auth.isLoggedIn(), loggedIn, `${left} ${refresh}`);
    });
  });

  test('a change announced by another window is read again', async () => {
    const world = signedIn({}, { left: 3_600_000 });
    assert.equal(await world.auth.accessToken(), 'acc-0');
    world.secure.put({ accessToken: 'acc-9', refreshToken: 'ref-9', idToken: null, expiresAt: world.clock.t + 3_600_000 });
    assert.equal(await world.auth.accessToken(), 'acc-0', 'nothing announced yet');
    world.auth.invalidate();
    assert.equal(world.auth.currentToken(), 'acc-0', 'the last known set serves until the store is read');
    assert.equal(await world.auth.accessToken(), 'acc-9');
  });

  test('two pages renewing with one store and one lock: one request, the other adopts', async () => {
    const secure = createSecureStore();
    const withLock = createLocks();
    const clock = { t: 1_700_000_000_000 };
    let n = 0;
    const respond = async () => {
      await new Promise((r) => setTimeout(r, 20));
      n++;
      return json(200, tokenAnswer({ access_token: `acc-${n}`, refresh_token: `ref-${n}` }));
    };
    const a = createWorld({ secure, withLock, clock, respond });
    const b = createWorld({ secure, withLock, clock, respond });
    secure.put({ accessToken: 'acc-0', refreshToken: 'ref-0', idToken: null, expiresAt: clock.t + 10_000 });
    assert.deepEqual(await Promise.all([a.auth.accessToken(), b.auth.accessToken()]), ['acc-1', 'acc-1']);
    assert.equal(a.requests.length + b.requests.length, 1);
  });
});

describe('two pages whose page storage shows the other page\'s writes late', () => {
  const SETTLE = 1000;

  /**
   * Pages A and B of one browser with a rotating token endpoint and a lock that tells whether its
   * holder waited. Each page sees its own writes to the token set at once, the other page's only when
   * the test delivers them (page storage of another renderer, with its storage event).
   */
  function twoPages({ firstAnswer = null, onRefusal = () => {} } = {}) {
    const clock = { t: 1_700_000_000_000 };
    let truth = JSON.stringify({ accessToken: 'acc-0', refreshToken: 'ref-0', idToken: 'id-0', expiresAt: clock.t + 10_000 });
    let valid = 'ref-0';
    let issued = 0;
    let answered = 0;
    const respond = async (req) => {
      await new Promise((r) => setTimeout(r, 5));
      if (answered++ === 0 && firstAnswer) return firstAnswer();
      const { refresh_token: used } = Object.fromEntries(new URLSearchParams(req.body));
      if (used !== valid) {
        onRefusal();
        return json(400, { error: 'invalid_grant', error_description: 'refresh token already used' });
      }
      valid = `ref-${++issued}`;
      return json(200, tokenAnswer({ access_token: `acc-${issued}`, refresh_token: valid }));
    };

    const inner = createLocks();
    let holders = 0;
    const withLock = async (name, fn) => {
      const waited = holders > 0;
      holders++;
      try {
        return await inner(name, () => fn({ waited }));
      } finally {
        holders--;
      }
    };

    const views = [];
    function view() {
      const v = { seen: truth, late: null };
      const write = (text) => {
        truth = text;
        v.seen = text;
        for (const other of views) if (other !== v) other.late = { text };
      };
      v.store = {
        get: async () => (v.seen === null ? null : JSON.parse(v.seen)),
        set: async (k, value) => write(JSON.stringify(value)),
        remove: async () => write(null),
        peek: () => (v.seen === null ? null : JSON.parse(v.seen)),
      };
      views.push(v);
      return v;
    }
    const page = () => {
      const v = view();
      const world = createWorld({ clock, respond, withLock, secure: v.store });
      world.view = v;
      return world;
    };
    const a = page();
    const b = page();
    return {
      a,
      b,
      stored: () => (truth === null ? null : JSON.parse(truth)),
      requests: () => a.requests.length + b.requests.length,
      /** The other page's write shows in this page's storage, and its storage event fires. */
      deliver(p) {
        if (p.view.late) p.view.seen = p.view.late.text;
        p.view.late = null;
        p.auth.invalidate();
      },
    };
  }

  // The page's bounded wait for its storage: its timer is running.
  const settleTimer = (p) => p.timers.find((t) => t.ms === SETTLE && !t.cancelled);
  async function until(check) {
    for (let i = 0; i < 100 && !check(); i++) await new Promise((r) => setTimeout(r, 1));
    return !!check();
  }

  test('the page that waited for the lock adopts the new set once its storage shows it, without a request', async () => {
    const rows = [
      ['the storage event', () => {}],
      ['the broadcast first, the storage event later', (p) => p.auth.invalidate()],
    ];
    await eachRow(rows, async ([name, before]) => {
      const pages = twoPages();
      const { a, b } = pages;
      const tb = Promise.all([a.auth.accessToken(), b.auth.accessToken()]);
      assert.ok(await until(() => a.requests.length === 1 && b.view.late), `${name}: A renewed and stored`);
      assert.ok(await until(() => settleTimer(b)), `${name}: B waits for its storage instead of sending the old refresh token`);
      before(b);
      await new Promise((r) => setTimeout(r, 10));
      assert.equal(b.requests.length, 0, `${name}: no request while the storage is still old`);
      pages.deliver(b);
      assert.deepEqual(await tb, ['acc-1', 'acc-1'], name);
      assert.equal(pages.requests(), 1, name);
      assert.equal(pages.stored().refreshToken, 'ref-1', name);
      assert.deepEqual(b.broadcasts, [], `${name}: B neither wrote nor cleared the set`);
      assert.equal(settleTimer(b), undefined, `${name}: the wait's timer is cancelled`);
    });
  });

  test('the wait is bounded: when the first page stored nothing, the second renews after it', async () => {
    const pages = twoPages({ firstAnswer: () => json(502, { success: false }) });
    const { a, b } = pages;
    const ta = a.auth.accessToken().catch((e) => e.code);
    const tb = b.auth.accessToken();
    assert.equal(await ta, 'token_error');
    assert.ok(await until(() => settleTimer(b)), 'B waits');
    assert.equal(b.requests.length, 0);
    settleTimer(b).fn();
    assert.equal(await tb, 'acc-1');
    assert.deepEqual(b.form(), { client_id: 'veldakorrin-webapp', grant_type: 'refresh_token', refresh_token: 'ref-0' });
    assert.equal(pages.stored().refreshToken, 'ref-1');
  });

  test('a refusal while another page\'s announced set has not yet shown clears nothing', async () => {
    let b;
    const pages = twoPages({ onRefusal: () => b.auth.invalidate() }); // the broadcast arrives during the request
    const { a } = pages;
    b = pages.b;
    const ta = a.auth.accessToken();
    const tb = b.auth.accessToken();
    assert.equal(await ta, 'acc-1');
    assert.ok(await until(() => settleTimer(b)), 'B waits');
    settleTimer(b).fn(); // the new set is later than the bound: B sends the old refresh token
    assert.ok(await until(() => b.requests.length === 1 && settleTimer(b)), 'refused, B waits again for the announced set');
    assert.deepEqual(b.broadcasts, [], 'nothing cleared yet');
    pages.deliver(b);
    assert.equal(await tb, 'acc-1');
    assert.equal(pages.stored().refreshToken, 'ref-1', 'the set A stored survives');
    assert.deepEqual(b.broadcasts, []);
    assert.equal(b.auth.isLoggedIn(), true);
    assert.equal(await a.auth.accessToken(), 'acc-1', 'A stays signed in');
  });
});

describe('two pages against the rotating stand-in', () => {
  let standin;
  before(async () => {
    standin = await start({ port: 0 });
  });
  after(() => standin.close());

  const viaNetwork = (req) => fetch(req.url, { method: req.method, headers: req.headers, body: req.body });

  async function signInThrough(world) {
    await world.auth.login('/partien');
    const res = await fetch(world.opened.at(-1)[0], { redirect: 'manual' });
    assert.equal(res.status, 302);
    return world.auth.handleCallback(redirectSearch(res.headers.get('location'), world.redirect));
  }

  function page(shared) {
    const world = createWorld({
      ...shared,
      apiBase: standin.url,
      redirectUri: standin.url + '/oauth-callback',
      respond: viaNetwork,
    });
    world.redirect = standin.url + '/oauth-callback';
    return world;
  }

  test('exactly one renewal; the other page adopts the new set', async () => {
    standin.state.oauth.autoLogin = 'anna';
    standin.state.oauth.tokenDelay = 100;
    const shared = { secure: createSecureStore(), withLock: createLocks(), clock: { t: Date.now() } };
    const a = page(shared);
    const b = page(shared);
    assert.equal(await signInThrough(a), '/partien');
    const first = shared.secure.peek();
    assert.ok(first.refreshToken && first.idToken);
    assert.equal(await b.auth.accessToken(), first.accessToken, 'the second page reads the same set');
    standin.state.oauth.log.length = 0;

    shared.clock.t += 3_600_000 - 10_000; // both pages now see a token that expires in 10 s
    const [ta, tb] = await Promise.all([a.auth.accessToken(), b.auth.accessToken()]);
    const grants = standin.state.oauth.log.filter((e) => e.grant === 'refresh_token');
    assert.deepEqual(grants.map((e) => e.ok), [true], 'one refresh request, and it succeeded');
    assert.equal(ta, tb);
    const renewed = shared.secure.peek();
    assert.equal(renewed.accessToken, ta);
    assert.notEqual(renewed.refreshToken, first.refreshToken, 'the refresh token rotated');
    assert.equal(renewed.idToken, first.idToken, 'the ID token is kept');

    const profile = await fetch(standin.url + '/api/auth/profile', { headers: { Authorization: 'Bearer ' + ta } });
    assert.equal((await profile.json()).user.nick, 'anna');

    // Without the lock the same race signs the member out: the used refresh token is refused.
    const reuse = await fetch(standin.url + '/oauth/token', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ client_id: 'veldakorrin-webapp', grant_type: 'refresh_token', refresh_token: first.refreshToken }),
    });
    assert.equal(reuse.status, 400);
    assert.equal((await reuse.json()).error, 'invalid_grant');
  });
});

describe('signing out', () => {
  test('order, requests, and the answer in the shell', async () => {
    const world = signedIn(
      { native: true, clientId: 'veldakorrin-desktop', respond: () => json(200, { success: true }) },
      { left: 10_001 },
    );
    world.prefs.set('lastUser', { id: 1 });
    world.events.length = 0;
    const left = await world.auth.logout({
      pushEndpoint: 'https://push.example/abc',
      device: { path: '/api/push/apns', token: 'a'.repeat(64) },
    });
    assert.equal(left, false, 'the shell stays in the page');
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(world.events, [
      'prefs signOutPending=true',
      'secure.remove',
      'kv.clear',
      'broadcast tokens',
      'prefs lastUser=null',
      'broadcast logout',
      'fetch DELETE /api/push/subscriptions',
      'fetch DELETE /api/push/apns',
      'fetch POST /oauth/token/revocation',
    ]);
    assert.equal(world.secure.peek(), null);
    assert.equal(world.prefs.has('signOutPending'), false, 'the removal went through: nothing left to remove');
    assert.equal(world.kvCleared, 1, 'device copies and the move queue are gone');
    assert.equal(world.auth.isLoggedIn(), false);
    const [push, device, revoke] = world.requests;
    assert.equal(new URL(push.url).searchParams.get('endpoint'), 'https://push.example/abc');
    assert.equal(push.headers.Authorization, 'Bearer acc-0');
    assert.equal(new URL(device.url).searchParams.get('token'), 'a'.repeat(64));
    assert.equal(revoke.headers.Authorization, undefined, 'revocation carries no bearer token');
    assert.deepEqual(Object.fromEntries(new URLSearchParams(revoke.body)), {
      client_id: 'veldakorrin-desktop',
      token: 'ref-0',
      token_type_hint: 'refresh_token',
    });
    assert.ok(world.requests.every((r) => r.keepalive === false), 'never keepalive in a shell');
    assert.deepEqual(world.left, []);
  });

  test('push deletions only with an access token valid for more than 10 s; unknown device paths never', async () => {
    const rows = [
      [10_000, { path: '/api/push/fcm', token: 't' }, ['/oauth/token/revocation']],
      [10_001, { path: '/api/push/fcm', token: 't' }, ['/api/push/fcm', '/oauth/token/revocation']],
      [60_000, { path: '/api/me', token: 't' }, ['/oauth/token/revocation']],
      [60_000, { path: '/api/push/apns', token: '' }, ['/oauth/token/revocation']],
    ];
    await eachRow(rows, async ([left, device, paths]) => {
      const world = signedIn({ respond: () => json(200, {}) }, { left });
      await world.auth.logout({ device });
      await new Promise((r) => setTimeout(r, 0));
      assert.deepEqual(world.requests.map((r) => new URL(r.url).pathname), paths, JSON.stringify([left, device]));
    });
    const guest = createWorld();
    await guest.auth.logout({ pushEndpoint: 'https://push.example/x' });
    assert.deepEqual(guest.requests, [], 'no set, no requests');
  });

  test('a hanging step is awaited at most 3 s; its failure only reaches the console', async () => {
    let failLater;
    const kv = {
      clear: () =>
        new Promise((_, reject) => {
          failLater = reject;
        }),
    };
    const world = signedIn({ kv, native: true, respond: () => json(200, {}) });
    let done = false;
    const out = world.auth.logout().then((v) => {
      done = true;
      return v;
    });
    await new Promise((r) => setTimeout(r, 10));
    assert.equal(done, false, 'waits for the hanging step');
    const limits = world.timers.filter((t) => !t.cancelled && t.ms === 3000);
    assert.equal(limits.length, 1, 'one 3 s limit still running (the finished step cancelled its own)');
    assert.ok(!world.events.includes('broadcast logout'));
    limits[0].fn();
    assert.equal(await out, false);
    assert.ok(world.events.includes('broadcast logout'));
    assert.ok(world.requests.some((r) => r.url.endsWith('/oauth/token/revocation')));
    failLater(new Error('idb gone'));
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(world.logs.map((l) => l.slice(0, 2)), [['logout', 'device store']]);
  });

  // A locked keyring refuses the removal: the sign-out says so, the set stays in the store, and neither this page
  // nor a later start of the program signs in with it; the removal is tried again before every read until it goes.
  test('a removal the secure store refuses is reported, and no later page uses the kept set', async () => {
    const world = signedIn({ native: true, respond: () => json(503, {}) });
    world.secure.refuseRemove = new Error('keychain');
    const kept = [];
    assert.equal(await world.auth.logout({ onKept: (err) => kept.push(err.message) }), false);
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(kept, ['keychain'], 'the caller hears of it once');
    assert.equal(world.secure.peek().refreshToken, 'ref-0', 'the set is still in the store');
    assert.equal(world.prefs.get('signOutPending'), true);
    assert.ok(world.events.includes('broadcast logout'), 'the page turns to guest all the same');
    assert.ok(world.requests.some((r) => r.url.endsWith('/oauth/token/revocation')), 'revocation tried (and failed)');
    assert.deepEqual(world.logs.map((l) => l.slice(0, 2)), [['logout', 'tokens']]);

    const rows = [
      ['the same page reads again', () => world],
      ['a second window', () => createWorld({ secure: world.secure, prefs: world.prefs })],
      ['the next start, the keyring still locked', () => createWorld({ secure: world.secure, prefs: world.prefs })],
    ];
    await eachRow(rows, async ([why, page]) => {
      const p = page();
      p.auth.invalidate();
      world.secure.calls.length = 0;
      assert.equal(await p.auth.loadTokens(), false, why);
      assert.equal(await p.auth.accessToken(), null, why);
      assert.deepEqual(world.secure.calls, [['remove', 'tokens']], `${why}: the removal is tried again, nothing read`);
      assert.equal(world.prefs.get('signOutPending'), true, why);
    });

    world.secure.refuseRemove = null;
    const unlocked = createWorld({ secure: world.secure, prefs: world.prefs });
    assert.equal(await unlocked.auth.loadTokens(), false, 'the start after unlocking: a guest');
    assert.equal(world.secure.peek(), null, 'and the set is gone now');
    assert.equal(world.prefs.has('signOutPending'), false);
  });

  test('a refusal after the 3 s limit is still reported; a new sign-in lifts the mark', async () => {
    const world = signedIn({ native: true, respond: () => json(200, tokenAnswer()) });
    let refuse;
    world.secure.holdRemove = () =>
      new Promise((_, reject) => {
        refuse = reject;
      });
    const kept = [];
    const out = world.auth.logout({ onKept: (err) => kept.push(err.message) });
    await new Promise((r) => setTimeout(r, 0));
    for (const limit of world.timers.filter((t) => !t.cancelled && t.ms === 3000)) limit.fn();
    assert.equal(await out, false, 'the sign-out ends without waiting for the store');
    assert.deepEqual(kept, []);
    refuse(new Error('keychain'));
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(kept, ['keychain'], 'the late refusal reaches the caller');
    assert.equal(world.prefs.get('signOutPending'), true);

    // Signing in again stores a new set: that one is wanted, and the next page uses it.
    world.secure.holdRemove = null;
    world.secure.refuseRemove = new Error('keychain');
    await world.auth.login('/');
    const flow = world.flow();
    await world.auth.handleCallback(`?code=c1&state=${flow.state}`);
    assert.equal(world.prefs.has('signOutPending'), false);
    const next = createWorld({ secure: world.secure, prefs: world.prefs });
    assert.equal(await next.auth.loadTokens(), true);
    assert.equal(await next.auth.accessToken(), 'acc-1');
  });

  test('a browser leaves for the end-session page unless local, offline or switched off', async () => {
    const rows = [
      [{}, true],
      [{ localHost: true }, false],
      [{ online: false }, false],
      [{ endSession: false }, false],
      [{ native: true }, false],
    ];
    await eachRow(rows, async ([options, leaves]) => {
      const world = signedIn({ ...options, lang: 'it', respond: () => json(200, {}) });
      assert.equal(await world.auth.logout(), leaves, JSON.stringify(options));
      if (leaves) {
        const u = new URL(world.left[0]);
        assert.equal(u.origin + u.pathname, API + '/oauth/session/end');
        assert.deepEqual(Object.fromEntries(u.searchParams), {
          id_token_hint: 'id-0',
          post_logout_redirect_uri: API + '/',
          client_id: 'veldakorrin-webapp',
          ui_locales: 'it',
        });
        assert.ok(world.requests.every((r) => r.keepalive === true), 'same origin: the requests survive the page');
      } else {
        assert.deepEqual(world.left, []);
      }
    });
  });

  test('resetLogin and freshLogin', async () => {
    const world = signedIn();
    world.prefs.set('lastUser', { id: 1 });
    await world.auth.login('/alt');
    await world.auth.freshLogin('/konto');
    assert.equal(world.secure.peek(), null);
    assert.equal(world.prefs.get('lastUser'), null);
    assert.equal(world.flow().returnTo, '/konto', 'the old flow is replaced');
    assert.equal(new URL(world.opened.at(-1)[0]).searchParams.get('prompt'), 'login consent');
  });
});

describe('token exchange', () => {
  test('onboarding code of an in-app onboarding', async () => {
    const world = createWorld({ native: true, clientId: 'veldakorrin-desktop', respond: () => json(200, tokenAnswer()) });
    assert.equal(world.auth.nativeNext(), '/');
    world.auth.rememberNativeNext('/spielen');
    assert.equal(await world.auth.finishNativeOnboarding('ob-1'), '/spielen');
    assert.deepEqual(world.form(), {
      client_id: 'veldakorrin-desktop',
      grant_type: 'urn:ietf:params:oauth:grant-type:token-exchange',
      scope: 'openid profile email offline_access api',
      subject_token: 'ob-1',
      subject_token_type: 'urn:veldakorrin:token-type:onboarding-code',
    });
    assert.equal(world.secure.peek().accessToken, 'acc-1');
    assert.equal(world.auth.nativeNext(), '/', 'the target is used once');
  });

  test('native Apple sign-in: none in this shell; an API that cannot exchange falls back to the browser', async () => {
    const none = createWorld({ native: true });
    assert.equal(await none.auth.appleLogin('/'), null);

    let nonceHash;
    const world = createWorld({
      native: true,
      canAppleSignIn: true,
      appleSignIn: async ({ nonce }) => {
        nonceHash = nonce;
        return { identityToken: 'apple.jwt.x', givenName: 'Eva' };
      },
      respond: () => json(400, { error: 'invalid_grant', error_description: 'apple_native_not_configured' }),
    });
    assert.equal(await world.auth.appleLogin('/menue'), null);
    const form = world.form();
    assert.equal(form.subject_token, 'apple.jwt.x');
    assert.equal(form.subject_token_type, 'urn:ietf:params:oauth:token-type:id_token');
    assert.equal(form.vn_given_name, 'Eva');
    const hex = [...new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(form.vn_nonce)))]
      .map((b) => b.toString(16).padStart(2, '0'))
      .join('');
    assert.equal(nonceHash, hex, 'the shell got the SHA-256 of the raw nonce');
    const [address, opts] = world.opened[0];
    assert.deepEqual(opts, { via: 'system' });
    assert.equal(new URL(address).searchParams.get('vn_idp'), 'apple');
  });
});
