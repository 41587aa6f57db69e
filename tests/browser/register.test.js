// Sign-up, activation and the captcha in Chromium against the stand-in: the framed captcha inside the fake
// shell, solved by a click in the stand-in's frame, and the provider's widget directly in a plain browser.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { afterEach, describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { captchaToken, standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(async () => {
  await standinSet(world.standin, 'captcha', { mode: 'click', refuse: 0 });
  await standinSet(world.standin, 'registration', { enabled: true });
  world.standin.faults.clear();
});

const FRAME = 'iframe.turnstile-frame';
const SUBMIT = 'form[data-form="register"] button[type=submit]';

/** A page in the fake shell that records the frame's words to the page. */
async function shellPage(path, { locale = 'en-GB' } = {}) {
  const context = await world.browser.newContext({ locale });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  await page.addInitScript(() => {
    window.__frameSaid = [];
    window.addEventListener('message', (e) => {
      if (e.data?.source === 'vk-turnstile') window.__frameSaid.push(e.data.type);
    });
  });
  if (path) await page.goto(world.standin.url + path);
  return { context, page, problems, shell };
}

const text = (page, key, vars) => page.evaluate(async ([k, v]) => (await import('/app/i18n.js')).t(k, v), [key, vars]);
const said = (page) => page.evaluate(() => window.__frameSaid.slice());

/** A click in the stand-in's frame; waits until its token reached the page. */
async function solve(page) {
  const before = (await said(page)).filter((s) => s === 'token').length;
  await page.frameLocator(FRAME).locator('#check').click();
  await page.waitForFunction((n) => window.__frameSaid.filter((s) => s === 'token').length > n, before);
}

async function waitText(page, selector, want) {
  await page.waitForFunction(([s, w]) => document.querySelector(s)?.textContent === w, [selector, want]);
}

async function fillValid(page, nick) {
  await page.fill('#reg-firstName', 'Nora');
  await page.fill('#reg-lastName', 'Neumann');
  await page.fill('#reg-nickname', nick);
  await page.fill('#reg-email', `  ${nick.toUpperCase()}@Example.org `);
  await page.fill('#reg-password', 'geheim-1');
  await page.fill('#reg-passwordRepeat', 'geheim-1');
  await page.check('#reg-acceptTerms');
}

const focused = (page) => page.evaluate(() => document.activeElement?.id ?? null);

/** Signs nick in through the stand-in's form over HTTP, as a person would; true when a code came back. */
async function signsIn(nick, password) {
  const verifier = randomBytes(48).toString('base64url');
  const q = new URLSearchParams({
    client_id: 'veldakorrin-webapp',
    redirect_uri: world.standin.url + '/oauth-callback',
    response_type: 'code',
    scope: 'openid api',
    state: 's',
    code_challenge: createHash('sha256').update(verifier).digest('base64url'),
    code_challenge_method: 'S256',
    nick,
    password,
    action: 'login',
  });
  const res = await fetch(world.standin.url + '/oauth/auth', { method: 'POST', body: q, redirect: 'manual' });
  return res.status === 302 && new URL(res.headers.get('location')).searchParams.has('code');
}

