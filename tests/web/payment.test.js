// The payment rules: payment mode, provider addresses, offers from the overview, amounts and voucher codes,
// the payment reference of a return, and the wait for the booking.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  BROWSER_PAY_TIMEOUT,
  browserPollInterval,
  membershipOptions,
  money,
  outcomeOf,
  packageOptions,
  payMode,
  returnParams,
  safeProviderUrl,
  samePrice,
  stopsWaiting,
  subscriptionStart,
  transferCopyText,
  voucherCode,
  waitForBooking,
  wakeableSleep,
} from '../../webapp/app/membership/payment.js';
import { eachRow } from './fixtures/rows.mjs';

describe('payMode', () => {
  const on = (...names) => Object.fromEntries(names.map((n) => [n, true]));
  const rows = [
    ['a browser', { native: false, features: {} }, 'page'],
    ['linux with desktopPayments and an opener', { native: true, os: 'linux', features: on('desktopPayments'), canOpenExternal: true }, 'browser'],
    ['win with desktopPayments and an opener', { native: true, os: 'win', features: on('desktopPayments'), canOpenExternal: true }, 'browser'],
    ['linux with nativePayments only', { native: true, os: 'linux', features: on('nativePayments'), canOpenExternal: true }, null],
    ['linux with desktopPayments but no opener', { native: true, os: 'linux', features: on('desktopPayments', 'nativePayments') }, null],
    ['win without any switch', { native: true, os: 'win', features: {}, canOpenExternal: true }, null],
    ['ios that can buy, applePayments on', { native: true, os: 'ios', features: on('applePayments'), iap: true }, 'apple'],
    ['ios that can buy, applePayments off', { native: true, os: 'ios', features: on('desktopPayments', 'nativePayments'), iap: true }, null],
    ['ios that cannot buy, applePayments on', { native: true, os: 'ios', features: on('applePayments'), iap: false }, null],
    ['android', { native: true, os: 'android', features: on('nativePayments', 'desktopPayments'), canOpenExternal: true }, null],
    ['mac with nativePayments only', { native: true, os: 'mac', features: on('nativePayments'), canOpenExternal: true }, 'page'],
    ['mac with desktopPayments and an opener', { native: true, os: 'mac', features: on('desktopPayments'), canOpenExternal: true }, 'browser'],
    ['mac without switches', { native: true, os: 'mac', features: {} }, null],
  ];
  test('answers the mode of each shell and browser', () => {
    eachRow(rows, ([, input, want]) => assert.equal(payMode(input), want));
  });
});

describe('safeProviderUrl', () => {
  const https = 'https://app.veldakorrin.de';
  const standin = 'http://127.0.0.1:8377';
  const rows = [
    ['a checkout page', 'https://checkout.stripe.com/c/pay/cs_1#x', https, 'https://checkout.stripe.com/c/pay/cs_1#x'],
    ['the portal host', 'https://billing.stripe.com/p/session/1', https, 'https://billing.stripe.com/p/session/1'],
    ['PayPal with and without www', 'https://www.paypal.com/checkoutnow?token=1', https, 'https://www.paypal.com/checkoutnow?token=1'],
    ['the sandbox', 'https://sandbox.paypal.com/x', https, 'https://sandbox.paypal.com/x'],
    ['an upper-case host comes back in lower case', 'https://CHECKOUT.Stripe.COM/c', https, 'https://checkout.stripe.com/c'],
    ['the default port written out', 'https://checkout.stripe.com:443/c', https, 'https://checkout.stripe.com/c'],
    ['a look-alike suffix host', 'https://checkout.stripe.com.evil.example/c', https, null],
    ['a look-alike prefix host', 'https://evilpaypal.com/c', https, null],
    ['http', 'http://checkout.stripe.com/c', https, null],
    ['user and password', 'https://user:pass@checkout.stripe.com/c', https, null],
    ['a user only', 'https://checkout.stripe.com@evil.example/c', https, null],
    ['a port of its own', 'https://checkout.stripe.com:8443/c', https, null],
    ['a trailing dot', 'https://checkout.stripe.com./c', https, null],
    ['not an address', 'checkout.stripe.com/c', https, null],
    ['not a text', { href: 'https://checkout.stripe.com/' }, https, null],
    ['javascript', 'javascript:alert(1)//checkout.stripe.com', https, null],
    ['the stand-in page while the API base is https', 'http://127.0.0.1:8377/__standin/anbieter/checkout/a', https, null],
    ['the stand-in page on the stand-in', 'http://127.0.0.1:8377/__standin/anbieter/checkout/a', standin, 'http://127.0.0.1:8377/__standin/anbieter/checkout/a'],
    ['another path of the stand-in', 'http://127.0.0.1:8377/api/payments/overview', standin, null],
    ['the stand-in path on another loopback port', 'http://127.0.0.1:9999/__standin/anbieter/checkout/a', standin, null],
    ['the stand-in path with a password', 'http://u:p@127.0.0.1:8377/__standin/anbieter/checkout/a', standin, null],
    ['the stand-in path on a non-loopback http base', 'http://app.example/__standin/anbieter/checkout/a', 'http://app.example', null],
    ['a provider host from a stand-in build', 'https://checkout.stripe.com/c', standin, 'https://checkout.stripe.com/c'],
  ];
  test('accepts only provider pages (and the stand-in page in a stand-in build)', () => {
    eachRow(rows, ([, url, base, want]) => assert.equal(safeProviderUrl(url, base), want));
  });
});

