// The stand-in's payments: the overview of the demo members, a checkout through the stand-in's provider
// page with the provider's return query and the booking after the delay, transfers, portal, PayPal cancel,
// vouchers, App Store transactions with their switches, and the control switch.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';
import { eachRow } from './fixtures/rows.mjs';

let standin;
const idOf = (nick) => standin.state.members.find((m) => m.nick === nick).id;
before(async () => {
  standin = await start({ port: 0 });
  for (const nick of ['anna', 'bert']) {
    standin.state.oauth.access.set(`token-${nick}`, { memberId: idOf(nick), exp: Date.now() / 1000 + 3600, clientId: 'test', revoked: false });
  }
});
after(() => standin.close());
beforeEach(() => {
  standin.reset();
  standin.state.payments.settings.bookingDelayMs = 0;
});

async function call(path, { as, method = 'GET', body } = {}) {
  const headers = as ? { Authorization: `Bearer token-${as}` } : {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(standin.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}

// Presses a button of the provider page: answers the address the browser is sent to.
async function press(redirectUrl, action) {
  const res = await fetch(redirectUrl, { method: 'POST', redirect: 'manual', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: `action=${action}` });
  assert.equal(res.status, 303);
  return new URL(res.headers.get('location'));
}

const jws = (payload) => `eyJhbGciOiJFUzI1NiJ9.${Buffer.from(JSON.stringify(payload)).toString('base64url')}.c2ln`;

describe('overview', () => {
  test('anna is a member for about eight months; plans, transfers and packs are on offer', async () => {
    const { body } = await call('/api/payments/overview', { as: 'anna' });
    const days = (Date.parse(body.membership.memberUntil) - Date.now()) / 86400000;
    assert.ok(days > 230 && days < 250, `${days} days`);
    assert.equal(body.membership.isMember, true);
    assert.equal(body.membership.subscriptionStart.date, body.membership.memberUntil.slice(0, 10));
    assert.deepEqual(body.plans.map((p) => `${p.provider}-${p.months}`), ['stripe-6', 'stripe-12', 'stripe-3', 'paypal-6', 'paypal-12']);
    assert.ok(body.plans.every((p) => p.validityNote === 'starts_after_running_membership'));
    assert.deepEqual(body.bankTransfer.map((t) => t.months ?? `${t.group}-${t.count}`), [6, 12, 24, 'game-10', 'game-25', 'tournament-5']);
    assert.deepEqual(body.packages.map((p) => p.key), ['games-10', 'games-25', 'tournaments-5']);
    assert.equal(body.apple, undefined);
    const bert = (await call('/api/payments/overview', { as: 'bert' })).body;
    assert.deepEqual([bert.membership.isMember, bert.membership.subscriptionStart, bert.plans[0].validityNote], [false, null, undefined]);
    assert.equal((await call('/api/payments/overview')).status, 401);
  });
});

describe('checkout through the provider page', () => {
  const rows = [
    ['stripe subscription of a member: scheduled', 'anna', { kind: 'subscription', provider: 'stripe', planKey: 'stripe-12m' }, ['ref', 'since'], 'scheduled'],
    ['stripe subscription of a non-member: booked', 'bert', { kind: 'subscription', provider: 'stripe', planKey: 'stripe-6m' }, ['ref', 'since'], 'booked'],
    ['paypal subscription', 'bert', { kind: 'subscription', provider: 'paypal', planKey: 'paypal-6m' }, ['subscription_id'], 'booked'],
    ['paypal pack', 'anna', { kind: 'license', provider: 'paypal', packageKey: 'games-10' }, ['token', 'PayerID'], 'booked'],
  ];
  test('Pay returns with the provider query and books', async () => {
    await eachRow(rows, async ([, nick, order, keys, final]) => {
      standin.reset();
      standin.state.payments.settings.bookingDelayMs = 0;
      const c = await call('/api/payments/checkout', { as: nick, method: 'POST', body: { ...order, lang: 'de' } });
      assert.equal(c.status, 200);
      assert.ok(c.body.redirectUrl.startsWith(`${standin.url}/__standin/anbieter/${order.provider}/`));
      const page = await (await fetch(c.body.redirectUrl)).text();
      assert.match(page, /id="pay"/);
      const back = await press(c.body.redirectUrl, 'pay');
      assert.equal(back.pathname, '/konto/zahlung/erfolg');
      assert.deepEqual([...back.searchParams.keys()].filter((k) => !['provider', 'kind'].includes(k)), keys);
      const ref = back.searchParams.get('ref') ?? back.searchParams.get('subscription_id') ?? back.searchParams.get('token');
      assert.equal(ref, c.body.ref);
      const s = await call(`/api/payments/status?provider=${order.provider}&kind=${order.kind}&ref=${ref}`, { as: nick });
      assert.equal(s.body.status, final);
      if (final === 'scheduled') assert.match(s.body.startDate, /^\d{4}-\d{2}-\d{2}$/);
      if (order.kind === 'license') assert.equal(s.body.licenses.games, 13);
    });
  });

  test('a booking delay keeps the status pending; Decline declines; Cancel goes to the cancel route', async () => {
    standin.state.payments.settings.bookingDelayMs = 60000;
    const c = await call('/api/payments/checkout', { as: 'bert', method: 'POST', body: { kind: 'subscription', provider: 'stripe', planKey: 'stripe-6m' } });
    await press(c.body.redirectUrl, 'pay');
    assert.equal((await call(`/api/payments/status?ref=${c.body.ref}`, { as: 'bert' })).body.status, 'pending');
    assert.equal((await call(`/api/payments/status?ref=${c.body.ref}`, { as: 'anna' })).status, 403, "another member's payment");
    const d = await call('/api/payments/checkout', { as: 'anna', method: 'POST', body: { kind: 'license', provider: 'stripe', packageKey: 'games-25' } });
    await press(d.body.redirectUrl, 'decline');
    assert.equal((await call(`/api/payments/status?ref=${d.body.ref}`, { as: 'anna' })).body.status, 'declined');
    const e = await call('/api/payments/checkout', { as: 'anna', method: 'POST', body: { kind: 'license', provider: 'stripe', packageKey: 'games-25' } });
    assert.equal((await press(e.body.redirectUrl, 'cancel')).pathname, '/konto/zahlung/abbruch');
    assert.equal((await call('/api/payments/checkout', { as: 'anna', method: 'POST', body: { kind: 'subscription', provider: 'stripe', planKey: 'nope' } })).body.code, 'invalid_plan');
  });
});

describe('transfers, portal, PayPal cancel, vouchers', () => {
  test('transfer data for an item; an unknown item is refused', async () => {
    const t = await call('/api/payments/bank-transfer', { as: 'anna', method: 'POST', body: { item: 'mitgliedschaft-24m' } });
    assert.deepEqual(Object.keys(t.body).filter((k) => k !== 'success'), ['amountCents', 'recipient', 'iban', 'bic', 'bank', 'reference']);
    assert.equal(t.body.amountCents, 7500);
    assert.equal((await call('/api/payments/bank-transfer', { as: 'anna', method: 'POST', body: { item: 'x' } })).body.code, 'invalid_item');
  });

  test('portal and PayPal cancel need a subscription of that provider; the portal cancels at period end', async () => {
    assert.equal((await call('/api/payments/portal', { as: 'anna', method: 'POST', body: {} })).body.code, 'no_stripe_customer');
    assert.equal((await call('/api/payments/subscription/cancel', { as: 'anna', method: 'POST', body: {} })).body.code, 'no_paypal_subscription');
    const sub = { provider: 'stripe', months: 12, priceCents: 4000, currency: 'EUR', status: 'active', cancelAtPeriodEnd: false, currentPeriodEnd: new Date(Date.now() + 9e9).toISOString() };
    await call('/__standin/payments', { method: 'POST', body: { nick: 'anna', subscription: sub } });
    const portal = await call('/api/payments/portal', { as: 'anna', method: 'POST', body: {} });
    const res = await fetch(portal.body.url, { method: 'POST', redirect: 'manual' });
    assert.equal(res.status, 303);
    assert.equal((await call('/api/payments/overview', { as: 'anna' })).body.membership.subscription.cancelAtPeriodEnd, true);
    await call('/__standin/payments', { method: 'POST', body: { nick: 'anna', subscription: { ...sub, provider: 'paypal' } } });
    assert.equal((await call('/api/payments/subscription/cancel', { as: 'anna', method: 'POST', body: {} })).status, 200);
    assert.equal((await call('/api/payments/overview', { as: 'anna' })).body.membership.subscription.cancelAtPeriodEnd, true);
  });

  test('demo vouchers', async () => {
    const redeem = async (nick, code) => (await call('/api/vouchers/redeem', { as: nick, method: 'POST', body: { code } })).body;
    assert.equal((await redeem('anna', 'PART-0010')).type, 'gameLicenses');
    assert.equal((await redeem('anna', 'PART-0010')).code, 'voucher_used');
    assert.equal((await redeem('anna', 'WEGX-0001')).code, 'voucher_used');
    assert.equal((await redeem('anna', 'ALTX-2020')).code, 'voucher_expired');
    assert.equal((await redeem('anna', 'NEU0-0003')).code, 'voucher_new_only');
    assert.equal((await redeem('anna', 'NONO-0000')).code, 'voucher_invalid');
    const bert = await redeem('bert', 'NEU0-0003');
    assert.equal(bert.type, 'membership');
    assert.ok(Date.parse(bert.memberUntil) > Date.now());
    assert.equal(standin.state.members.find((m) => m.nick === 'bert').member, true, 'the profile follows');
  });
});

describe('App Store transactions', () => {
  const tx = (id, extra = {}) => jws({ transactionId: id, productId: 'de.veldakorrin.mitgliedschaft.12m', expiresDate: Date.now() + 400 * 86400000, ...extra });
  const report = (list, source = 'purchase') => call('/api/payments/apple/transactions', { as: 'bert', method: 'POST', body: { signedTransactions: list, source } });

  test('booked, then already booked; the switches answer finish false and apple_unavailable', async () => {
    const first = await report([tx('2001')]);
    assert.deepEqual(first.body.results, [{ transactionId: '2001', result: 'booked', finish: true }]);
    assert.equal(first.body.membership.isMember, true);
    assert.equal((await report([tx('2001')], 'restore')).body.results[0].result, 'already_booked');
    await call('/__standin/payments', { method: 'POST', body: { appleFinish: false } });
    assert.equal((await report([tx('2002')])).body.results[0].finish, false);
    await call('/__standin/payments', { method: 'POST', body: { appleUnavailable: true } });
    assert.deepEqual((await report([tx('2003')])).body.results[0], { transactionId: '2003', result: 'error', code: 'apple_unavailable', finish: false });
    const ios = (await call('/api/payments/overview?os=ios', { as: 'bert' })).body;
    assert.deepEqual(ios.plans.filter((p) => p.provider === 'apple').map((p) => [p.months, p.current]), [[6, false], [12, true]]);
    assert.equal(ios.apple.canPurchase, true);
    assert.match(ios.apple.appAccountToken, /^[0-9a-f-]{36}$/);
    assert.equal((await report(Array.from({ length: 51 }, (_, i) => tx(String(3000 + i))))).status, 400);
  });

  test('the request log and the control switch', async () => {
    await call('/__standin/payments', { method: 'POST', body: { nick: 'anna', memberDays: -0.5 } });
    const o = (await call('/api/payments/overview', { as: 'anna' })).body;
    assert.equal(o.membership.isMember, false);
    const state = (await call('/__standin/payments')).body;
    assert.deepEqual(state.log.map((l) => `${l.method} ${l.path}`), ['GET /api/payments/overview']);
    assert.equal(standin.state.members.find((m) => m.nick === 'anna').member, false);
  });
});