describe('sign-up in the shell', () => {
  test('availability, errors, the frame, sending, resend, activation by the link, reload, sign-in', async () => {
    const { context, page, problems } = await shellPage('/registrieren');
    await page.waitForSelector('form[data-form="register"]');
    await page.waitForFunction(() => window.__frameSaid.includes('ready'));
    assert.equal(await page.getAttribute(FRAME, 'sandbox'), 'allow-scripts allow-same-origin', 'no top navigation, no forms, no pop-ups');

    // Availability: taken in any case, free, and a late answer for an older value dropped.
    await page.fill('#reg-nickname', 'ANNA');
    await waitText(page, '#reg-nickname-avail', await text(page, 'reg.err.nickname.taken'));
    let release;
    const slow = new Promise((r) => (release = r));
    let slowDone;
    const slowAnswered = new Promise((r) => (slowDone = r));
    await page.route('**/api/registration/nickname-available?nickname=langsam', async (route) => {
      await slow;
      await route.fulfill({ status: 200, contentType: 'application/json', body: '{"success":true,"available":false,"reason":"taken"}' });
      slowDone();
    });
    const asked = page.waitForRequest((r) => r.url().endsWith('nickname=langsam'));
    await page.fill('#reg-nickname', 'langsam');
    await asked;
    await page.fill('#reg-nickname', 'nora_n');
    await waitText(page, '#reg-nickname-avail', await text(page, 'reg.nickFree'));
    release();
    await slowAnswered;
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await page.getAttribute('#reg-nickname-avail', 'data-state'), 'free', 'the late answer was dropped');

    // An empty submit: the form error and the first field.
    await page.fill('#reg-nickname', '');
    await page.click(SUBMIT);
    await waitText(page, '[data-form-error]', await text(page, 'reg.fix'));
    assert.equal(await focused(page), 'reg-firstName');
    assert.equal(await page.getAttribute('#reg-firstName', 'aria-invalid'), 'true');

    // A bad legacy password opens its block and takes the focus.
    await fillValid(page, 'nora_n');
    assert.equal(await page.evaluate(() => document.querySelector('[data-block="client"]').open), false);
    await page.evaluate(() => {
      for (const id of ['reg-clientPassword', 'reg-clientPasswordRepeat']) document.getElementById(id).value = 'ab😀cdef';
    });
    await page.click(SUBMIT);
    await waitText(page, '#reg-clientPassword-error', await text(page, 'reg.err.charset'));
    assert.equal(await focused(page), 'reg-clientPassword');
    assert.equal(await page.evaluate(() => document.querySelector('[data-block="client"]').open), true);
    await page.fill('#reg-clientPassword', '');
    await page.fill('#reg-clientPasswordRepeat', '');

    // State list for one country, free text for the others.
    await page.selectOption('#reg-country', 'USA');
    assert.equal(await page.evaluate(() => document.getElementById('reg-state').tagName), 'SELECT');
    await page.selectOption('#reg-state', 'CA');
    await page.selectOption('#reg-country', 'NED');
    assert.equal(await page.inputValue('#reg-state'), '', 'a state code does not become a region');
    await page.fill('#reg-state', 'Zeeland');
    await page.selectOption('#reg-country', 'SUI');
    assert.equal(await page.inputValue('#reg-state'), 'Zeeland');

    // The server's verdicts: taken and disposable inline, the captcha reset after every failed submit.
    const sent = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/registration') sent.push(r.postDataJSON());
    });
    await page.fill('#reg-nickname', 'Bert');
    await page.fill('#reg-email', 'nora@wegwerfmail.example');
    await solve(page);
    await page.click(SUBMIT);
    await waitText(page, '#reg-nickname-error', await text(page, 'reg.err.nickname.taken'));
    await waitText(page, '#reg-email-error', await text(page, 'reg.err.email.disposable'));
    assert.equal(await focused(page), 'reg-nickname');
    await page.frameLocator(FRAME).locator('#check:not(:checked)').waitFor();

    // A refused captcha: its own message, and the frame starts over.
    await page.fill('#reg-nickname', 'nora_n');
    await page.fill('#reg-email', ' Nora_N@Example.org ');
    await standinSet(world.standin, 'captcha', { refuse: 1 });
    await solve(page);
    await page.click(SUBMIT);
    await waitText(page, '[data-form-error]', await text(page, 'reg.err.turnstile.captcha_failed'));
    await page.frameLocator(FRAME).locator('#check:not(:checked)').waitFor();
    assert.equal(await page.isEnabled(SUBMIT), true);

    await solve(page);
    await page.click(SUBMIT);
    await page.waitForSelector('[data-state="sent"]');
    assert.equal(sent.at(-1).email, 'nora_n@example.org');
    assert.equal(sent.at(-1).state, 'Zeeland');
    assert.equal('clientPassword' in sent.at(-1), false);
    assert.equal(await page.textContent('[data-state="sent"] p'), await text(page, 'reg.sentText', { email: 'nora_n@example.org' }));
    assert.equal(await page.getAttribute('[data-state="sent"] a', 'href'), '/registrierung/bestaetigen');
    assert.equal(await page.locator(FRAME).count(), 0, 'the captcha is gone');
    await page.click('[data-resend]');
    await waitText(page, '[data-resend-status]', await text(page, 'reg.resent'));
    const mails = world.standin.state.registration.mails.filter((m) => m.nick === 'nora_n');
    assert.equal(mails.length, 2);

    // The mailbox link: welcome, the code gone from the address; a reload activates nothing again.
    const activations = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/api/registration/activate')) activations.push(r.url());
    });
    await page.goto(mails[0].link);
    await page.waitForSelector('[data-state="welcome"]');
    assert.equal(await page.evaluate(() => location.pathname + location.search), '/registrierung/bestaetigen');
    assert.equal(await page.textContent('[data-state="welcome"] p'), await text(page, 'reg.activeText', { nick: 'nora_n' }));
    await page.reload();
    await page.waitForSelector('[data-state="welcome"]');
    assert.equal(activations.length, 1);
    assert.equal(await signsIn('nora_n', 'geheim-1'), true, 'the new account signs in');

    assert.deepEqual(problems.filter((p) => !/status of (400|409)/.test(p)), []);
    await context.close();
  });
});