const OVERVIEW = {
  providers: { stripe: true, paypal: true },
  plans: [
    { provider: 'stripe', months: 12, priceCents: 4000, currency: 'EUR', key: 's12', validFrom: '2027-03-01T00:00:00Z', validUntil: '2028-03-01', validityNote: 'starts_after_running_membership' },
    { provider: 'stripe', months: 6, priceCents: 2450, key: 's6', validFrom: 'soon', validUntil: 20270101, validityNote: 'whenever' },
    { provider: 'paypal', months: 6, priceCents: 2450, currency: 'eur', key: 'p6' },
    { provider: 'stripe', months: 3, priceCents: 1500, key: 's3' },
    { provider: 'paypal', months: 24, priceCents: 7000, key: 'p24' },
    { provider: 'apple', months: 6, priceCents: 2450, key: 'a6' },
  ],
  bankTransfer: [
    { group: 'membership', months: 24, cents: 7500, item: 'm24', validityNote: 'on_receipt' },
    { group: 'membership', months: 6, cents: 2400, item: 'm6' },
    { group: 'membership', months: 0, cents: 100, item: 'm0' },
    { group: 'game', count: 10, cents: 900, item: 'g10' },
    { group: 'tournament', count: 5, cents: 1500, item: 't5' },
  ],
  packages: [
    { key: 'games25', type: 'game', count: 25, cents: 2000 },
    { key: 'games10', type: 'game', count: 10, cents: 900 },
    { key: 'tour5', type: 'tournament', count: 5, cents: 1500 },
  ],
  buyable: { game: true, tournament: true },
};

