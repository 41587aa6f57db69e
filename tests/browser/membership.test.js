// Membership and payments in Chromium against the stand-in: in the fake shell the provider's page opens in
// the default browser and the program waits for the booking (a refused opening shows the address, coming
// back to the window asks at once); in a plain browser the provider's page replaces the app and returns
// with its query, or to the cancel route; in the iOS shell's place a fake purchase bridge buys in the App Store.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { installFakeShell, refuse } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, until, watchPage } from './harness.mjs';

const world = standinAndChromium();
const contexts = [];
afterEach(async () => {
  for (const c of contexts.splice(0)) await c.close().catch(() => {});
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  world.standin.reset();
});

async function newContext(locale = 'de-DE') {
  const context = await world.browser.newContext({ locale });
  contexts.push(context);
  return context;
}

const goInApp = (page, path) => page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
const statusAsks = async () => (await standinGet(world.standin, 'payments')).log.filter((l) => l.path.startsWith('/api/payments/status')).length;

// Orders the choice at index (the first one without) of a card with a method, confirming the order.
async function order(page, card, method, { index } = {}) {
  if (index !== undefined) await page.check(`[data-choice="${card}"] input[value="${index}"]`);
  await page.click(`[data-step="${card}"] [data-method="${method}"]`);
  await page.click('dialog button[value="yes"]');
}

test('in the program: the provider page opens in the default browser, the return page waits, and coming back asks at once', async () => {
  const context = await newContext();
  const page = await context.newPage();
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  signInThroughShell(shell);
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  await standinSet(world.standin, 'payments', { bookingDelayMs: 0 });
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
  await page.waitForSelector('#header .bell');
  // The waits of the return page last long here, so that only the window's focus can cut one short.
  await page.evaluate(() => {
    const later = window.setTimeout;
    window.setTimeout = (fn, ms, ...a) => later(fn, ms === 3000 ? 600000 : ms, ...a);
  });
  await goInApp(page, '/konto/mitgliedschaft');
  await page.waitForSelector('[data-card="membership"]');
  assert.match(await page.textContent('[data-card="membership"]'), /öffnet sich die Seite des Zahlungsanbieters in Ihrem Browser/);

  // The shell refuses to open the browser: the wait page says so and shows the provider's address to copy;
  // the record is kept, so the booking is awaited as if it had opened. Cancel leads back.
  shell.answer('open_external', () => refuse('browser'));
  await order(page, 'membership', 'stripe', { index: 1 });
  await page.waitForSelector('[data-state="waiting"] [data-unopened]');
  assert.match(await page.textContent('[data-unopened]'), /Der Browser konnte nicht geöffnet werden/);
  assert.match(await page.inputValue('[data-unopened-address]'), /\/__standin\/anbieter\/stripe\/cs_test_/);
  assert.ok(await page.$('[data-state="waiting"] [data-action="reopen"]'), 'the waiting card with its ways');
  await until(async () => (await statusAsks()) > 0, 'a question for the booking');
  assert.equal(await statusAsks(), 1, 'the wait asks for the booking all the same');
  await page.click('[data-action="abort"]');
  await page.waitForSelector('[data-step="membership"] [data-method="stripe"]');
  assert.equal(new URL(page.url()).pathname, '/konto/mitgliedschaft');

  shell.answer('open_external', (a, s) => {
    s.opened.push(a.url);
    return true;
  });
  const before = await statusAsks();
  await order(page, 'membership', 'stripe', { index: 1 });
  await page.waitForSelector('[data-state="waiting"]');
  const providerPage = shell.opened.at(-1);
  assert.ok(providerPage.startsWith(`${world.standin.url}/__standin/anbieter/stripe/cs_test_`), providerPage);
  assert.equal(page.url(), `${world.standin.url}/konto/zahlung/erfolg`);
  assert.match(await page.textContent('[data-state="waiting"]'), /Bitte schließen Sie die Zahlung bei Stripe in Ihrem Browser ab/);
  // The first question goes out at once.
  await until(async () => (await statusAsks()) > before, 'the first question for the booking');
  const asked = await statusAsks();
  assert.equal(asked, before + 1);

  // The default browser: the stand-in's provider page, Pay, and the return route without a sign-in.
  const browserTab = await context.newPage();
  await browserTab.goto(providerPage);
  assert.match(await browserTab.textContent('#amount'), /40,00/);
  await browserTab.click('#pay');
  await browserTab.waitForSelector('[data-state="return-guest"]');
  assert.match(await browserTab.textContent('[data-state="return-guest"]'), /Ihre Zahlung bei Stripe ist abgeschlossen\..*veldaKorrin zeigt Ihnen das Ergebnis/s);
  const back = new URL(await browserTab.getAttribute('[data-state="guest"] a', 'href'), world.standin.url);
  assert.match(decodeURIComponent(back.searchParams.get('next')), /^\/konto\/zahlung\/erfolg\?provider=stripe&kind=subscription&ref=cs_test_\w+&since=\d+$/);

  // Booked meanwhile; the program still sleeps until its window gets the focus.
  assert.equal(await page.$('[data-state="scheduled"]'), null);
  assert.equal(await statusAsks(), asked, 'no question while the wait sleeps');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.waitForSelector('[data-state="scheduled"]', { timeout: 3000 });
  assert.match(await page.textContent('[data-state="scheduled"]'), /✓ Vielen Dank! Ihr Abonnement beginnt am/);
  const membership = (await standinGet(world.standin, 'payments')).members.anna;
  assert.equal(membership.subscription.provider, 'stripe');
  assert.deepEqual(problems, []);
});

