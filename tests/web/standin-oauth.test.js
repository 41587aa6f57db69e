// The stand-in's authorisation server and member endpoints, spoken to over HTTP as the page does.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';
import { eachRow } from './fixtures/rows.mjs';

let standin;
before(async () => {
  standin = await start({ port: 0 });
});
after(() => standin.close());

const DESKTOP = { client_id: 'veldakorrin-desktop', redirect_uri: 'veldakorrin://oauth/callback' };
const webapp = () => ({ client_id: 'veldakorrin-webapp', redirect_uri: standin.url + '/oauth-callback' });

function pkce() {
  const verifier = randomBytes(48).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

function authUrl(client, { challenge, state = 'st-1', nonce = 'no-1', extra = {} } = {}) {
  const q = new URLSearchParams({
    ...client,
    response_type: 'code',
    scope: 'openid profile email offline_access api',
    prompt: 'consent',
    state,
    nonce,
    code_challenge: challenge,
    code_challenge_method: 'S256',
    ui_locales: 'de',
    ...extra,
  });
  return `${standin.url}/oauth/auth?${q}`;
}

const form = (path, fields) =>
  fetch(standin.url + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields),
    redirect: 'manual',
  });

/** Submits the sign-in form as a person would; answers the redirect's parameters (or the page). */
async function signIn(client, { nick = 'anna', password = `${nick}-demo`, action = 'login', challenge, state = 'st-1' } = {}) {
  const page = await fetch(authUrl(client, { challenge, state }));
  const html = await page.text();
  const hidden = Object.fromEntries([...html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)].map((m) => [m[1], m[2].replace(/&amp;/g, '&')]));
  const res = await form('/oauth/auth', { ...hidden, nick, password, action });
  if (res.status !== 302) return { status: res.status, html: await res.text() };
  const location = res.headers.get('location');
  return { location, params: Object.fromEntries(new URL(location).searchParams) };
}

async function codeFor(client, nick = 'anna') {
  const { verifier, challenge } = pkce();
  const { params } = await signIn(client, { nick, challenge });
  return { code: params.code, verifier };
}

async function tokens(client = DESKTOP, nick = 'anna') {
  const { code, verifier } = await codeFor(client, nick);
  const res = await form('/oauth/token', { client_id: client.client_id, grant_type: 'authorization_code', code, redirect_uri: client.redirect_uri, code_verifier: verifier });
  assert.equal(res.status, 200);
  return res.json();
}

const profile = async (access) => {
  const res = await fetch(standin.url + '/api/auth/profile', { headers: access ? { Authorization: 'Bearer ' + access } : {} });
  return { status: res.status, body: await res.json() };
};

describe('authorisation', () => {
  test('unknown clients and redirect URIs get a page, never a redirect', async () => {
    const { challenge } = pkce();
    const rows = [
      { client_id: 'other', redirect_uri: DESKTOP.redirect_uri },
      { client_id: 'veldakorrin-desktop', redirect_uri: 'https://evil.example/cb' },
      { client_id: 'veldakorrin-webapp', redirect_uri: 'veldakorrin://oauth/callback' },
      { client_id: 'veldakorrin-desktop', redirect_uri: 'veldakorrin://oauth/callback/' },
    ];
    await eachRow(rows, async (client) => {
      const res = await fetch(authUrl(client, { challenge }), { redirect: 'manual' });
      assert.equal(res.status, 400, JSON.stringify(client));
      assert.equal(res.headers.get('location'), null);
    });
  });

  test('without PKCE S256, or another response type, the error goes back with the state', async () => {
    const { challenge } = pkce();
    const rows = [
      [{ code_challenge_method: 'plain' }, 'invalid_request'],
      [{ code_challenge: 'short' }, 'invalid_request'],
      [{ response_type: 'token' }, 'unsupported_response_type'],
    ];
    await eachRow(rows, async ([extra, error]) => {
      const res = await fetch(authUrl(DESKTOP, { challenge, extra }), { redirect: 'manual' });
      assert.equal(res.status, 302);
      const location = res.headers.get('location');
      assert.ok(location.startsWith('veldakorrin://oauth/callback?'), location);
      const u = new URL(location);
      assert.deepEqual([u.searchParams.get('error'), u.searchParams.get('state')], [error, 'st-1'], JSON.stringify(extra));
    });
  });

  test('the sign-in form: wrong password, cancel, a member, an external account', async () => {
    const { challenge } = pkce();
    const page = await fetch(authUrl(webapp(), { challenge }));
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-security-policy'), /default-src 'none'/);
    assert.match(await page.text(), /<form method="post" action="\/oauth\/auth">/);

    const wrong = await signIn(webapp(), { nick: 'anna', password: 'nope', challenge });
    assert.equal(wrong.status, 200);
    assert.match(wrong.html, /id="error"/);

    const cancelled = await signIn(webapp(), { action: 'cancel', password: '', challenge });
    assert.equal(cancelled.params.error, 'access_denied');
    assert.equal(cancelled.params.state, 'st-1');

    const ok = await signIn(webapp(), { challenge, state: 'a b&c' });
    assert.ok(ok.location.startsWith(standin.url + '/oauth-callback?'));
    assert.match(ok.params.code, /^[A-Za-z0-9_-]{32}$/);
    assert.equal(ok.params.state, 'a b&c');

    const extern = await signIn(DESKTOP, { nick: 'extern', challenge });
    assert.equal(extern.params.error, 'onboarding_required');
    assert.match(extern.params.vn_onboarding, /^[A-Za-z0-9_-]+$/);
    assert.equal(extern.params.state, 'st-1');
  });

  test('autoLogin answers at once as the demo member', async () => {
    const { challenge } = pkce();
    standin.state.oauth.autoLogin = 'bert';
    try {
      const res = await fetch(authUrl(DESKTOP, { challenge }), { redirect: 'manual' });
      assert.equal(res.status, 302);
      assert.ok(new URL(res.headers.get('location')).searchParams.get('code'));
    } finally {
      standin.state.oauth.autoLogin = null;
    }
  });
});