describe('offers from the overview', () => {
  test('memberships: 6 and 12 months as subscriptions, every transfer term, methods in order, validity when well formed', () => {
    const options = membershipOptions(OVERVIEW);
    assert.deepEqual(
      options.map((o) => [o.months, o.methods.map((m) => m.method)]),
      [
        [6, ['stripe', 'paypal', 'transfer']],
        [12, ['stripe']],
        [24, ['transfer']],
      ],
    );
    assert.deepEqual(options[1].methods[0], {
      method: 'stripe',
      cents: 4000,
      currency: 'EUR',
      recurring: true,
      planKey: 's12',
      validFrom: '2027-03-01',
      validUntil: '2028-03-01',
      validityNote: 'starts_after_running_membership',
    });
    assert.deepEqual(options[0].methods[0], { method: 'stripe', cents: 2450, currency: 'EUR', recurring: true, planKey: 's6' }, 'bad validity fields are dropped');
    assert.deepEqual(options[2].methods[0], { method: 'transfer', cents: 7500, currency: 'EUR', recurring: false, item: 'm24', validityNote: 'on_receipt' });
  });

  test('providers: without a paypal key memberships offer PayPal and packs do not; false hides it from both', () => {
    const noKey = { ...OVERVIEW, providers: { stripe: true } };
    assert.ok(membershipOptions(noKey)[0].methods.some((m) => m.method === 'paypal'));
    assert.deepEqual(packageOptions(noKey, 'game').map((p) => p.methods.map((m) => m.method)), [['stripe', 'transfer'], ['stripe']]);
    const off = { ...OVERVIEW, providers: { stripe: true, paypal: false } };
    assert.ok(!membershipOptions(off)[0].methods.some((m) => m.method === 'paypal'));
  });

  test('packs: sorted by count, the transfer of the same count, none when the kind is not buyable', () => {
    const games = packageOptions(OVERVIEW, 'game');
    assert.deepEqual(games.map((p) => [p.key, p.count, p.methods.map((m) => `${m.method}:${m.packageKey ?? m.item}`)]), [
      ['games10', 10, ['stripe:games10', 'paypal:games10', 'transfer:g10']],
      ['games25', 25, ['stripe:games25', 'paypal:games25']],
    ]);
    assert.deepEqual(packageOptions({ ...OVERVIEW, buyable: { game: false, tournament: true } }, 'game'), []);
    assert.equal(packageOptions({ ...OVERVIEW, buyable: { game: false, tournament: true } }, 'tournament').length, 1);
    assert.deepEqual(packageOptions({ ...OVERVIEW, providers: {}, bankTransfer: [] }, 'game'), [], 'packs without any method are dropped');
  });

  test('samePrice and the start of a subscription', () => {
    assert.equal(samePrice([{ cents: 1 }, { cents: 1 }]), true);
    assert.equal(samePrice([{ cents: 1 }, { cents: 2 }]), false);
    assert.equal(samePrice([]), false);
    eachRow(
      [
        ['a day', { date: '2027-03-01T00:00:00' }, { date: '2027-03-01', tooFar: false }],
        ['too far', { tooFar: true, date: '2029-01-01' }, { date: '2029-01-01', tooFar: true }],
        ['no day', { tooFar: true }, null],
        ['null', null, null],
        ['a text', '2027-03-01', null],
      ],
      ([, start, want]) => assert.deepEqual(subscriptionStart({ membership: { subscriptionStart: start } }), want),
    );
  });

  test('money: whole amounts without decimals, others with two; the order dialog always with two', () => {
    eachRow(
      [
        [2000, 'de', false, '20 €'],
        [2050, 'de', false, '20,50 €'],
        [2000, 'en', false, '€20'],
        [2000, 'de', true, '20,00 €'],
        [99, 'fr', false, '0,99 €'],
      ],
      ([cents, lang, fixed, want]) => assert.equal(money(cents, lang, 'EUR', fixed).replace(/\s/g, ' '), want),
    );
  });

  test('voucherCode: blanks and case do not matter, the two blocks must have four characters', () => {
    eachRow(
      [
        ['abcd efgh', 'ABCD-EFGH'],
        [' abcd-1234 ', 'ABCD-1234'],
        ['ABCDEFGH', 'ABCD-EFGH'],
        ['abc defgh', 'ABCD-EFGH'],
        ['abc-defgh', null],
        ['abcd--efgh', null],
        ['abcd-efg!', null],
        ['', null],
      ],
      ([input, want]) => assert.equal(voucherCode(input), want),
    );
  });

  test('transfer texts to copy: the amount with the language separator, the IBAN without blanks', () => {
    assert.equal(transferCopyText('amount', 2450, 'de'), '24,50');
    assert.equal(transferCopyText('amount', 2000, 'en'), '20.00');
    assert.equal(transferCopyText('iban', 'DE12 3456 7890'), 'DE1234567890');
    assert.equal(transferCopyText('reference', 'VK 101 M12'), 'VK 101 M12');
  });
});

