// "My account" in Chromium against the stand-in, as anna: the profile saved from the overview, a new address
// confirmed from the mail's link, the deletion with the typed nickname; and the App Store question of the
// deletion against a fake purchase bridge of the iOS shell.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { standinGet, standinSet } from './app-harness.mjs';
import { signInFrom, standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
const contexts = [];
afterEach(async () => {
  for (const c of contexts.splice(0)) await c.close().catch(() => {});
});

async function newPage() {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  contexts.push(context);
  return context.newPage();
}

async function confirmDeletion(page) {
  await page.click('[data-delete]');
  await page.click('dialog[open] button[value="yes"]');
  await page.fill('dialog[open] input', 'anna');
  await page.click('dialog[open] button[value="yes"]');
}

test('profile, e-mail link and deletion', async () => {
  const page = await newPage();
  const problems = await watchPage(page);
  await signInFrom(world, page, '/konto', 'anna', '[data-state="guest"]');
  await page.waitForSelector('[data-section="overview"]');

  await page.click('a[href="/konto/profil"]');
  await page.waitForSelector('[name="profile.city"]');
  await page.fill('[name="profile.city"]', 'Lübeck');
  await page.click('[data-form="profile"] button[type=submit]');
  await page.waitForSelector('.toast:has-text("Gespeichert.")');
  const desk = await standinGet(world.standin, 'account');
  assert.deepEqual(desk.log.filter((l) => l.method === 'PATCH').map((l) => l.body), [{ profile: { city: 'Lübeck' } }]);

  await page.evaluate(async () => (await import('/app/main.js')).navigate('/konto/email'));
  await page.fill('#acc-email', 'anna@neu.example');
  await page.click('[data-form="email"] button[type=submit]');
  await page.waitForSelector('[data-done] a[href="/konto"]:focus');
  const link = (await standinGet(world.standin, 'account')).mails.at(-1).link;
  await page.goto(link);
  await page.waitForSelector('[data-done] .card-title:has-text("Adresse bestätigt")');
  assert.equal(new URL(page.url()).search, '', 'the code leaves the address');
  const account = world.standin.state.members.find((m) => m.nick === 'anna');
  assert.equal(account.email, 'anna@neu.example');

  await page.evaluate(async () => (await import('/app/main.js')).navigate('/konto/loeschen'));
  await page.waitForSelector('[data-delete]');
  await confirmDeletion(page);
  await page.waitForSelector('[data-done] .card-title:has-text("Bitte prüfen Sie Ihr Postfach")');
  const mails = (await standinGet(world.standin, 'account')).mails;
  assert.deepEqual(mails.at(-1).kind === 'deletion' && mails.at(-1).to, 'anna@neu.example');
  assert.deepEqual(problems, []);
});

// The iOS shell's bridge as far as the account page needs it: system, App Store and a secure store.
function purchaseBridge(origin, tokens) {
  return `(() => {
    const store = new Map([['tokens', ${JSON.stringify(tokens)}]]);
    window.__iap = [];
    Object.defineProperty(window, 'VK_NATIVE', { value: Object.freeze({
      apiBase: ${JSON.stringify(origin)}, clientId: 'veldakorrin-ios', appVersion: 'ios-3.2.0', os: 'ios', iap: true, windowRole: 'main',
      secureGet: async (k) => store.get(k) ?? null,
      secureSet: async (k, v) => { store.set(k, v); },
      secureRemove: async (k) => { store.delete(k); },
      iapProducts: async () => [],
      iapPurchase: async () => ({ status: 'cancelled' }),
      iapRestore: async () => ({ signedTransactions: [] }),
      iapFinish: async () => {},
      iapManage: async () => { window.__iap.push('manage'); return true; },
      onIapTransaction: () => {},
    }) });
  })();`;
}

test('the deletion while an App Store subscription runs, in the iOS shell: a third question with the way to manage it', async () => {
  const anna = world.standin.state.members.find((m) => m.nick === 'anna');
  world.standin.state.oauth.access.set('token-anna-ios', { memberId: anna.id, exp: Date.now() / 1000 + 3600, clientId: 'veldakorrin-ios', revoked: false });
  await standinSet(world.standin, 'account', { appleSubscriptionActive: true, nick: 'anna', clearMails: true });
  const page = await newPage();
  const problems = await watchPage(page);
  await page.addInitScript(purchaseBridge(world.standin.url, { accessToken: 'token-anna-ios', refreshToken: 'r', expiresAt: Date.now() + 3600e3, idToken: null }));
  await page.goto(world.standin.url + '/konto/loeschen');
  await page.waitForSelector('[data-delete]');
  await confirmDeletion(page);
  await page.waitForSelector('dialog[open] [data-apple-manage]');
  assert.match(await page.textContent('dialog[open]'), /Apple/);
  await page.click('dialog[open] [data-apple-manage]');
  await page.waitForFunction(() => window.__iap.includes('manage'));
  await page.click('dialog[open] button[value="yes"]');
  await page.waitForSelector('[data-done]');
  const desk = await standinGet(world.standin, 'account');
  assert.deepEqual(
    desk.log.filter((l) => l.path === '/api/me/deletion-request').slice(-2).map((l) => l.body),
    [{}, { confirmAppleSubscription: true }],
  );
  assert.deepEqual(desk.mails.map((m) => m.kind), ['deletion']);
  // The service's 409 is the answer the page waits for; Chromium logs every such answer.
  assert.deepEqual(problems.filter((p) => !/status of 409/.test(p)), []);
});