describe('sign-up fields', () => {
  test("every field names its error line, the switches too; the service's error at a switch shows in its line", async () => {
    const { context, page, problems } = await shellPage('/registrieren', { locale: 'de-DE' });
    await page.waitForSelector('form[data-form="register"]');
    await page.waitForFunction(() => window.__frameSaid.includes('ready'));
    const unlinked = await page.evaluate(() =>
      [...document.querySelectorAll('form[data-form="register"] [name]')]
        .filter((el) => {
          const line = document.getElementById(`${el.id}-error`);
          return !line || !(el.getAttribute('aria-describedby') ?? '').split(' ').includes(line.id);
        })
        .map((el) => el.name),
    );
    assert.deepEqual(unlinked, [], 'fields without an error line of their own');

    await page.route('**/api/registration', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ success: false, code: 'validation', message: 'x', details: { fields: { newsletter: 'invalid', moveMail: 'invalid' } } }) }),
    );
    await fillValid(page, 'nora_s');
    await solve(page);
    await page.click(SUBMIT);
    const wrong = await text(page, 'reg.err.invalid');
    await waitText(page, '#reg-newsletter-error', wrong);
    await waitText(page, '#reg-moveMail-error', wrong);
    assert.equal(await page.getAttribute('#reg-moveMail', 'aria-invalid'), 'true');
    assert.equal(await focused(page), 'reg-newsletter', 'the first of them, its block opened');
    assert.equal(await page.evaluate(() => document.querySelector('[data-block="optional"]').open), true);
    assert.deepEqual(problems.filter((p) => !/status of 400/.test(p)), []);
    await context.close();
  });
});