describe('returnParams', () => {
  const NOW = 1_800_000_000_000;
  const remembered = (extra = {}) => ({ provider: 'paypal', kind: 'license', ref: 'ORDER-1', since: 1799999000, at: NOW - 60000, ...extra });
  const rows = [
    ['a PayPal order: token, PayerID is not a ref', { provider: 'paypal', kind: 'license', token: 'EC-123', PayerID: 'PAYER9' }, null, { provider: 'paypal', kind: 'license', ref: 'EC-123', since: 0 }],
    ['a Stripe return', { provider: 'stripe', kind: 'subscription', ref: 'cs_1', since: '1799999999' }, null, { provider: 'stripe', kind: 'subscription', ref: 'cs_1', since: 1799999999 }],
    ['a PayPal subscription', { subscription_id: 'I-ABC' }, remembered(), { provider: 'paypal', kind: 'license', ref: 'I-ABC', since: 1799999000 }],
    ['a ref of 129 characters: the remembered one of that provider', { provider: 'paypal', ref: 'a'.repeat(129) }, remembered(), { provider: 'paypal', kind: 'license', ref: 'ORDER-1', since: 1799999000 }],
    ['a ref with a dot: the remembered one', { provider: 'paypal', ref: 'a.b' }, remembered(), { provider: 'paypal', kind: 'license', ref: 'ORDER-1', since: 1799999000 }],
    ['a ref of 128 characters is taken', { provider: 'paypal', ref: 'b'.repeat(128) }, remembered(), { provider: 'paypal', kind: 'license', ref: 'b'.repeat(128), since: 1799999000 }],
    ["another provider's remembered ref is ignored", { provider: 'stripe', ref: 'a.b' }, remembered(), { provider: 'stripe', kind: 'license', ref: '', since: 1799999000 }],
    ['a remembered payment older than two hours is ignored', {}, remembered({ at: NOW - 7_200_001 }), { provider: null, kind: null, ref: '', since: 0 }],
    ['a remembered payment just under two hours counts', {}, remembered({ at: NOW - 7_199_999 }), { provider: 'paypal', kind: 'license', ref: 'ORDER-1', since: 1799999000 }],
    ['since of 8 digits', { provider: 'stripe', since: '12345678' }, null, { provider: 'stripe', kind: null, ref: '', since: 0 }],
    ['since of 9 digits', { provider: 'stripe', since: '123456789' }, null, { provider: 'stripe', kind: null, ref: '', since: 123456789 }],
    ['since of 11 digits', { provider: 'stripe', since: '12345678901' }, null, { provider: 'stripe', kind: null, ref: '', since: 12345678901 }],
    ['since of 12 digits: the remembered one', { provider: 'paypal', since: '123456789012' }, remembered(), { provider: 'paypal', kind: 'license', ref: 'ORDER-1', since: 1799999000 }],
    ['unknown provider and kind', { provider: 'apple', kind: 'gift' }, null, { provider: null, kind: null, ref: '', since: 0 }],
  ];
  test('takes the query first, then the remembered payment of the same provider', () => {
    eachRow(rows, ([, query, mem, want]) => assert.deepEqual(returnParams(query, mem, NOW), want));
  });
});