describe('token endpoint', () => {
  test('authorization_code: PKCE checked, codes single-use, client and redirect bound', async () => {
    const rows = [
      ['wrong verifier', (c) => ({ code_verifier: pkce().verifier }), 'invalid_grant'],
      ['short verifier', () => ({ code_verifier: 'abc' }), 'invalid_grant'],
      ['another redirect URI', () => ({ redirect_uri: 'veldakorrin://oauth/other' }), 'invalid_grant'],
      ['another client', () => ({ client_id: 'veldakorrin-webapp' }), 'invalid_grant'],
      ['unknown client', () => ({ client_id: 'x' }), 'invalid_client'],
      ['unknown code', () => ({ code: 'nope' }), 'invalid_grant'],
    ];
    await eachRow(rows, async ([name, change, error]) => {
      const c = await codeFor(DESKTOP);
      const res = await form('/oauth/token', {
        client_id: DESKTOP.client_id,
        grant_type: 'authorization_code',
        code: c.code,
        redirect_uri: DESKTOP.redirect_uri,
        code_verifier: c.verifier,
        ...change(c),
      });
      assert.equal((await res.json()).error, error, name);
      assert.equal(res.status, error === 'invalid_client' ? 401 : 400, name);
    });

    const c = await codeFor(DESKTOP);
    const fields = { client_id: DESKTOP.client_id, grant_type: 'authorization_code', code: c.code, redirect_uri: DESKTOP.redirect_uri, code_verifier: c.verifier };
    const first = await (await form('/oauth/token', fields)).json();
    assert.deepEqual(Object.keys(first).sort(), ['access_token', 'expires_in', 'id_token', 'refresh_token', 'scope', 'token_type']);
    const claims = JSON.parse(Buffer.from(first.id_token.split('.')[1], 'base64url'));
    assert.deepEqual([claims.nonce, claims.aud, claims.sub], ['no-1', 'veldakorrin-desktop', '101']);
    assert.equal((await profile(first.access_token)).body.user.nick, 'anna');
    const again = await form('/oauth/token', fields);
    assert.equal((await again.json()).error, 'invalid_grant');
    assert.equal((await profile(first.access_token)).body.code, 'invalid_token', 'a reused code withdraws what it gave');
  });

  test('refresh_token rotates: a used one answers invalid_grant', async () => {
    const t0 = await tokens();
    const renew = (rt) => form('/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'refresh_token', refresh_token: rt });
    const r1 = await renew(t0.refresh_token);
    const t1 = await r1.json();
    assert.equal(r1.status, 200);
    assert.notEqual(t1.refresh_token, t0.refresh_token);
    assert.equal(t1.id_token, undefined, 'no new ID token on renewal');
    assert.equal((await (await renew(t0.refresh_token)).json()).error, 'invalid_grant');
    assert.equal((await renew(t1.refresh_token)).status, 200);
    const other = await form('/oauth/token', { client_id: 'veldakorrin-webapp', grant_type: 'refresh_token', refresh_token: t1.refresh_token });
    assert.equal((await other.json()).error, 'invalid_grant');
  });

  test('token exchange: only the one-time code of an account creation, once; native Apple not configured; other grants unsupported', async () => {
    const { challenge } = pkce();
    const { params } = await signIn(DESKTOP, { nick: 'extern', challenge });
    const exchange = (subject) =>
      form('/oauth/token', {
        client_id: DESKTOP.client_id,
        grant_type: 'urn:ietf:params:oauth:grant-type:token-exchange',
        scope: 'openid profile email offline_access api',
        subject_token: subject,
        subject_token_type: 'urn:veldakorrin:token-type:onboarding-code',
      });
    const refused = { error: 'invalid_grant', error_description: 'onboarding_code_invalid' };
    assert.deepEqual(await (await exchange(params.vn_onboarding)).json(), refused, "the callback's code is no sign-in");
    standin.state.onboarding.captcha = false;
    const created = await fetch(standin.url + '/api/auth/external-onboarding', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code: params.vn_onboarding, nickname: 'Eva_Extern', language: 'fr', country: 'FRA', strength: 4, gender: 'w', acceptTerms: true }),
    });
    standin.state.onboarding.captcha = true;
    const { nativeCode } = await created.json();
    assert.ok(nativeCode, 'the creation answers a one-time code');
    const t = await (await exchange(nativeCode)).json();
    assert.equal((await profile(t.access_token)).body.user.nick, 'Eva_Extern');
    assert.deepEqual(await (await exchange(nativeCode)).json(), refused);
    const apple = await form('/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'urn:ietf:params:oauth:grant-type:token-exchange', subject_token: 'x', subject_token_type: 'urn:ietf:params:oauth:token-type:id_token' });
    assert.equal((await apple.json()).error_description, 'apple_native_not_configured');
    const odd = await form('/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'password' });
    assert.equal((await odd.json()).error, 'unsupported_grant_type');
  });

  test('faults reach the token endpoint; a slow answer can be switched on', async () => {
    standin.faults.add({ path: '/oauth/token', status: 502, times: 1 });
    const res = await form('/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'refresh_token', refresh_token: 'x' });
    assert.equal(res.status, 502);
    const set = await fetch(standin.url + '/__standin/oauth', { method: 'POST', body: JSON.stringify({ tokenDelay: 150 }) });
    assert.equal((await set.json()).tokenDelay, 150);
    const t = Date.now();
    await form('/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'refresh_token', refresh_token: 'x' });
    assert.ok(Date.now() - t >= 140);
    standin.state.oauth.tokenDelay = 0;
  });
});

describe('revocation, end-session and the bearer check', () => {
  test('revoking the refresh token ends the whole sign-in', async () => {
    const t = await tokens();
    const res = await form('/oauth/token/revocation', { client_id: DESKTOP.client_id, token: t.refresh_token, token_type_hint: 'refresh_token' });
    assert.equal(res.status, 200);
    assert.equal(standin.state.oauth.revocations.at(-1).token, t.refresh_token);
    const renew = await form('/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'refresh_token', refresh_token: t.refresh_token });
    assert.equal((await renew.json()).error, 'invalid_grant');
    assert.equal((await profile(t.access_token)).body.code, 'invalid_token');
    const unknown = await form('/oauth/token/revocation', { client_id: DESKTOP.client_id, token: 'never-issued' });
    assert.equal(unknown.status, 200, 'unknown tokens are no error');
  });

  test('end-session redirects only to a registered address', async () => {
    const ok = await fetch(`${standin.url}/oauth/session/end?${new URLSearchParams({ client_id: 'veldakorrin-webapp', post_logout_redirect_uri: standin.url + '/', id_token_hint: 'h' })}`, { redirect: 'manual' });
    assert.equal(ok.status, 302);
    assert.equal(ok.headers.get('location'), standin.url + '/');
    const bad = await fetch(`${standin.url}/oauth/session/end?${new URLSearchParams({ client_id: 'veldakorrin-webapp', post_logout_redirect_uri: 'https://evil.example/' })}`, { redirect: 'manual' });
    assert.equal(bad.status, 400);
  });

  test('401 codes: none, unknown, expired', async () => {
    assert.deepEqual((await profile(null)), { status: 401, body: { success: false, code: 'unauthorized', message: 'Authentication required' } });
    assert.equal((await profile('forged')).body.code, 'invalid_token');
    const t = await tokens();
    await fetch(standin.url + '/__standin/oauth', { method: 'POST', body: JSON.stringify({ expireAccessTokens: true }) });
    assert.equal((await profile(t.access_token)).body.code, 'token_expired');
  });
});

describe('member endpoints', () => {
  test('profile, account, board settings, dashboard, season, reports, push deletions', async () => {
    const t = await tokens(webapp(), 'bert');
    const auth = { Authorization: 'Bearer ' + t.access_token };
    const get = async (path) => (await fetch(standin.url + path, { headers: auth })).json();
    assert.deepEqual((await get('/api/auth/profile')).user, { id: 102, nick: 'bert', nickname: 'bert', firstName: 'Bert', lastName: 'Lindqvist', language: 'en', member: false, email: 'bert@example.invalid' });
    assert.equal((await get('/api/me/account')).account.member, false);
    assert.deepEqual((await get('/api/me/board-settings')).boardSettings, { pieceSet: null, notation: 'letters' });
    const patched = await fetch(standin.url + '/api/me/board-settings', { method: 'PATCH', headers: { ...auth, 'Content-Type': 'application/json' }, body: '{"pieceSet":"merida"}' });
    assert.deepEqual((await patched.json()).boardSettings, { pieceSet: 'merida', notation: 'letters' });
    const dash = await get('/api/dashboard?lang=it');
    assert.deepEqual(
      [dash.toMove.map((g) => g.gameId), dash.challenges.map((c) => c.fromNick), dash.unreadMessages],
      [[4712], ['nora'], 0],
      "bert's dashboard comes from the demo world",
    );

    standin.state.demo.rejectLangs = ['it'];
    const refused = await fetch(standin.url + '/api/dashboard?lang=it', { headers: auth });
    assert.equal(refused.status, 400);
    assert.deepEqual((await refused.json()).details.issues[0].path, ['lang']);
    assert.equal((await fetch(standin.url + '/api/dashboard?lang=xx', { headers: auth })).status, 400);
    standin.state.demo.rejectLangs = [];

    standin.state.demo.season = 'xmas';
    assert.equal((await (await fetch(standin.url + '/api/site/season')).json()).theme, 'xmas');
    standin.state.demo.season = null;

    const report = await fetch(standin.url + '/api/client-errors', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"code":"js_TypeError"}' });
    assert.equal(report.status, 201);
    assert.deepEqual(standin.state.demo.clientErrors.at(-1), { body: { code: 'js_TypeError' }, authorised: false });

    const del = await fetch(standin.url + '/api/push/subscriptions?endpoint=' + encodeURIComponent('https://push.example/1'), { method: 'DELETE', headers: auth });
    assert.equal(del.status, 200);
    assert.deepEqual(standin.state.demo.pushDeletions.at(-1), { path: '/api/push/subscriptions', member: 102, endpoint: 'https://push.example/1', token: null });
    assert.equal((await fetch(standin.url + '/api/push/apns?token=x', { method: 'DELETE' })).status, 401);
  });

  test('the control sets a demo member\'s board settings as another device would; bad values are refused', async () => {
    const control = (body) => fetch(standin.url + '/__standin/board', { method: 'POST', body: JSON.stringify(body) });
    const set = await control({ nick: 'Anna', pieceSet: 'edel', notation: 'letters' });
    assert.deepEqual(await set.json(), { nick: 'anna', boardSettings: { pieceSet: 'edel', notation: 'letters' } });
    const t = await tokens(webapp(), 'anna');
    const seen = await (await fetch(standin.url + '/api/me/board-settings', { headers: { Authorization: 'Bearer ' + t.access_token } })).json();
    assert.deepEqual(seen.boardSettings, { pieceSet: 'edel', notation: 'letters' }, 'the member\'s next fetch sees them');
    const rows = [
      [{ nick: 'anna', pieceSet: 'Edel!' }, 400],
      [{ nick: 'anna', notation: 'symbols' }, 400],
      [{ nick: 'niemand', pieceSet: 'edel' }, 404],
    ];
    await eachRow(rows, async ([body, status]) => {
      assert.equal((await control(body)).status, status, JSON.stringify(body));
    });
    assert.equal((await fetch(standin.url + '/__standin/board', { method: 'POST', body: '{' })).status, 400);
    await control({ nick: 'anna', pieceSet: null });
    assert.deepEqual((await (await fetch(standin.url + '/__standin/board')).json()).anna, { pieceSet: null, notation: 'letters' });
    await control({ nick: 'anna', notation: null });
  });
});
