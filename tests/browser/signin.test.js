// The sign-in client, the token store and the API client in Chromium against the stand-in, as a plain
// browser page and inside the fake shell. The pages load only these modules (a bare page stands in for
// the entry page), so that nothing else of the start-up asks for tokens meanwhile.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(() => {
  Object.assign(world.standin.state.oauth, { autoLogin: null, tokenDelay: 0, accessTtl: 3600 });
  world.standin.state.oauth.log.length = 0;
  world.standin.state.demo.rejectLangs = [];
  world.standin.faults.clear();
});

const BARE = '<!doctype html><html lang="de"><head><meta charset="utf-8"><title>t</title></head><body></body></html>';

/**
 * A context whose "/bare" and "/oauth-callback" pages are bare documents on the stand-in's origin. The
 * sign-in reaches the callback by a redirect, which no route sees: there the entry page answers, so its
 * start-up module is served empty, or it would finish the sign-in and renew tokens beside the test.
 */
async function bareContext() {
  const context = await world.browser.newContext();
  const serve = (route) => route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: BARE });
  await context.route(`${world.standin.url}/bare*`, serve);
  await context.route(`${world.standin.url}/oauth-callback*`, serve);
  await context.route(`${world.standin.url}/app/main.js`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8', body: '' }),
  );
  return context;
}

async function bare(context, shellEnv) {
  const page = await context.newPage();
  const problems = await watchPage(page);
  const shell = shellEnv ? await installFakeShell(page, { env: { apiBase: world.standin.url, ...shellEnv } }) : null;
  await page.goto(world.standin.url + '/bare');
  return { page, problems, shell };
}

/** What the shell's browser way does: open the address, follow the sign-in, hand back the redirect. */
async function shellSignIn(args) {
  const res = await fetch(args.url, { redirect: 'manual' });
  return res.status === 302 ? res.headers.get('location') : null;
}