describe('activation', () => {
  async function pendingCode(nickname) {
    const res = await fetch(world.standin.url + '/api/registration', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        firstName: 'Otto',
        lastName: 'Ohne',
        nickname,
        email: `${nickname}.${randomBytes(3).toString('hex')}@example.org`,
        password: 'geheim-2',
        country: 'GER',
        strength: 2,
        gender: '-',
        acceptTerms: true,
        turnstileToken: await captchaToken(world.standin),
      }),
    });
    assert.equal(res.status, 200);
    return world.standin.state.registration.mails.at(-1).code;
  }

  test('bad link code, bad typed code, a nickname taken meanwhile, a failure whose retry keeps the code', async () => {
    const context = await world.browser.newContext({ locale: 'fr-FR' });
    const page = await context.newPage();
    const problems = await watchPage(page);
    const calls = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/api/registration/activate')) calls.push(r.postDataJSON().code);
    });

    await page.goto(world.standin.url + '/registrierung/bestaetigen?code=ZZZZ-ZZZZ');
    await waitText(page, '#reg-code-error', await text(page, 'reg.err.code.invalid_code'));
    assert.equal(await page.inputValue('#reg-code'), 'ZZZZ-ZZZZ');
    assert.equal(await focused(page), 'reg-code');

    await page.fill('#reg-code', 'ab');
    await page.click('form[data-form="activate"] button[type=submit]');
    await waitText(page, '#reg-code-error', await text(page, 'reg.err.code.invalidTyped'));
    assert.deepEqual(calls, ['ZZZZ-ZZZZ'], 'a malformed code asks nothing');
    await page.fill('#reg-code', 'wxyzwxyzwxyzwxyz');
    await page.click('form[data-form="activate"] button[type=submit]');
    await page.waitForFunction(() => document.querySelector('#reg-code')?.value === 'wxyz-wxyz-wxyz-wxyz');
    await waitText(page, '#reg-code-error', await text(page, 'reg.err.code.invalidTyped'));

    const first = await pendingCode('zwilling');
    const second = await pendingCode('Zwilling');
    await page.goto(`${world.standin.url}/registrierung/bestaetigen?code=${first}`);
    await page.waitForSelector('[data-state="welcome"]');
    await page.goto(`${world.standin.url}/registrierung/bestaetigen?code=${second}`);
    await page.waitForSelector('[data-state="nick-taken"]');
    assert.equal(await page.getAttribute('[data-state="nick-taken"] a', 'href'), '/registrieren');

    const third = await pendingCode('dritter');
    world.standin.faults.add({ path: '/api/registration/activate', status: 500, times: 1 });
    await page.goto(`${world.standin.url}/registrierung/bestaetigen?code=${third}`);
    await page.waitForSelector('[data-state="error"]');
    await page.click('[data-again]');
    assert.equal(await page.inputValue('#reg-code'), third);
    await page.click('form[data-form="activate"] button[type=submit]');
    await page.waitForSelector('[data-state="welcome"]');

    assert.deepEqual(problems.filter((p) => !/status of (400|409|500)/.test(p)), []);
    await context.close();
  });
});

describe('captcha', () => {
  /** The forgotten-password form with a shortened wait for the frame. */
  async function forgotWithLimit(ms) {
    const world2 = await shellPage('/');
    await world2.page.waitForSelector('#view [data-view]');
    await world2.page.evaluate(async (limit) => {
      (await import('/app/ui/turnstile.js')).setFrameTimeout(limit);
      (await import('/app/main.js')).navigate('/passwort/vergessen');
    }, ms);
    await world2.page.waitForSelector('form[data-form="forgot"]');
    return world2;
  }

  test('a silent frame: the notice after the limit, "Try again" mounts a new frame, the web site opens through the shell', async () => {
    await standinSet(world.standin, 'captcha', { mode: 'silent' });
    const { context, page, shell } = await forgotWithLimit(400);
    await waitText(page, '.captcha-notice p', await text(page, 'reg.captchaFrame'));
    assert.equal(await page.locator(FRAME).count(), 0);
    // The new frame gets the usual wait again: a busy machine may take longer than the short limit to load it.
    await page.evaluate(async () => (await import('/app/ui/turnstile.js')).setFrameTimeout(0));
    await standinSet(world.standin, 'captcha', { mode: 'click' });
    await page.click('[data-captcha-retry]');
    await page.waitForFunction(() => window.__frameSaid.includes('ready'));
    assert.equal(await page.locator('.captcha-notice').count(), 0);
    await standinSet(world.standin, 'captcha', { mode: 'error' });
    await page.evaluate(async () => (await import('/app/main.js')).navigate('/passwort/vergessen?x=1'));
    await page.waitForSelector('.captcha-notice');
    await page.click('[data-captcha-web]');
    const opened = await shell.waitFor('open_external');
    assert.equal(opened.a.url, 'https://www.veldakorrin.de');
    await context.close();
  });

  test('an expired token asks for the check again; words from another window or source are ignored', async () => {
    await standinSet(world.standin, 'captcha', { mode: 'expire' });
    const { context, page, problems } = await shellPage('/passwort/vergessen');
    await page.waitForSelector('form[data-form="forgot"]');
    await page.fill('#pw-identifier', 'anna');
    await solve(page);
    await page.waitForFunction(() => window.__frameSaid.includes('expired'));
    const required = await text(page, 'reg.err.turnstile.required');
    await page.click('form[data-form="forgot"] button[type=submit]');
    await waitText(page, '[data-form-error]', required);

    // The page itself, and a second frame of the stand-in's (another window), handing tokens.
    await standinSet(world.standin, 'captcha', { mode: 'click' });
    await page.evaluate(() => {
      window.postMessage({ source: 'vk-turnstile', type: 'token', token: 'from-the-page' }, '*');
      const other = document.createElement('iframe');
      other.id = 'other-frame';
      other.src = '/turnstile-huelle.html?k=vk-standin-0000000000&o=' + encodeURIComponent(location.origin);
      document.body.append(other);
    });
    const tokens = (await said(page)).filter((s) => s === 'token').length;
    await page.frameLocator('#other-frame').locator('#check').click();
    await page.waitForFunction((n) => window.__frameSaid.filter((s) => s === 'token').length > n, tokens);
    await page.click('form[data-form="forgot"] button[type=submit]');
    await waitText(page, '[data-form-error]', required);
    assert.equal(world.standin.state.password.mails.length, 0);
    assert.deepEqual(problems.filter((p) => !/Content Security Policy|status of 400/.test(p)), []);
    await context.close();
  });
});

