// The password-reset road in Chromium against the stand-in: the link from the mail, the token leaving the
// address, a reload, the new password, and the sign-out of this device when its account was reset.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { captchaToken, standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(async () => {
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  await standinSet(world.standin, 'captcha', { refuse: 0 });
  world.standin.state.password.mails.length = 0;
});

/** Has the stand-in mail a reset link for nick and answers it; the token comes as the captcha frame gets it. */
async function resetLink(nick) {
  const res = await fetch(world.standin.url + '/api/password/forgot', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ identifier: nick, turnstileToken: await captchaToken(world.standin), lang: 'en' }),
  });
  assert.equal(res.status, 200);
  const mail = world.standin.state.password.mails.findLast((m) => m.nick === nick);
  assert.ok(mail, `a mail for ${nick}`);
  return mail;
}

async function signedInPage(nick) {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await standinSet(world.standin, 'oauth', { autoLogin: nick });
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  assert.equal(await userNick(page), nick);
  return { context, page, problems };
}

async function userNick(page) {
  for (let i = 0; i < 100; i++) {
    // The sign-in leaves the page and comes back: an evaluation may meet the navigation.
    const nick = await page
      .evaluate(async () => (await import('/app/store.js')).store.get('user')?.nick ?? null)
      .catch(() => null);
    if (nick) return nick;
    await page.waitForTimeout(50);
  }
  return null;
}

const state = (page) =>
  page.evaluate(async () => ({
    href: location.pathname + location.search,
    stored: sessionStorage.getItem('vk.pwtoken'),
    user: (await import('/app/store.js')).store.get('user')?.nick ?? null,
    tokens: localStorage.getItem('vk.secure.tokens') !== null,
  }));

// The page's own text of a key, in whatever language the member's account chose.
const text = (page, key, vars) => page.evaluate(async ([k, v]) => (await import('/app/i18n.js')).t(k, v), [key, vars]);

async function submit(page, next, repeat = next) {
  await page.fill('#pw-new', next);
  await page.fill('#pw-repeat', repeat);
  await page.click('form[data-form="new"] button[type=submit]');
}

test('a malformed reset link shows the way to a new link and calls nothing', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const calls = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname.startsWith('/api/password/')) calls.push(r.url());
  });
  for (const token of ['a'.repeat(63), 'g'.repeat(64)]) {
    await page.goto(`${world.standin.url}/passwort/neu?token=${token}`);
    await page.waitForSelector('#view [data-state="invalid-token"]');
    assert.equal(await page.textContent('#view [data-state="invalid-token"] p'), 'This link is invalid or has expired. Please request a new link.');
    assert.equal(await page.getAttribute('#view [data-state="invalid-token"] a', 'href'), '/passwort/vergessen');
  }
  assert.deepEqual(calls, []);
  assert.deepEqual(problems, []);
  await context.close();
});

test('resetting the signed-in account: the token leaves the address, survives a reload, and the device is signed out', async () => {
  const { context, page, problems } = await signedInPage('anna');
  const mail = await resetLink('anna');
  const token = mail.token;

  await page.goto(mail.link);
  await page.waitForSelector('form[data-form="new"]');
  assert.deepEqual(await state(page), { href: '/passwort/neu', stored: token, user: 'anna', tokens: true });
  assert.equal(await page.textContent('#pw-new-hint'), await text(page, 'reg.passwordHint', { min: 5, max: 50 }));
  // No history entry holds the token: back is the page before the link, forward the bare address.
  await page.goBack();
  await page.waitForURL((u) => u.pathname === '/');
  await page.goForward();
  await page.waitForSelector('form[data-form="new"]');
  assert.equal(await page.evaluate(() => location.pathname + location.search), '/passwort/neu');
  await page.reload();
  await page.waitForSelector('form[data-form="new"]');
  assert.equal(await page.evaluate(() => location.href.includes('token')), false);

  const rows = [
    ['', '', '#pw-new-error', 'reg.err.required'],
    ['abcd', 'abcd', '#pw-new-error', 'reg.err.password.too_short'],
    ['neu-geheim', 'neu-geheim!', '#pw-repeat-error', 'reg.err.passwordRepeat.mismatch'],
  ];
  for (const [next, repeat, line, key] of rows) {
    await submit(page, next, repeat);
    const want = await text(page, key);
    await page.waitForFunction(([sel, w]) => document.querySelector(sel)?.textContent === w, [line, want]);
  }
  assert.equal(world.standin.state.password.tokens.get(token).used, false, 'nothing was sent for a refused form');

  await submit(page, 'neu-geheim');
  await page.waitForSelector('#view [data-done]');
  assert.equal(await page.textContent('#view [data-done] .card-title'), await text(page, 'pw.doneTitle'));
  assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-done')), true);
  assert.deepEqual(await state(page), { href: '/passwort/neu', stored: null, user: null, tokens: false });
  assert.equal(world.standin.state.members.find((m) => m.nick === 'anna').password, 'neu-geheim');

  // The same link again: the form, then the API's verdict on a used token.
  await page.goto(mail.link);
  await page.waitForSelector('form[data-form="new"]');
  await submit(page, 'noch-eins');
  const invalid = await text(page, 'pw.invalidToken');
  await page.waitForFunction((w) => document.querySelector('[data-form-error]')?.textContent === w, invalid);
  assert.equal(await page.evaluate(() => sessionStorage.getItem('vk.pwtoken')) !== null, true, 'the stored token stays after a refusal');
  assert.equal(await page.isEnabled('form[data-form="new"] button[type=submit]'), true);

  assert.deepEqual(problems.filter((p) => !/status of 400/.test(p)), []);
  await context.close();
});

