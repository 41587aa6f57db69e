// The sign-in way chooser: what each way asks of the shell, the return path made safe, a fresh start with
// "neu", the waiting line with its Cancel, attempts that end late; and the plain browser's direct road.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installFakeShell, refuse } from '../../tools/fakeshell/fakeshell.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

async function chooser(path, { setup } = {}) {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  const page = await context.newPage();
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  setup?.(shell);
  await page.goto(world.standin.url + path);
  await page.waitForSelector('#view [data-view="login"] [data-way]');
  return { context, page, shell };
}

const flowReturn = (page) => page.evaluate(() => JSON.parse(sessionStorage.getItem('vk.oauthFlow') ?? 'null')?.returnTo ?? null);
const authQuery = (shell) => new URL(shell.named('open_auth').at(-1).a.url).searchParams;

describe('in the shell', () => {
  test('the four ways and what each asks the shell for', async () => {
    const { context, page, shell } = await chooser('/anmelden?next=%2Fpartien');
    const ways = await page.$$eval('[data-way]', (bs) => bs.map((b) => `${b.dataset.way}:${b.textContent}`));
    assert.deepEqual(ways, ['fenster:With nick and password', 'apple:Sign in with Apple', 'google:Sign in with Google', 'amazon:Sign in with Amazon']);
    assert.match(await page.textContent('.login-hint'), /Google, Apple and Amazon.*\(new tab\)/);
    assert.equal(await page.title(), 'Log in – veldaKorrin');

    const rows = [
      ['fenster', { via: 'fenster' }, ['vn_ui', 'fenster']],
      ['apple', { via: 'system' }, ['vn_idp', 'apple']],
      ['google', { via: 'system' }, ['vn_idp', 'google']],
      ['amazon', { via: 'system' }, ['vn_idp', 'amazon']],
    ];
    const wrong = [];
    for (const [way, opts, [param, value]] of rows) {
      const count = shell.named('open_auth').length;
      await page.click(`[data-way="${way}"]`);
      await page.waitForFunction(() => [...document.querySelectorAll('[data-way]')].every((b) => !b.disabled));
      const call = shell.named('open_auth')[count];
      const q = new URL(call.a.url).searchParams;
      if (call.a.opts?.via !== opts.via && call.a.via !== opts.via) wrong.push(`${way}: via ${JSON.stringify(call.a)}`);
      if (q.get(param) !== value) wrong.push(`${way}: ${param}=${q.get(param)}`);
      if (q.get('prompt') !== 'consent') wrong.push(`${way}: prompt ${q.get('prompt')}`);
      if ((await flowReturn(page)) !== '/partien') wrong.push(`${way}: returns to ${await flowReturn(page)}`);
    }
    assert.deepEqual(wrong, []);
    assert.equal(await page.textContent('[data-error]'), '', 'a way that ends without a result is no error');
    await context.close();
  });

  test('a return path to another host or with odd characters becomes "/"', async () => {
    const bad = ['//x', '/\\x', '/\t/x'];
    for (const next of bad) {
      const { context, page } = await chooser('/anmelden?next=' + encodeURIComponent(next));
      await page.click('[data-way="google"]');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-way]')].every((b) => !b.disabled));
      assert.equal(await flowReturn(page), '/', JSON.stringify(next));
      await context.close();
    }
  });

  test('"neu=1" drops the stored tokens before the chooser is drawn and asks for a new sign-in', async () => {
    let tokensWhenDrawn = 'unknown';
    const { context, page, shell } = await chooser('/anmelden?neu=1', {
      setup: (s) => s.secureStore.set('tokens', JSON.stringify({ accessToken: 'a', refreshToken: 'r', expiresAt: Date.now() + 3600e3 })),
    });
    tokensWhenDrawn = shell.secureStore.has('tokens');
    assert.equal(tokensWhenDrawn, false);
    const removed = shell.commands.findIndex((m) => m.c === 'secure_remove' && m.a.key === 'tokens');
    assert.ok(removed >= 0, 'the tokens were removed through the shell');
    await page.click('[data-way="amazon"]');
    await shell.waitFor('open_auth');
    assert.equal(authQuery(shell).get('prompt'), 'login consent');
    await context.close();
  });

  test('a browser sign-in that never returns: the line names the browser, Cancel after the wait, buttons back, no error', async () => {
    let release = () => {};
    const { context, page, shell } = await chooser('/anmelden', {
      setup: (s) => {
        s.answer('open_auth', () => new Promise((r) => (release = r)));
        s.answer('cancel_auth', () => {
          release(null);
          return true;
        });
      },
    });
    await page.evaluate(async () => ((await import('/app/account/login-page.js')).timing.waitHiddenMs = 500));
    // The click and the first look in one turn of the page, so that a slow machine cannot pass the wait between.
    const first = await page.evaluate(() => {
      document.querySelector('[data-way="google"]').click();
      return { line: document.querySelector('[data-wait]').textContent, cancel: !!document.querySelector('[data-wait-cancel]') };
    });
    assert.match(first.line, /new tab in Firefox/);
    assert.equal(first.cancel, false, 'no Cancel at first');
    await page.waitForSelector('[data-wait-cancel]');
    assert.match(await page.textContent('[data-wait]'), /Switch to Firefox/);
    assert.ok(await page.$eval('[data-way="fenster"]', (b) => b.disabled));
    await page.click('[data-wait-cancel]');
    await shell.waitFor('cancel_auth');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-way]')].every((b) => !b.disabled));
    assert.equal(await page.textContent('[data-wait]'), '');
    assert.equal(await page.textContent('[data-error]'), '');
    await context.close();
  });

  test('a way the shell refuses to start (no browser, no sign-in window): login.err.other in the error line, buttons back', async () => {
    const { context, page } = await chooser('/anmelden', { setup: (s) => s.answer('open_auth', () => refuse('browser')) });
    const rows = ['google', 'fenster'];
    const wrong = [];
    for (const way of rows) {
      await page.evaluate(() => (document.querySelector('[data-error]').textContent = ''));
      await page.click(`[data-way="${way}"]`);
      await page.waitForFunction(() => (document.querySelector('[data-error]')?.textContent ?? '') !== '');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-way]')].every((b) => !b.disabled));
      const line = await page.textContent('[data-error]');
      if (line !== 'The login did not work. Please try again.') wrong.push(`${way}: ${line}`);
      if ((await page.textContent('[data-wait]')) !== '') wrong.push(`${way}: the waiting box stays`);
    }
    assert.deepEqual(wrong, []);
    await context.close();
  });

  test('an older attempt that ends late leaves the newer waiting box alone', async () => {
    const pending = [];
    const { context, page } = await chooser('/anmelden', {
      setup: (s) => s.answer('open_auth', () => new Promise((r) => pending.push(r))),
    });
    await page.click('[data-way="google"]');
    await page.waitForSelector('[data-wait] p');
    // The member comes back to the chooser and starts again.
    await page.evaluate(async () => (await import('/app/main.js')).navigate('/anmelden?next=%2Fspielen'));
    await page.waitForFunction(() => [...document.querySelectorAll('[data-way]')].every((b) => !b.disabled));
    await page.click('[data-way="amazon"]');
    for (let i = 0; i < 50 && pending.length < 2; i++) await new Promise((r) => setTimeout(r, 20));
    pending[0](null);
    await new Promise((r) => setTimeout(r, 200));
    assert.notEqual(await page.textContent('[data-wait]'), '', 'the newer box stays');
    assert.ok(await page.$eval('[data-way="google"]', (b) => b.disabled), 'the buttons stay off');
    pending[1](null);
    await page.waitForFunction(() => [...document.querySelectorAll('[data-way]')].every((b) => !b.disabled));
    await context.close();
  });
});