describe('captcha in a plain browser', () => {
  // The provider's widget as the page sees it; its token comes from the stand-in like the frame's.
  const WIDGET = `
window.__widget = { resets: 0, removed: 0 };
window.turnstile = {
  render(el, opts) {
    window.__widget.opts = { sitekey: opts.sitekey, language: opts.language, theme: opts.theme };
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'fake-widget';
    b.textContent = 'solve';
    b.onclick = async () => {
      const res = await fetch('/turnstile-huelle/token', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ k: opts.sitekey }) });
      opts.callback((await res.json()).token);
    };
    el.append(b);
    return 'w1';
  },
  reset() { window.__widget.resets++; },
  remove() { window.__widget.removed++; },
};`;

  test('the token from the widget, a reset after a failed submit, a failed load', async () => {
    // In a browser the page's policy is the service's; the stand-in's is the shell's, so it is lifted here.
    const context = await world.browser.newContext({ locale: 'en-GB', bypassCSP: true });
    const page = await context.newPage();
    const problems = await watchPage(page);
    let fail = false;
    await page.route('https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit', (route) =>
      fail ? route.abort() : route.fulfill({ status: 200, contentType: 'text/javascript', body: WIDGET }),
    );
    await page.goto(world.standin.url + '/passwort/vergessen');
    await page.waitForSelector('#fake-widget');
    assert.deepEqual(await page.evaluate(() => window.__widget.opts), { sitekey: 'vk-standin-0000000000', language: 'en', theme: 'light' });
    await page.fill('#pw-identifier', 'nobody');
    await standinSet(world.standin, 'captcha', { refuse: 1 });
    await page.click('#fake-widget');
    await page.click('form[data-form="forgot"] button[type=submit]');
    await waitText(page, '[data-form-error]', 'The security check failed. Please try again.');
    assert.equal(await page.evaluate(() => window.__widget.resets), 1);
    await page.click('#fake-widget');
    await page.click('form[data-form="forgot"] button[type=submit]');
    await page.waitForSelector('#view [data-done]');
    assert.equal(await page.evaluate(() => window.__widget.removed), 1);

    fail = true;
    const other = await context.newPage();
    await other.goto(world.standin.url + '/passwort/vergessen');
    await waitText(other, '[data-captcha]', 'The security check could not be loaded.');
    assert.deepEqual(problems.filter((p) => !/status of 400/.test(p)), []);
    await context.close();
  });
});