test("resetting another account's password leaves this device's sign-in alone", async () => {
  const { context, page } = await signedInPage('bert');
  const mail = await resetLink('anna');
  await page.goto(mail.link);
  await page.waitForSelector('form[data-form="new"]');
  await submit(page, 'anna-neu');
  await page.waitForSelector('#view [data-done]');
  const after = await state(page);
  assert.equal(after.user, 'bert');
  assert.equal(after.tokens, true);
  await context.close();
});

test('asking for a reset link in the shell: the nickname is required, then the captcha; a refused one starts over; the answer names no account', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await installFakeShell(page, { env: { apiBase: world.standin.url } });
  const sent = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/api/password/forgot') sent.push(r.postDataJSON());
  });
  await page.goto(world.standin.url + '/passwort/vergessen');
  await page.waitForSelector('form[data-form="forgot"] iframe.turnstile-frame');
  const frame = page.frameLocator('iframe.turnstile-frame');
  assert.equal(new URL(await page.getAttribute('iframe.turnstile-frame', 'src')).searchParams.get('k'), 'vk-standin-0000000000');
  const button = 'form[data-form="forgot"] button[type=submit]';

  await page.fill('#pw-identifier', '   ');
  await page.click(button);
  await page.waitForFunction(() => document.querySelector('#pw-identifier-error')?.textContent === 'Please fill in this field.');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'pw-identifier');

  await page.fill('#pw-identifier', ' nobody ');
  await page.click(button);
  await page.waitForFunction(() => document.querySelector('[data-form-error]')?.textContent === 'Please complete the security check.');

  // A click in the frame clears the message; the stand-in refuses this one token.
  await standinSet(world.standin, 'captcha', { refuse: 1 });
  await frame.locator('#check').click();
  await page.waitForFunction(() => document.querySelector('[data-form-error]')?.hidden === true);
  await page.click(button);
  await page.waitForFunction(() => document.querySelector('[data-form-error]')?.textContent === 'The security check failed. Please try again.');
  await frame.locator('#check:not(:checked)').waitFor();
  assert.equal(await page.isEnabled(button), true);

  await frame.locator('#check').click();
  await page.waitForFunction(() => document.querySelector('[data-form-error]')?.hidden === true);
  await page.click(button);
  await page.waitForSelector('#view [data-done]');
  assert.equal(await page.textContent('#view [data-done] .card-title'), 'Check your mailbox');
  const last = sent.at(-1);
  assert.deepEqual({ ...last, turnstileToken: typeof last.turnstileToken }, { identifier: 'nobody', turnstileToken: 'string', lang: 'en' });
  assert.notEqual(last.turnstileToken, sent.at(-2).turnstileToken, 'a fresh token after the reset');
  assert.equal(world.standin.state.password.mails.length, 0, 'no account, no mail, the same answer');
  assert.equal(await page.locator('iframe.turnstile-frame').count(), 0, 'the captcha is gone');

  assert.deepEqual(problems.filter((p) => !/status of 400/.test(p)), []);
  await context.close();
});
