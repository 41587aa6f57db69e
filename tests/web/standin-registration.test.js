// The stand-in's sign-up, captcha frame and account creation after an outside sign-in, spoken to over
// HTTP as the page and the frame do.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { after, afterEach, before, describe, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';
import { eachRow } from './fixtures/rows.mjs';

let standin;
before(async () => {
  standin = await start({ port: 0 });
});
after(() => standin.close());

const post = async (path, body) => {
  const res = await fetch(standin.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
};
const get = async (path) => {
  const res = await fetch(standin.url + path);
  return { status: res.status, body: await res.json() };
};

/** What the frame does after a click: asks the stand-in for a token for its site key. */
async function captchaToken() {
  const options = (await get('/api/registration/options')).body;
  const { body } = await post('/turnstile-huelle/token', { k: options.turnstileSiteKey });
  return body.token;
}

let n = 0;
async function signUp(change = {}) {
  n++;
  return post('/api/registration', {
    firstName: 'Nora',
    lastName: 'Neumann',
    nickname: `nora${n}`,
    email: `nora${n}@example.org`,
    password: 'geheim-1',
    language: 'de',
    country: 'GER',
    state: '',
    strength: 3,
    gender: 'w',
    acceptTerms: true,
    turnstileToken: await captchaToken(),
    ...change,
  });
}

describe('captcha', () => {
  afterEach(() => {
    standin.state.captcha.mode = 'click';
  });

  test('the frame page: only for known parents, framed only by them', async () => {
    const page = (o) => fetch(`${standin.url}/turnstile-huelle.html?k=x&lang=de&theme=dark&o=${encodeURIComponent(o)}`);
    await eachRow(['vkapp://localhost', standin.url], async (o) => {
      const res = await page(o);
      const html = await res.text();
      assert.match(res.headers.get('content-security-policy'), new RegExp(`frame-ancestors vkapp://localhost ${standin.url}$`));
      assert.match(html, /<script src="\/turnstile-huelle.js"><\/script>/, o);
      assert.match(html, new RegExp(`data-origin="${o}"`), o);
    });
    await eachRow(['https://evil.example', '', '*'], async (o) => {
      const html = await (await page(o)).text();
      assert.doesNotMatch(html, /<script/, `nothing runs for "${o}"`);
      assert.match(html, /role="alert"/);
    });
    assert.match(await (await fetch(standin.url + '/turnstile-huelle.js')).text(), /postMessage\(\{ source: 'vk-turnstile'/);
  });

  test('tokens: minted for the site key only, single-use, and refused on demand', async () => {
    assert.equal((await post('/turnstile-huelle/token', { k: 'another-key' })).status, 400);
    const forgot = async (turnstileToken) => (await post('/api/password/forgot', { identifier: 'nobody', turnstileToken, lang: 'de' })).status;
    assert.equal(await forgot('made-up'), 400);
    const token = await captchaToken();
    assert.equal(await forgot(token), 200);
    assert.equal(await forgot(token), 400, 'a token counts once');
    await post('/__standin/captcha', { refuse: 1 });
    assert.equal(await forgot(await captchaToken()), 400);
    assert.equal(await forgot(await captchaToken()), 200);
    assert.equal((await post('/__standin/captcha', { mode: 'loud' })).status, 400);
    assert.equal((await post('/__standin/captcha', { mode: 'silent' })).body.mode, 'silent');
  });
});

describe('sign-up and activation', () => {
  afterEach(() => {
    standin.state.registration.enabled = true;
  });

  test('options and the nickname check', async () => {
    const { body } = await get('/api/registration/options?lang=en');
    assert.equal(body.enabled, true);
    assert.equal(body.defaultCountry, 'GER');
    assert.deepEqual(body.limits.clientPassword, { min: 5, max: 15 });
    assert.ok(body.states.USA.some((s) => s.code === 'CA'));
    assert.ok(body.countries.some((c) => c.code === 'GER' && c.name === 'Germany'));
    const rows = [
      ['ANNA', false, 'taken'],
      ['Bert', false, 'taken'],
      ['neu_ling', true, undefined],
      ['-x', false, 'invalid'],
    ];
    await eachRow(rows, async ([nickname, available, reason]) => {
      const r = (await get('/api/registration/nickname-available?nickname=' + encodeURIComponent(nickname))).body;
      assert.deepEqual([r.available, r.reason], [available, reason], nickname);
    });
  });

  test("the server's own checks", async () => {
    const rows = [
      ['a taken nickname in other case', { nickname: 'Anna' }, { nickname: 'taken' }],
      ['a taken address', { email: 'BERT@example.invalid' }, { email: 'taken' }],
      ['a disposable address', { email: 'x@wegwerfmail.example' }, { email: 'disposable' }],
      ['no terms', { acceptTerms: false }, { acceptTerms: 'terms_required' }],
    ];
    await eachRow(rows, async ([why, change, fields]) => {
      const r = await signUp(change);
      assert.deepEqual([r.status, r.body.code, r.body.details?.fields], [400, 'validation', fields], why);
    });
    const noCaptcha = await signUp({ turnstileToken: 'anything' });
    assert.equal(noCaptcha.body.code, 'captcha_failed');
    standin.state.registration.enabled = false;
    assert.equal((await signUp()).body.code, 'registration_disabled');
  });

  test('sign-up, mail, resend, activation, sign-in; a nickname activated meanwhile', async () => {
    const r = await signUp({ nickname: 'Neue.Frau', email: ' Neue@Example.org ' });
    assert.deepEqual(r.body, { success: true, email: 'neue@example.org' });
    const box = (await get('/__standin/registration')).body.mails;
    const mail = box.at(-1);
    assert.equal(mail.to, 'neue@example.org');
    assert.match(mail.code, /^[A-Z0-9]{4}(-[A-Z0-9]{4}){3}$/);
    assert.equal(mail.link, `${standin.url}/registrierung/bestaetigen?code=${mail.code}`);
    await post('/api/registration/resend', { email: 'neue@example.org' });
    assert.equal((await get('/__standin/registration')).body.mails.at(-1).code, mail.code);

    // A second sign-up with the same nickname waits; the first one to activate wins.
    const twin = await signUp({ nickname: 'neue.frau' });
    assert.equal(twin.status, 200);
    const twinCode = standin.state.registration.mails.at(-1).code;

    assert.equal((await post('/api/registration/activate', { code: 'WRONG-CODE' })).body.code, 'invalid_code');
    assert.deepEqual((await post('/api/registration/activate', { code: mail.code })).body, { success: true, nickname: 'Neue.Frau' });
    assert.equal((await post('/api/registration/activate', { code: mail.code })).body.code, 'invalid_code', 'used');
    const late = await post('/api/registration/activate', { code: twinCode });
    assert.deepEqual([late.status, late.body.code], [409, 'nickname_taken']);

    const member = standin.state.members.find((m) => m.nick === 'Neue.Frau');
    assert.equal(member.password, 'geheim-1');
    assert.equal((await get('/api/registration/nickname-available?nickname=neue.frau')).body.available, false);
  });
});

describe('account creation after an outside sign-in', () => {
  const DESKTOP = { client_id: 'veldakorrin-desktop', redirect_uri: 'veldakorrin://oauth/callback' };
  const webapp = () => ({ client_id: 'veldakorrin-webapp', redirect_uri: standin.url + '/oauth-callback' });

  afterEach(() => {
    Object.assign(standin.state.onboarding, { captcha: true, continueToDesktop: false });
    standin.state.oauth.idpAutoNew = false;
  });

  function authUrl(client, extra = {}) {
    const verifier = randomBytes(48).toString('base64url');
    const q = new URLSearchParams({
      ...client,
      response_type: 'code',
      scope: 'openid offline_access api',
      state: 'st-9',
      nonce: 'no-9',
      code_challenge: createHash('sha256').update(verifier).digest('base64url'),
      code_challenge_method: 'S256',
      ui_locales: 'it',
      ...extra,
    });
    return { url: `${standin.url}/oauth/auth?${q}`, verifier };
  }

  /** The provider page's "new account" as a person would press it; answers the callback's parameters. */
  async function newAccount(client) {
    const { url, verifier } = authUrl(client, { vn_idp: 'google' });
    const html = await (await fetch(url)).text();
    assert.match(html, /Anmelden mit Google/);
    const hidden = Object.fromEntries([...html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)].map((m) => [m[1], m[2]]));
    const res = await fetch(standin.url + '/oauth/auth', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ ...hidden, action: 'idp-new' }),
      redirect: 'manual',
    });
    return { params: Object.fromEntries(new URL(res.headers.get('location')).searchParams), verifier };
  }

  const create = async (code, change = {}) =>
    post('/api/auth/external-onboarding', {
      code,
      nickname: `Gast${++n}`,
      language: 'it',
      country: 'ITA',
      strength: 5,
      gender: '-',
      acceptTerms: true,
      ...change,
    });

  test('desktop: information, creation with the captcha, a one-time code; the callback code is then used up', async () => {
    const { params } = await newAccount(DESKTOP);
    assert.equal(params.error, 'onboarding_required');
    assert.equal(params.state, 'st-9');
    const info = (await get('/api/auth/external-onboarding/' + params.vn_onboarding + '?lang=it')).body;
    assert.equal(info.provider, 'google');
    assert.match(info.email, /@example\.invalid$/);
    assert.equal(info.language, 'it');
    assert.ok(info.suggestedNickname);
    assert.ok(info.options.turnstileSiteKey);

    assert.equal((await create(params.vn_onboarding)).body.code, 'captcha_failed');
    assert.deepEqual((await create(params.vn_onboarding, { nickname: 'bert', turnstileToken: await captchaToken() })).body.details.fields, { nickname: 'taken' });
    const made = await create(params.vn_onboarding, { nickname: 'Giulia', turnstileToken: await captchaToken() });
    assert.equal(typeof made.body.nativeCode, 'string');
    assert.equal(made.body.continueUrl, undefined);
    assert.ok(standin.state.members.some((m) => m.nick === 'Giulia'));

    const again = await get('/api/auth/external-onboarding/' + params.vn_onboarding);
    assert.deepEqual([again.status, again.body.code], [410, 'onboarding_used']);
    const unknown = await get('/api/auth/external-onboarding/no-such-code');
    assert.deepEqual([unknown.status, unknown.body.code], [404, 'onboarding_invalid']);
  });

  test('without a site key no captcha; cancel on the desktop has no continue address', async () => {
    standin.state.onboarding.captcha = false;
    standin.state.oauth.idpAutoNew = true;
    const res = await fetch(authUrl(DESKTOP, { vn_idp: 'amazon' }).url, { redirect: 'manual' });
    const code = new URL(res.headers.get('location')).searchParams.get('vn_onboarding');
    const info = (await get('/api/auth/external-onboarding/' + code)).body;
    assert.equal(info.provider, 'amazon');
    assert.equal('turnstileSiteKey' in info.options, false);
    assert.deepEqual((await post('/api/auth/external-onboarding/cancel', { code })).body, { success: true });
    assert.equal((await create(code)).body.code, 'onboarding_used');
  });

  test('web client: the continue address ends the remembered request with a code and its state, once', async () => {
    const { params, verifier } = await newAccount(webapp());
    const made = await create(params.vn_onboarding, { nickname: 'Webgast', turnstileToken: await captchaToken() });
    const cont = made.body.continueUrl;
    assert.ok(cont.startsWith(standin.url + '/oauth/'));
    const back = await fetch(cont, { redirect: 'manual' });
    const callback = new URL(back.headers.get('location'));
    assert.equal(callback.origin + callback.pathname, standin.url + '/oauth-callback');
    assert.equal(callback.searchParams.get('state'), 'st-9');
    const tokens = await fetch(standin.url + '/oauth/token', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ ...webapp(), grant_type: 'authorization_code', code: callback.searchParams.get('code'), code_verifier: verifier }),
    });
    assert.equal(tokens.status, 200);
    assert.equal((await fetch(cont, { redirect: 'manual' })).status, 400, 'a continue address works once');

    const other = await newAccount(webapp());
    const cancelled = await post('/api/auth/external-onboarding/cancel', { code: other.params.vn_onboarding });
    const denied = new URL((await fetch(cancelled.body.continueUrl, { redirect: 'manual' })).headers.get('location'));
    assert.equal(denied.searchParams.get('error'), 'access_denied');
    assert.equal(denied.searchParams.get('state'), 'st-9');
  });

  test('continueToDesktop answers the desktop client\'s creation and cancel with a continue address', async () => {
    standin.state.onboarding.continueToDesktop = true;
    standin.state.onboarding.captcha = false;
    const { params } = await newAccount(DESKTOP);
    const made = await create(params.vn_onboarding);
    assert.equal(made.body.nativeCode, undefined);
    assert.ok(made.body.continueUrl.startsWith(standin.url + '/oauth/onboarding/continue?'));
    const other = await newAccount(DESKTOP);
    const cancelled = await post('/api/auth/external-onboarding/cancel', { code: other.params.vn_onboarding });
    const denied = new URL((await fetch(cancelled.body.continueUrl, { redirect: 'manual' })).headers.get('location'));
    assert.equal(denied.searchParams.get('error'), 'access_denied');
  });
});