test('in a browser: PayPal replaces the app and returns with its query; a cancelled payment lands on the cancel route', async () => {
  // bert's account speaks English.
  const context = await newContext('en-GB');
  const page = await context.newPage();
  const problems = await watchPage(page);
  await standinSet(world.standin, 'payments', { bookingDelayMs: 0 });
  await standinSet(world.standin, 'oauth', { autoLogin: 'bert' });
  await page.goto(world.standin.url + '/konto/mitgliedschaft?von=start');
  await page.waitForSelector('#view [data-state="guest"]');
  assert.equal(await page.getAttribute('#view [data-state="guest"] a', 'href'), '/anmelden?next=%2Fkonto%2Fmitgliedschaft%3Fvon%3Dstart');
  await page.click('#view [data-state="guest"] a');
  await page.waitForSelector('[data-card="membership"]');
  assert.equal(await page.textContent('[data-card="membership"] .card-title'), 'Become a full member');

  await order(page, 'membership', 'paypal');
  await page.waitForURL(/\/__standin\/anbieter\/paypal\/I-/);
  const remembered = JSON.parse(await page.evaluate(() => sessionStorage.getItem('vk.pay')));
  assert.deepEqual([remembered.provider, remembered.kind, /^I-/.test(remembered.ref)], ['paypal', 'subscription', true]);
  await page.click('#pay');
  await page.waitForSelector('[data-state="booked"]');
  assert.match(await page.textContent('[data-state="booked"]'), /✓ Thank you! Your membership now runs until .*from PayPal by e-mail/s);
  assert.equal(page.url(), `${world.standin.url}/konto/zahlung/erfolg`, 'the query is gone from the address');
  assert.equal(await page.evaluate(() => sessionStorage.getItem('vk.pay')), null);

  // A pack, cancelled on the provider page.
  await page.click('[data-state="booked"] a');
  await page.waitForSelector('[data-card="status"] [data-sub="paypal"]');
  assert.equal(await page.$('[data-card="membership"]'), null, 'a running subscription hides the membership card');
  await page.click('[data-card="packs"] summary');
  await order(page, 'packs', 'stripe');
  await page.waitForURL(/\/__standin\/anbieter\/stripe\//);
  await page.click('#cancel');
  await page.waitForSelector('[data-state="cancelled"]');
  assert.equal(page.url(), `${world.standin.url}/konto/zahlung/abbruch`);
  assert.match(await page.textContent('[data-state="cancelled"]'), /Nothing has been charged/);
  assert.equal(await page.evaluate(() => sessionStorage.getItem('vk.pay')), null);
  assert.deepEqual(problems, []);
});

// The iOS shell's bridge as far as the membership page needs it: system, App Store and a secure store.
function purchaseBridge(origin, tokens) {
  return `(() => {
    const store = new Map([['tokens', ${JSON.stringify(tokens)}]]);
    const b64 = (o) => btoa(JSON.stringify(o)).replace(/=+$/, '').replace(/\\+/g, '-').replace(/\\//g, '_');
    const tx = (id, productId) => ({ transactionId: id, signedTransaction: 'eyJhbGciOiJFUzI1NiJ9.' + b64({ transactionId: id, productId, expiresDate: Date.now() + 366 * 864e5 }) + '.c2ln' });
    window.__iap = [];
    const bought = [];
    Object.defineProperty(window, 'VK_NATIVE', { value: Object.freeze({
      apiBase: ${JSON.stringify(origin)}, clientId: 'veldakorrin-ios', appVersion: 'ios-3.2.0', os: 'ios', iap: true, windowRole: 'main',
      secureGet: async (k) => store.get(k) ?? null,
      secureSet: async (k, v) => { store.set(k, v); },
      secureRemove: async (k) => { store.delete(k); },
      iapProducts: async (a) => { window.__iap.push('products ' + a.productIds.join(',')); return a.productIds.map((id) => ({ productId: id, displayName: id.endsWith('12m') ? 'Mitgliedschaft für 12 Monate' : 'Mitgliedschaft für 6 Monate', displayPrice: id.endsWith('12m') ? '39,99 €' : '24,99 €' })); },
      iapPurchase: async (a) => { window.__iap.push('purchase ' + a.productId + ' ' + (a.appAccountToken ? 'token' : 'none')); const t = tx('7000000001', a.productId); bought.push(t); return { status: 'success', ...t }; },
      iapRestore: async () => { window.__iap.push('restore'); return { signedTransactions: bought.slice() }; },
      iapFinish: async (a) => { window.__iap.push('finish ' + a.transactionIds.join(',')); },
      iapManage: async () => { window.__iap.push('manage'); return true; },
      onIapTransaction: () => {},
    }) });
  })();`;
}

test('the App Store road against a fake purchase bridge: subscribe, the service books, finish, restore', async () => {
  // bert's account speaks English.
  const bert = world.standin.state.members.find((m) => m.nick === 'bert');
  world.standin.state.oauth.access.set('token-bert-ios', { memberId: bert.id, exp: Date.now() / 1000 + 3600, clientId: 'veldakorrin-ios', revoked: false });
  const context = await newContext();
  const page = await context.newPage();
  const problems = await watchPage(page);
  await page.route('**/config.json', async (route) => {
    const res = await route.fetch();
    const cfg = await res.json();
    cfg.features.applePayments = true;
    await route.fulfill({ response: res, json: cfg });
  });
  await page.addInitScript(purchaseBridge(world.standin.url, { accessToken: 'token-bert-ios', refreshToken: 'r', expiresAt: Date.now() + 3600e3, idToken: null }));
  await page.goto(world.standin.url + '/konto/mitgliedschaft');
  await page.waitForSelector('[data-card="apple"] [data-buy]');
  assert.deepEqual(await page.$$eval('[data-product]', (els) => els.map((e) => e.dataset.product)), ['de.veldakorrin.mitgliedschaft.6m', 'de.veldakorrin.mitgliedschaft.12m']);
  assert.match(await page.textContent('[data-card="apple"]'), /Mitgliedschaft für 12 Monate.*39,99 € per term/s);
  assert.match(await page.textContent('[data-card="packs"]'), /not available in the app/);
  assert.equal(await page.$('[data-card="voucher"]'), null);
  assert.equal(await page.$('[data-card="membership"]'), null);

  await page.click('[data-buy="de.veldakorrin.mitgliedschaft.12m"]');
  await page.waitForSelector('.toast:has-text("Thank you! Your membership now runs until")');
  await page.waitForSelector('[data-card="status"] [data-action="apple-manage"]');
  assert.match(await page.textContent('[data-product="de.veldakorrin.mitgliedschaft.12m"]'), /Current subscription/);
  assert.equal(await page.textContent('[data-card="apple"] .card-title'), 'Change subscription');
  const log = await standinGet(world.standin, 'payments');
  assert.deepEqual(log.log.filter((l) => l.path === '/api/payments/apple/transactions').map((l) => [l.body.source, l.body.signedTransactions.length]), [['purchase', 1]]);

  await page.click('[data-action="restore"]');
  await page.waitForSelector('.toast:has-text("Purchases restored: your membership runs until")');
  await page.click('[data-action="apple-manage"]');
  await page.waitForFunction(() => window.__iap.includes('manage'));
  const calls = await page.evaluate(() => window.__iap.filter((c) => !c.startsWith('products')));
  assert.deepEqual(calls, ['purchase de.veldakorrin.mitgliedschaft.12m token', 'finish 7000000001', 'restore', 'finish 7000000001', 'manage']);
  assert.deepEqual(problems, []);
});