describe('signing in', () => {
  test('by redirect in a plain browser, through the sign-in form, back to the page it started from', async () => {
    const context = await bareContext();
    const { page, problems } = await bare(context);
    await page.evaluate(() => {
      import('/app/auth.js').then((a) => a.login('/partien/5?zug=3'));
    });
    await page.waitForURL((u) => u.pathname === '/oauth/auth');
    const q = new URL(page.url()).searchParams;
    assert.equal(q.get('client_id'), 'veldakorrin-webapp');
    assert.equal(q.get('redirect_uri'), world.standin.url + '/oauth-callback');
    assert.equal(q.has('vn_ui'), false);
    await page.fill('#nick', 'anna');
    await page.fill('#password', 'anna-demo');
    await Promise.all([page.waitForURL((u) => u.pathname === '/oauth-callback'), page.click('#login')]);

    const result = await page.evaluate(async () => {
      const auth = await import('/app/auth.js');
      const api = await import('/app/api.js');
      const back = await auth.handleCallback(location.search);
      const user = (await api.get('/api/auth/profile')).user;
      return {
        back,
        nick: user.nick,
        flow: sessionStorage.getItem('vk.oauthFlow'),
        stored: Object.keys(JSON.parse(localStorage.getItem('vk.secure.tokens'))),
        loggedIn: auth.isLoggedIn(),
        again: await auth.handleCallback(location.search).catch((e) => e.code),
      };
    });
    assert.deepEqual(result, {
      back: '/partien/5?zug=3',
      nick: 'anna',
      flow: null,
      stored: ['accessToken', 'refreshToken', 'idToken', 'expiresAt'],
      loggedIn: true,
      again: 'state',
    });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('cancelled at the sign-in form: access_denied', async () => {
    const context = await bareContext();
    const { page } = await bare(context);
    await page.evaluate(() => {
      import('/app/auth.js').then((a) => a.login('/'));
    });
    await page.waitForURL((u) => u.pathname === '/oauth/auth');
    await Promise.all([page.waitForURL((u) => u.pathname === '/oauth-callback'), page.click('#cancel')]);
    const err = await page.evaluate(async () => {
      const { handleCallback } = await import('/app/auth.js');
      const { loginErrorKind } = await import('/app/loginerror.js');
      return handleCallback(location.search).catch((e) => ({ code: e.code, kind: loginErrorKind(e), stored: localStorage.getItem('vk.secure.tokens') }));
    });
    assert.deepEqual(err, { code: 'access_denied', kind: 'cancelled', stored: null });
    await context.close();
  });

  test('in the shell through open_auth: the token set lands in the shell\'s store, not in page storage', async () => {
    world.standin.state.oauth.autoLogin = 'bert';
    const context = await bareContext();
    const { page, shell, problems } = await bare(context, {});
    shell.answer('open_auth', shellSignIn);
    const result = await page.evaluate(async () => {
      const auth = await import('/app/auth.js');
      const platform = await import('/app/platform.js');
      let finished;
      const done = new Promise((r) => {
        finished = r;
      });
      platform.setAuthRedirect((url) => {
        const search = auth.redirectSearch(url);
        finished(search === null ? 'not a callback' : auth.handleCallback(search));
      });
      const answer = await auth.login('/spielen', { via: 'fenster' });
      const back = await done;
      const api = await import('/app/api.js');
      return {
        answer: answer.split('?')[0],
        back,
        nick: (await api.get('/api/auth/profile')).user.nick,
        local: Object.keys(localStorage).filter((k) => k.startsWith('vk.secure')),
      };
    });
    assert.deepEqual(result, { answer: 'veldakorrin://oauth/callback', back: '/spielen', nick: 'bert', local: [] });
    const [call] = shell.named('open_auth');
    const q = new URL(call.a.url).searchParams;
    assert.deepEqual([call.a.via, q.get('client_id'), q.get('redirect_uri'), q.get('vn_ui')], ['fenster', 'veldakorrin-desktop', 'veldakorrin://oauth/callback', 'fenster']);
    const set = JSON.parse(shell.secureStore.get('tokens'));
    assert.deepEqual(Object.keys(set), ['accessToken', 'refreshToken', 'idToken', 'expiresAt']);

    // Signing out in the shell: the page stays, the refresh token is revoked, nothing stays behind.
    await page.evaluate(async () => (await import('/app/platform.js')).kv.set('api:u:/api/dashboard', { owner: '102', value: {} }));
    const out = await page.evaluate(async () => {
      const auth = await import('/app/auth.js');
      const left = await auth.logout();
      const platform = await import('/app/platform.js');
      return { left, copy: await platform.kv.get('api:u:/api/dashboard'), loggedIn: auth.isLoggedIn() };
    });
    assert.deepEqual(out, { left: false, copy: undefined, loggedIn: false });
    assert.equal(shell.secureStore.has('tokens'), false);
    await waitFor(() => world.standin.state.oauth.revocations.some((r) => r.token === set.refreshToken));
    assert.deepEqual(problems, []);
    await context.close();
  });
});

async function waitFor(check, ms = 3000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('renewal across pages', () => {
  test('two pages renewing at once against the rotating stand-in: one renewal, the other adopts the new set', async () => {
    world.standin.state.oauth.autoLogin = 'anna';
    world.standin.state.oauth.accessTtl = 20; // below the 30 s margin: every call wants a renewal
    const context = await bareContext();
    const a = await bare(context);
    const b = await bare(context);
    await a.page.evaluate(() => {
      import('/app/auth.js').then((m) => m.login('/'));
    });
    await a.page.waitForURL((u) => u.pathname === '/oauth-callback');
    await a.page.evaluate(async () => (await import('/app/auth.js')).handleCallback(location.search));
    const before = await a.page.evaluate(() => JSON.parse(localStorage.getItem('vk.secure.tokens')));
    assert.equal(await b.page.evaluate(async () => (await import('/app/auth.js')).loadTokens()), true);

    world.standin.state.oauth.log.length = 0;
    world.standin.state.oauth.tokenDelay = 300;
    world.standin.state.oauth.accessTtl = 3600;
    const renew = () => import('/app/auth.js').then((m) => m.accessToken());
    const [ta, tb] = await Promise.all([a.page.evaluate(renew), b.page.evaluate(renew)]);
    assert.deepEqual(world.standin.state.oauth.log.map((e) => [e.grant, e.ok]), [['refresh_token', true]]);
    assert.equal(ta, tb);
    assert.notEqual(ta, before.accessToken);
    const after = await a.page.evaluate(() => JSON.parse(localStorage.getItem('vk.secure.tokens')));
    assert.equal(after.accessToken, ta);
    assert.notEqual(after.refreshToken, before.refreshToken);
    assert.equal(after.idToken, before.idToken);
    assert.deepEqual([...a.problems, ...b.problems], []);
    await context.close();
  });
});

describe('API client against the stand-in', () => {
  test('a 401 about the token renews once; a rejected language falls back to English; a 503 serves the device copy', async () => {
    world.standin.state.oauth.autoLogin = 'anna';
    const context = await bareContext();
    const { page } = await bare(context);
    await page.evaluate(() => {
      import('/app/auth.js').then((m) => m.login('/'));
    });
    await page.waitForURL((u) => u.pathname === '/oauth-callback');
    await page.evaluate(async () => {
      const auth = await import('/app/auth.js');
      await auth.handleCallback(location.search);
      const { store } = await import('/app/store.js');
      const api = await import('/app/api.js');
      store.set('user', (await api.get('/api/auth/profile')).user);
    });

    await fetch(world.standin.url + '/__standin/oauth', { method: 'POST', body: JSON.stringify({ expireAccessTokens: true }) });
    world.standin.state.oauth.log.length = 0;
    const account = await page.evaluate(async () => (await (await import('/app/api.js')).get('/api/me/account', null, { ttl: 0 })).account.nick);
    assert.equal(account, 'anna');
    assert.deepEqual(world.standin.state.oauth.log.map((e) => e.grant), ['refresh_token']);

    world.standin.state.demo.rejectLangs = ['it'];
    const dash = await page.evaluate(async () => {
      const api = await import('/app/api.js');
      const first = await api.get('/api/dashboard', { lang: 'it' }, { offline: true });
      return { lang: first.lang, offline: first.offline ?? false };
    });
    assert.deepEqual(dash, { lang: 'en', offline: false });

    world.standin.faults.add({ path: '/api/dashboard', status: 503 });
    const copy = await page.evaluate(async () => {
      const api = await import('/app/api.js');
      const { store } = await import('/app/store.js');
      const seen = [];
      store.on('reachable', (v) => seen.push(v));
      api.timing.retryWait = 10;
      const answer = await api.get('/api/dashboard', { lang: 'it' }, { offline: true, fresh: true });
      const probe = await api.ping();
      return { lang: answer.lang, offline: answer.offline, seen, probe };
    });
    assert.deepEqual(copy, { lang: 'en', offline: true, seen: [false, true], probe: true });
    await context.close();
  });
});
