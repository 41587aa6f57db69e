// Account creation after an outside sign-in, in Chromium against the stand-in: in the fake shell the
// sign-in ends at the page remembered before, through the one-time code; in a plain browser the continue
// address of the service finishes the sign-in.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { installFakeShell, refuse } from '../../tools/fakeshell/fakeshell.mjs';
import { standinSet } from './app-harness.mjs';
import { standinAndChromium, until, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(async () => {
  await standinSet(world.standin, 'onboarding', { captcha: true, continueToDesktop: false });
  await standinSet(world.standin, 'oauth', { idpAutoNew: false });
  await standinSet(world.standin, 'captcha', { mode: 'click' });
  world.standin.faults.clear();
});

const FORM = 'form[data-form="onboarding"]';
const text = (page, key, vars) => page.evaluate(async ([k, v]) => (await import('/app/i18n.js')).t(k, v), [key, vars]);
const where = (page) => page.evaluate(() => location.pathname + location.search);
const userNick = (page) => page.evaluate(async () => (await import('/app/store.js')).store.get('user')?.nick ?? null);
const storedCode = (page) => page.evaluate(() => sessionStorage.getItem('vk.extOnboarding'));

/**
 * In the fake shell on "/spielen": a Google sign-in through open_auth, which follows the stand-in's
 * authorisation like the system browser and answers the callback address. Waits for the onboarding page.
 */
async function shellOnboarding({ locale = 'en-GB', ready = FORM } = {}) {
  await standinSet(world.standin, 'oauth', { idpAutoNew: true });
  const context = await world.browser.newContext({ locale });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  shell.answer('open_auth', async (a) => {
    const res = await fetch(a.url, { redirect: 'manual' });
    return res.headers.get('location');
  });
  await page.goto(world.standin.url + '/spielen');
  await page.waitForSelector('#view [data-view]');
  await page.evaluate(async () => {
    (await import('/app/auth.js')).login('/spielen', { via: 'system', idp: 'google' });
  });
  await page.waitForURL((u) => u.pathname === '/registrieren/extern');
  await page.waitForSelector(ready);
  return { context, page, problems, shell };
}

async function fillAndSubmit(page, nick) {
  await page.fill('#ext-nickname', nick);
  await page.check('#ext-acceptTerms');
  await page.click(`${FORM} button[type=submit]`);
}

async function solve(page) {
  const frame = page.frameLocator('iframe.turnstile-frame');
  const minted = world.standin.state.captcha.minted;
  await frame.locator('#check').click();
  // The form's error goes once the token has reached the page, which is after the stand-in minted it.
  await page.waitForFunction(() => document.querySelector('[data-form-error]')?.hidden === true);
  await frame.locator('#check:checked').waitFor();
  assert.equal(world.standin.state.captcha.minted, minted + 1, 'one token, from the stand-in');
}

describe('in the shell', () => {
  test('a Google sign-in ends on the form; the code leaves the address; a reload works; create signs in on the remembered page', async () => {
    const infoAsked = [];
    const available = [];
    // The provider suggests a nickname longer than allowed: it is cut and checked once.
    const { context, page, problems, shell } = await shellOnboardingWithRoute(infoAsked, available);

    assert.equal(await where(page), '/registrieren/extern');
    assert.match(await storedCode(page), /^[A-Za-z0-9_-]{8,}$/);
    assert.equal(await page.inputValue('#ext-nickname'), 'Ein_sehr_langer');
    await page.waitForFunction(() => document.querySelector('#ext-nickname-avail')?.dataset.state === 'free');
    assert.deepEqual(available, ['Ein_sehr_langer']);
    assert.match(await page.textContent(`${FORM} > p`), /Google/);
    assert.equal(await page.inputValue('#ext-language'), 'en');

    await page.reload();
    await page.waitForSelector(FORM);
    assert.equal(infoAsked.length, 2, 'asked afresh, never from the cache');

    const sent = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/auth/external-onboarding') sent.push(r.postDataJSON());
    });
    await fillAndSubmit(page, 'ellen_g');
    await page.waitForFunction(() => document.querySelector('[data-form-error]')?.hidden === false);
    assert.equal(sent.length, 0, 'no captcha, nothing sent');
    await solve(page);
    await page.click(`${FORM} button[type=submit]`);
    await page.waitForURL((u) => u.pathname === '/spielen');
    await page.waitForFunction(async () => (await import('/app/store.js')).store.get('user')?.nick === 'ellen_g');
    assert.equal(await storedCode(page), null);
    assert.equal(typeof sent[0].turnstileToken, 'string');
    assert.equal(shell.named('open_auth').length, 1, 'no second sign-in form');
    assert.equal(world.standin.state.oauth.log.at(-1).grant, 'urn:ietf:params:oauth:grant-type:token-exchange');
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Route set-up before the page exists, then the same road as shellOnboarding.
  async function shellOnboardingWithRoute(infoAsked, available) {
    await standinSet(world.standin, 'oauth', { idpAutoNew: true });
    const context = await world.browser.newContext({ locale: 'en-GB' });
    await context.route('**/api/auth/external-onboarding/*', async (route) => {
      infoAsked.push(new URL(route.request().url()).pathname);
      const res = await route.fetch();
      const body = await res.json();
      body.suggestedNickname = 'Ein_sehr_langer_Name';
      await route.fulfill({ response: res, json: body });
    });
    const page = await context.newPage();
    page.on('request', (r) => {
      if (r.url().includes('/nickname-available')) available.push(new URL(r.url()).searchParams.get('nickname'));
    });
    const problems = await watchPage(page);
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    shell.answer('open_auth', async (a) => (await fetch(a.url, { redirect: 'manual' })).headers.get('location'));
    await page.goto(world.standin.url + '/spielen');
    await page.waitForSelector('#view [data-view]');
    await page.evaluate(async () => {
      (await import('/app/auth.js')).login('/spielen', { via: 'system', idp: 'google' });
    });
    await page.waitForURL((u) => u.pathname === '/registrieren/extern');
    await page.waitForSelector(FORM);
    return { context, page, problems, shell };
  }

  test('cancel goes back to "/anmelden"; without a site key no captcha and no token in the body', async () => {
    await standinSet(world.standin, 'onboarding', { captcha: false });
    const { context, page } = await shellOnboarding();
    assert.equal(await page.locator('iframe.turnstile-frame').count(), 0);
    await page.click('[data-cancel]');
    await page.waitForURL((u) => u.pathname === '/anmelden');
    assert.equal(await where(page), '/anmelden');
    assert.equal(await storedCode(page), null);
    assert.equal([...world.standin.state.oauth.onboarding.values()].at(-1).status, 'cancelled');

    await page.evaluate(async () => (await import('/app/auth.js')).login('/spielen', { via: 'system', idp: 'google' }));
    await page.waitForSelector(FORM);
    const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/auth/external-onboarding'));
    await fillAndSubmit(page, 'ohne_pruefung');
    assert.equal('turnstileToken' in (await sent).postDataJSON(), false);
    await page.waitForURL((u) => u.pathname === '/spielen');
    await context.close();
  });

  test('a continue address to the desktop goes to the shell\'s sign-in; refused there, the notice and the way chooser; a refused exchange too', async () => {
    await standinSet(world.standin, 'onboarding', { captcha: false, continueToDesktop: true });
    const continues = (shell) => shell.named('open_auth').filter((c) => c.a.url.startsWith(world.standin.url + '/oauth/onboarding/continue?'));
    {
      const { context, page, shell } = await shellOnboarding();
      await fillAndSubmit(page, 'weiter_0');
      await page.waitForFunction(async () => (await import('/app/store.js')).store.get('user')?.nick === 'weiter_0');
      await page.waitForURL((u) => u.pathname === '/spielen');
      assert.equal(continues(shell).length, 1, 'the continue address went to the shell');
      await context.close();
    }
    const { context, page, shell } = await shellOnboarding();
    const follow = async (a) => (await fetch(a.url, { redirect: 'manual' })).headers.get('location');
    // The shell opens only its own authorisation address.
    shell.answer('open_auth', (a) => (new URL(a.url).pathname === '/oauth/auth' ? follow(a) : refuse('not an auth url')));
    await fillAndSubmit(page, 'weiter_1');
    await page.waitForURL((u) => u.pathname === '/anmelden');
    assert.equal(await where(page), '/anmelden?next=%2Fspielen');
    await page.waitForFunction((w) => [...document.querySelectorAll('.toast')].some((n) => n.textContent.includes(w)), await text(page, 'ext.createdLogin'));
    assert.equal(continues(shell).length, 1);
    assert.equal(await userNick(page), null);
    assert.equal(await storedCode(page), null);

    await standinSet(world.standin, 'onboarding', { continueToDesktop: false });
    await page.route('**/oauth/token', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"invalid_grant","error_description":"onboarding_code_invalid"}' }),
    );
    await page.evaluate(async () => {
      await import('/app/main.js').then((m) => m.navigate('/spielen'));
      (await import('/app/auth.js')).login('/spielen', { via: 'system', idp: 'google' });
    });
    await page.waitForSelector(FORM);
    await fillAndSubmit(page, 'weiter_2');
    await page.waitForURL((u) => u.search === '?next=%2Fspielen');
    await page.waitForFunction((w) => [...document.querySelectorAll('.toast')].some((n) => n.textContent.includes(w)), await text(page, 'login.err.expired'));
    assert.equal(await userNick(page), null);
    await context.close();
  });

  test('cancel with a continue address: it goes to the shell\'s sign-in; refused there, back to "/anmelden"', async () => {
    await standinSet(world.standin, 'onboarding', { captcha: false, continueToDesktop: true });
    for (const refused of [false, true]) {
      const { context, page, shell } = await shellOnboarding();
      if (refused) shell.answer('open_auth', () => refuse('not an auth url'));
      await page.click('[data-cancel]');
      const last = await shell.waitFor('open_auth');
      await until(() => shell.named('open_auth').length === 2, 'the continue address at the shell');
      assert.ok(shell.named('open_auth')[1].a.url.startsWith(world.standin.url + '/oauth/onboarding/continue?'), last.a.url);
      assert.equal([...world.standin.state.oauth.onboarding.values()].at(-1).status, 'cancelled');
      if (refused) {
        await page.waitForURL((u) => u.pathname === '/anmelden');
        assert.equal(await where(page), '/anmelden');
      }
      await page.waitForFunction(() => sessionStorage.getItem('vk.extOnboarding') === null);
      assert.equal(await userNick(page), null);
      await context.close();
    }
  });

  test('restart codes and 404/410 show the restart panel; a 500 shows the error box whose retry loads again', async () => {
    const rows = [
      [{ status: 410 }, 'ext.err.invalid'],
      [{ status: 410, code: 'onboarding_expired' }, 'ext.err.expired'],
    ];
    for (const [fault, key] of rows) {
      world.standin.faults.add({ path: '/api/auth/external-onboarding/*', method: 'GET', times: 1, ...fault });
      const { context, page } = await shellOnboarding({ ready: '[data-state="restart"]' });
      assert.equal(await page.textContent('[data-state="restart"] p'), await text(page, key), JSON.stringify(fault));
      assert.equal(await storedCode(page), null);
      await page.click('[data-state="restart"] [data-again]');
      await page.waitForURL((u) => u.pathname === '/anmelden' && u.searchParams.get('neu') === '1');
      await context.close();
    }

    // The API client tries a failed GET once more by itself.
    world.standin.faults.add({ path: '/api/auth/external-onboarding/*', method: 'GET', status: 500, times: 2 });
    const reported = world.standin.state.demo.clientErrors.length;
    const { context, page } = await shellOnboarding({ ready: '#view [data-retry]' });
    const code = await storedCode(page);
    assert.notEqual(code, null, 'kept for the retry');
    await page.waitForFunction(() => document.querySelector('.error-reported') !== null);
    await page.waitForFunction(() => document.querySelector('.error-reported')?.hidden === false);
    const reports = world.standin.state.demo.clientErrors.slice(reported).map((r) => JSON.stringify(r.body));
    assert.ok(reports.some((r) => r.includes('/api/auth/external-onboarding/…')), 'the report names the endpoint');
    assert.deepEqual(reports.filter((r) => r.includes(code)), [], 'no sign-in code in an error report');
    await page.click('#view [data-retry]');
    await page.waitForSelector(FORM);
    await context.close();
  });
});

describe('in a plain browser', () => {
  test("the stand-in's Google page, the form, the continue address: signed in on the page the sign-in began from", async () => {
    await standinSet(world.standin, 'onboarding', { captcha: false });
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    const problems = await watchPage(page);
    await page.goto(world.standin.url + '/spielen');
    await page.waitForSelector('#view [data-view]');
    await page.evaluate(async () => {
      (await import('/app/auth.js')).login('/spielen');
    });
    await page.waitForURL((u) => u.pathname === '/oauth/auth');
    await page.click('#google');
    await page.click('#idp-new');
    await page.waitForSelector(FORM);
    assert.equal(await where(page), '/registrieren/extern');
    await fillAndSubmit(page, 'browser_gast');
    await page.waitForURL((u) => u.pathname === '/spielen');
    await page.waitForFunction(async () => (await import('/app/store.js')).store.get('user')?.nick === 'browser_gast');
    assert.equal(await storedCode(page), null);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
