// The page's sign-in callback address takes only the callback that its stored sign-in waits for: a forged one
// (a link, or a frame that sends the whole page there) changes nothing and shows nothing of its query, in a
// plain browser and in the shell; the waiting sign-in's own callback still ends it, with its error page.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinSet } from './app-harness.mjs';
import { signInFrom, standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(() => standinSet(world.standin, 'oauth', { autoLogin: null }));

const FORGED_TEXT = 'Rufen Sie uns an: 0800 123';
const forged = (state = 'forged') =>
  `/oauth-callback?error=access_denied&error_description=${encodeURIComponent(FORGED_TEXT)}&state=${state}`;

// The requests that could sign in or out.
function signInRequests(page) {
  const seen = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/oauth/token')) seen.push(`${r.method()} ${u.pathname}`);
  });
  return seen;
}

// What the member sees once the page has settled on the home page.
async function settledHome(page) {
  await page.waitForFunction(() => location.pathname === '/' && document.querySelector('#view [data-view="home"]'));
  return page.evaluate(
    (text) => ({
      address: location.pathname + location.search,
      loginError: !!document.querySelector('.login-error'),
      forgedText: document.body.textContent.includes(text),
      bell: !!document.querySelector('#header .bell'),
      title: document.title,
    }),
    FORGED_TEXT,
  );
}

const HOME_SIGNED_IN = { address: '/', loginError: false, forgedText: false, bell: true, title: 'Start – veldaKorrin' };

describe('a callback that no sign-in of the page waits for', () => {
  test('in a browser: a signed-in member stays signed in on the home page, by a link or a whole-page load', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    const problems = await watchPage(page);
    await signInFrom(world, page, '/partien', 'anna', '#view [data-view="games"]');
    const kept = () =>
      page.evaluate(() => ({ tokens: localStorage.getItem('vk.secure.tokens'), lastUser: JSON.parse(localStorage.getItem('vk.lastUser'))?.nick }));
    const before = await kept();
    assert.ok(before.tokens);
    const requests = signInRequests(page);

    // The whole page sent there, as a frame or another site can do.
    await page.goto(world.standin.url + forged());
    assert.deepEqual(await settledHome(page), HOME_SIGNED_IN);
    assert.deepEqual(await kept(), before);

    // A link in the page.
    await page.evaluate((href) => {
      document.getElementById('view').insertAdjacentHTML('beforeend', `<a id="forged" href="${href}">x</a>`);
    }, forged('other'));
    await page.click('#forged');
    assert.deepEqual(await settledHome(page), HOME_SIGNED_IN);
    assert.deepEqual(await kept(), before);
    assert.deepEqual(requests, [], 'nothing reached the token endpoint');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('in a browser: a waiting sign-in is left to its own callback, whose error page shows its words', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    const flow = { verifier: 'v'.repeat(64), state: 'echt', nonce: 'n', returnTo: '/turniere' };
    await page.evaluate((f) => sessionStorage.setItem('vk.oauthFlow', JSON.stringify(f)), flow);

    await page.goto(world.standin.url + forged());
    await page.waitForFunction(() => location.pathname === '/' && document.querySelector('#view [data-view="home"]'));
    assert.equal(await page.evaluate(() => !!document.querySelector('.login-error')), false);
    assert.deepEqual(await page.evaluate(() => JSON.parse(sessionStorage.getItem('vk.oauthFlow'))), flow, 'the flow waits on');

    await page.goto(world.standin.url + '/oauth-callback?error=access_denied&error_description=Abgebrochen&state=echt');
    await page.waitForSelector('#view .login-error');
    const shown = await page.evaluate(() => ({
      address: location.pathname,
      title: document.querySelector('#header .htitle').textContent,
      text: document.querySelector('.login-error p').textContent,
      detail: document.querySelector('.login-error pre').textContent,
      flow: sessionStorage.getItem('vk.oauthFlow'),
    }));
    assert.deepEqual(shown, {
      address: '/',
      title: 'Anmeldung fehlgeschlagen',
      text: 'Die Anmeldung wurde abgebrochen.',
      detail: 'access_denied: Abgebrochen',
      flow: null,
    });
    await context.close();
  });

  test('in the shell: the kept sign-in and the page stay; nothing is removed from the secure store', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    signInThroughShell(shell);
    await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
    await page.waitForSelector('#header .bell');
    const tokens = shell.secureStore.get('tokens');
    assert.ok(tokens, 'signed in through the shell');

    for (const state of ['forged', '']) {
      await page.goto(world.standin.url + forged(state));
      assert.deepEqual(await settledHome(page), HOME_SIGNED_IN, `state ${JSON.stringify(state)}`);
    }
    assert.equal(shell.secureStore.get('tokens'), tokens);
    assert.deepEqual(shell.named('secure_remove'), []);
    await context.close();
  });
});