test('in a plain browser "/anmelden" goes straight to the service’s sign-in form', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  const page = await context.newPage();
  await page.goto(world.standin.url + '/anmelden?next=%2Fpartien');
  await page.waitForURL(/\/oauth\/auth\?/);
  const q = new URL(page.url()).searchParams;
  assert.equal(q.get('client_id'), 'veldakorrin-webapp');
  assert.equal(q.get('vn_ui'), null);
  await page.waitForSelector('#nick');
  await context.close();
});

test('in a plain browser a sign-in that cannot start says so, with a retry and the way home', async () => {
  // Each breakage can be lifted again, so that the retry shows that it starts the sign-in anew.
  const breakages = {
    subtle: () => {
      const subtle = crypto.subtle;
      Object.defineProperty(crypto, 'subtle', { get: () => (window.__broken ? undefined : subtle) });
    },
    random: () => {
      const random = crypto.getRandomValues.bind(crypto);
      crypto.getRandomValues = (a) => {
        if (window.__broken) throw new DOMException('refused', 'OperationError');
        return random(a);
      };
    },
  };
  // [why, breakage, path, language, error text, home text]
  const rows = [
    ['no Web Crypto digest', 'subtle', '/anmelden?next=%2Fpartien', 'en-GB', 'The login did not work. Please try again.', 'Go to the home page'],
    ['a fresh start without random numbers', 'random', '/anmelden?neu=1&next=%2Fpartien', 'de-DE', 'Die Anmeldung hat nicht geklappt. Bitte versuchen Sie es noch einmal.', 'Zur Startseite'],
  ];
  const wrong = [];
  for (const [why, breakage, path, locale, text, home] of rows) {
    const context = await world.browser.newContext({ locale });
    const page = await context.newPage();
    await page.addInitScript(`window.__broken = true; (${breakages[breakage]})();`);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
    const shown = await page
      .waitForSelector('#view [data-view="login"] .error-state', { timeout: 5000 })
      .then(() => true)
      .catch(() => false);
    if (!shown) {
      wrong.push(`${why}: no error, the view shows "${await page.textContent('#view')}"`);
      await context.close();
      continue;
    }
    if ((await page.textContent('.error-state p')) !== text) wrong.push(`${why}: ${await page.textContent('.error-state p')}`);
    if ((await page.getAttribute('.error-state a', 'href')) !== '/') wrong.push(`${why}: no way home`);
    if ((await page.textContent('.error-state a')) !== home) wrong.push(`${why}: home link ${await page.textContent('.error-state a')}`);
    await page.evaluate(() => (window.__broken = false));
    await page.click('.error-state [data-retry]');
    const left = await page
      .waitForURL(/\/oauth\/auth\?/, { timeout: 5000 })
      .then(() => true)
      .catch(() => false);
    if (!left) wrong.push(`${why}: the retry did not reach the sign-in form`);
    await context.close();
  }
  assert.deepEqual(wrong, []);
});