describe('waiting for the booking', () => {
  // A fake clock that the sleep moves on; status answers are scripted per call.
  function world(answers, { intervalMs = 2000, timeoutMs = 60000, stop = stopsWaiting, cancelAfter = Infinity } = {}) {
    let t = 0;
    const asked = [];
    const slept = [];
    const status = async () => {
      asked.push(t);
      const next = answers.length > 1 ? answers.shift() : answers[0];
      if (next instanceof Error) throw next;
      return next;
    };
    const run = waitForBooking(status, {
      intervalMs,
      timeoutMs,
      now: () => t,
      sleep: async (ms) => {
        slept.push(ms);
        t += ms;
      },
      stop,
      cancelled: () => asked.length >= cancelAfter,
    });
    return { run, asked, slept };
  }
  const failure = (code, status) => Object.assign(new Error(code), { code, status });

  test('the first request goes out at once; booked, declined and scheduled end it', async () => {
    for (const status of ['booked', 'declined', 'scheduled']) {
      const w = world([{ status: 'pending' }, { status }]);
      const r = await w.run;
      assert.deepEqual([r.status, r.data.status, w.asked], [status, status, [0, 2000]]);
    }
  });

  test('"error" then "pending" to the end is a timeout; "error" as the last answer is an error', async () => {
    const a = await world([{ status: 'error' }, { status: 'pending' }]).run;
    assert.equal(a.status, 'timeout');
    const b = world([{ status: 'pending' }, { status: 'error' }]);
    const rb = await b.run;
    assert.deepEqual([rb.status, rb.data.status], ['error', 'error']);
    // 0, 2 s, …, 60 s: the next wait would pass the minute.
    assert.equal(b.asked.length, 31);
    assert.equal(b.asked.at(-1), 60000);
  });

  test('a 403, a 400 and a lost sign-in end at once; network failures and 5xx never do', async () => {
    for (const err of [failure('forbidden', 403), failure('invalid_request', 400), failure('session', 401)]) {
      const w = world([err]);
      const r = await w.run;
      assert.deepEqual([r.status, r.error, w.asked.length], ['error', err, 1]);
    }
    const w = world([failure('network', 0), failure('http_503', 503), failure('network', 0)]);
    const r = await w.run;
    assert.equal(r.status, 'timeout');
    assert.equal(w.asked.length, 31);
  });

  test('cancelled: the wait ends without another request', async () => {
    const w = world([{ status: 'pending' }], { cancelAfter: 3 });
    assert.deepEqual((await w.run).status, 'cancelled');
    assert.equal(w.asked.length, 3);
  });

  test('browser mode: 3 s for a minute, 10 s to five minutes, then 20 s, and 20 minutes at most', async () => {
    eachRow(
      [
        [0, 3000],
        [59999, 3000],
        [60000, 10000],
        [300000, 10000],
        [300001, 20000],
      ],
      ([elapsed, want]) => assert.equal(browserPollInterval(elapsed), want),
    );
    const w = world([{ status: 'pending' }], { intervalMs: browserPollInterval, timeoutMs: BROWSER_PAY_TIMEOUT });
    assert.equal((await w.run).status, 'timeout');
    assert.deepEqual([...new Set(w.slept)], [3000, 10000, 20000]);
    assert.ok(w.asked.at(-1) <= BROWSER_PAY_TIMEOUT && w.asked.at(-1) + 20000 > BROWSER_PAY_TIMEOUT);
  });

  test('a woken sleep ends at once, a plain one after its time', async () => {
    const timers = [];
    const s = wakeableSleep({ setTimer: (fn, ms) => timers.push({ fn, ms }) - 1, clearTimer: (id) => (timers[id].cleared = true) });
    let woke = false;
    const p = s.sleep(20000).then(() => (woke = true));
    s.wake();
    await p;
    assert.equal(woke, true);
    assert.equal(timers[0].cleared, true);
    let done = false;
    const q = s.sleep(3000).then(() => (done = true));
    timers[1].fn();
    await q;
    assert.equal(done, true);
    s.wake(); // nothing sleeps: nothing happens
  });

  test('outcomes: what is shown, what goes, what is reported', () => {
    const ref = { provider: 'paypal', kind: 'license' };
    eachRow(
      [
        ['booked membership', { status: 'booked', data: { memberUntil: '2027-01-01' } }, { provider: 'stripe', kind: 'subscription' }, ['booked', 'pay.bookedMember', true, undefined]],
        ['booked licences', { status: 'booked', data: { memberUntil: '2027-01-01', licenses: { games: 10 } } }, ref, ['booked', 'pay.bookedLicenses', true, undefined]],
        ['booked, nothing said', { status: 'booked', data: {} }, ref, ['booked', 'pay.bookedPlain', true, undefined]],
        ['scheduled', { status: 'scheduled', data: { startDate: '2027-01-01' } }, ref, ['scheduled', 'pay.scheduled', true, undefined]],
        ['declined', { status: 'declined', data: {} }, ref, ['declined', 'pay.declined', true, undefined]],
        ['timeout', { status: 'timeout', data: {} }, ref, ['timeout', 'pay.slow', false, undefined]],
        ['an "error" answer: a forced report', { status: 'error', data: { status: 'error' } }, ref, ['error', 'pay.statusError', false, 'payment_status_error paypal license']],
        ['a failure: its own report', { status: 'error', error: failure('forbidden', 403) }, ref, ['error', null, false, 'forbidden']],
        ['session: a fresh sign-in and no report', { status: 'error', error: failure('session', 401) }, ref, ['error', null, false, null]],
      ],
      ([, result, reference, [state, key, forget, reported]]) => {
        const o = outcomeOf(result, reference);
        assert.deepEqual([o.state, o.key, o.forget], [state, key, forget]);
        if (reported === null) assert.deepEqual([o.report, o.relogin], [null, true]);
        else if (reported !== undefined) {
          const e = o.report.error;
          assert.equal(e.code === 'payment_status_error' ? `${e.code} ${e.message}` : e.code, reported);
        }
      },
    );
  });
});
