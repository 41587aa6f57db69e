// The membership page in jsdom against a scripted network: the status card's lines, the hidden membership
// card while a subscription runs, the order dialog's rows, the transfer data with the copied texts, and
// a refused browser opening that fails the checkout.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();
globalThis.HTMLElement ??= win.HTMLElement;

const { API_FEATURES } = await import('../../webapp/app/config.js');
const { setLang } = await import('../../webapp/app/i18n.js');
const { statusCard, membershipCard } = await import('../../webapp/app/membership/page/cards.js');
const { orderSummary } = await import('../../webapp/app/membership/page/order.js');
const page = (await import('../../webapp/app/membership/page/page.js')).default;
const { returnPage } = await import('../../webapp/app/membership/page/return.js');
API_FEATURES.payments = true;

const HOUR = 3600000;
const NOW = Date.UTC(2027, 0, 15, 12);
const iso = (ms) => new Date(ms).toISOString();

// A browser tab whose clipboard keeps what was copied; the page's clock stands at NOW.
const copied = [];
const tab = { document: win.document, location: win.location, navigator: { clipboard: { writeText: async (s) => copied.push(s) }, onLine: true } };

async function settle() {
  for (let i = 0; i < 40; i++) await new Promise((r) => setImmediate(r));
}

function view(routes, opts = {}) {
  const v = viewContext({ win: tab, routes, user: { id: 101, nickname: 'anna' }, now: NOW, path: '/konto/mitgliedschaft', ...opts });
  // Each request as "METHOD path body", the body as sent.
  v.sent = () => v.net.calls.map((c) => `${c.method} ${c.path}${c.body === undefined ? '' : ` ${JSON.stringify(c.body)}`}`);
  return v;
}

const text = (el) => el.textContent.replace(/\s+/g, ' ').trim();
// Currency formats put a no-break space before the sign.
const plain = (v) => String(v).replace(/\u00a0/g, ' ');
const fragment = (tpl) => {
  const div = win.document.createElement('div');
  div.innerHTML = String(tpl);
  return div;
};

const OVERVIEW = (membership = {}) => ({
  success: true,
  membership: { isMember: true, memberUntil: iso(NOW + 200 * 24 * HOUR), subscription: null, subscriptionStart: null, ...membership },
  licenses: { games: 3, tournaments: 'unlimited' },
  providers: { stripe: true, paypal: true },
  plans: [{ provider: 'stripe', months: 12, priceCents: 4000, key: 's12', validFrom: '2027-08-10', validUntil: '2028-08-10', validityNote: 'starts_after_running_membership' }],
  bankTransfer: [{ group: 'membership', months: 12, cents: 4050, item: 'm12', validityNote: 'on_receipt' }],
  packages: [],
  buyable: { game: true, tournament: false },
});

beforeEach(() => {
  setLang('de');
  copied.length = 0;
  win.document.body.innerHTML = '';
});

describe('status card', () => {
  const sub = (provider, extra = {}) => ({ provider, months: 6, priceCents: 2450, currency: 'EUR', status: 'active', cancelAtPeriodEnd: false, currentPeriodEnd: '2027-07-01T00:00:00Z', ...extra });

  test('a membership that ended 12 hours ago still shows as member until that day; a day and a half ago it has expired', () => {
    const ended = OVERVIEW({ isMember: false, memberUntil: iso(NOW - 12 * HOUR) });
    assert.match(text(fragment(statusCard(ended, { mode: 'page', now: NOW }))), /Vollmitglied bis 15\.01\.2027/);
    const s = orderSummary({ card: 'membership', option: { months: 12 }, method: { method: 'stripe', cents: 4000, recurring: true }, nick: 'anna', overview: ended, mode: 'page', now: NOW });
    assert.deepEqual(s.rows.find(([k]) => k === 'Mitgliedschaft'), ['Mitgliedschaft', 'Aktiv bis 15.01.2027']);
    const expired = OVERVIEW({ isMember: false, memberUntil: iso(NOW - 36 * HOUR) });
    assert.match(text(fragment(statusCard(expired, { mode: 'page', now: NOW }))), /Ihre Mitgliedschaft ist am 14\.01\.2027 abgelaufen\./);
    assert.match(text(fragment(statusCard(OVERVIEW({ isMember: false, memberUntil: null }), { mode: 'page', now: NOW }))), /keine volle Mitgliedschaft/);
  });

  test('past due: PayPal names the PayPal account, Stripe the portal; the buttons follow provider and mode', () => {
    const paypal = fragment(statusCard(OVERVIEW({ subscription: sub('paypal', { status: 'past_due' }) }), { mode: 'browser', now: NOW }));
    assert.match(paypal.querySelector('[role="alert"]').textContent, /PayPal-Konto/);
    assert.ok(paypal.querySelector('[data-action="paypal-cancel"]'));
    assert.equal(paypal.querySelector('[data-action="portal"]'), null);
    const stripe = fragment(statusCard(OVERVIEW({ subscription: sub('stripe', { status: 'past_due' }) }), { mode: 'browser', now: NOW }));
    assert.match(stripe.querySelector('[role="alert"]').textContent, /Kundenportal/);
    assert.match(text(stripe), /öffnet sich in Ihrem Browser/);
    assert.ok(stripe.querySelector('[data-action="portal"]'));
    const noPay = fragment(statusCard(OVERVIEW({ subscription: sub('stripe') }), { mode: null, now: NOW }));
    assert.equal(noPay.querySelector('[data-action="portal"]'), null, 'no payment here: no portal');
    const cancelled = fragment(statusCard(OVERVIEW({ subscription: sub('paypal', { cancelAtPeriodEnd: true }) }), { mode: 'page', now: NOW }));
    assert.equal(cancelled.querySelector('[data-action="paypal-cancel"]'), null);
    assert.match(text(cancelled), /Gekündigt, endet am 01\.07\.2027/);
    assert.match(text(cancelled), /Abonnement über PayPal: 6 Monate für 24,50 €/);
  });

  test('an App Store subscription outside the App Store mode says where it is managed; licences show unlimited', () => {
    const apple = fragment(statusCard(OVERVIEW({ subscription: sub('apple', { productId: 'p6', manage: 'apple', autoRenew: true }) }), { mode: 'browser', now: NOW }));
    assert.ok(apple.querySelector('[data-manage-elsewhere]'));
    assert.equal(apple.querySelector('[data-action="apple-manage"]'), null);
    assert.equal(apple.querySelector('[data-licences="tournaments"]').textContent, 'unbegrenzt');
  });

  test('a running subscription hides the membership card; without a payment mode it only says so', () => {
    const s = (overview) => ({ overview, options: { membership: [{ months: 12, methods: [{ method: 'stripe', cents: 1, recurring: true }] }] }, choice: { membership: 0 }, mode: 'page', now: () => NOW });
    assert.equal(membershipCard(s(OVERVIEW({ subscription: sub('stripe') }))), '');
    assert.ok(fragment(membershipCard(s(OVERVIEW()))).querySelector('[data-card="membership"]'));
    // A desktop shell that cannot pay (no desktopPayments or no opener): the note instead of a choice.
    const off = fragment(membershipCard({ ...s(OVERVIEW()), mode: null, offText: 'pay.nativeOff' }));
    assert.equal(off.querySelector('[data-choice]'), null);
    assert.match(text(off), /In diesem Programm sind keine Zahlungen möglich/);
  });
});

describe('order dialog', () => {
  test('rows of a subscription that starts later, and of a pack', () => {
    const overview = OVERVIEW({ memberUntil: '2027-08-10T00:00:00Z', subscriptionStart: { date: '2027-08-10' } });
    const s = orderSummary({
      card: 'membership',
      option: { months: 12 },
      method: { method: 'stripe', cents: 4000, currency: 'EUR', recurring: true, planKey: 's12', validFrom: '2027-08-10', validUntil: '2028-08-10', validityNote: 'starts_after_running_membership' },
      nick: 'anna',
      overview,
      mode: 'browser',
      now: NOW,
    });
    assert.deepEqual(s.rows.map(([k, v]) => [k, plain(v)]), [
      ['Konto', 'anna'],
      ['Leistung', 'Vollmitgliedschaft, 12 Monate'],
      ['Preis', '40,00 €'],
      ['Art', 'Abonnement, verlängert sich alle 12 Monate'],
      ['Zahlungsart', 'Kreditkarte'],
      ['Mitgliedschaft', 'Aktiv bis 10.08.2027'],
      ['Gültigkeit', '10.08.2027 bis voraussichtlich 10.08.2028'],
    ]);
    assert.deepEqual(s.notes.map((n) => n.warn), [false]);
    assert.match(s.notes[0].text, /beginnt am 10\.08\.2027/);
    assert.equal(s.footer, 'Im nächsten Schritt öffnet sich Stripe in Ihrem Browser.');
    const far = orderSummary({ card: 'membership', option: { months: 12 }, method: { method: 'paypal', cents: 4000, recurring: true }, nick: 'anna', overview: OVERVIEW({ subscriptionStart: { tooFar: true, date: '2030-01-01' } }), mode: 'page', now: NOW });
    assert.deepEqual([far.notes[0].warn, far.footer], [true, 'Im nächsten Schritt werden Sie zu PayPal weitergeleitet.']);
    const replaces = (validUntil) =>
      orderSummary({ card: 'membership', option: { months: 6 }, method: { method: 'stripe', cents: 2450, recurring: true, validityNote: 'replaces_running_membership', validUntil }, nick: 'anna', overview: OVERVIEW({ memberUntil: '2027-08-10T00:00:00Z' }), mode: 'page', now: NOW }).notes[0];
    assert.equal(replaces('2027-07-15').warn, true, 'no gain');
    assert.equal(replaces('2027-12-15').warn, false);
    const pack = orderSummary({ card: 'packs', option: { type: 'game', count: 10 }, method: { method: 'transfer', cents: 900, recurring: false, item: 'g10' }, nick: 'anna', overview: OVERVIEW(), mode: 'page', now: NOW });
    assert.deepEqual(pack.rows.map(([, v]) => plain(v)), ['anna', '10 Partie-Lizenzen', '9,00 €', 'Einmalzahlung', 'Überweisung']);
    assert.equal(pack.footer, 'Im nächsten Schritt sehen Sie die Daten für Ihre Überweisung.');
  });
});

describe('the page', () => {
  afterEach(() => {
    for (const d of win.document.querySelectorAll('dialog')) d.remove();
  });

  async function answerDialog(yes = true) {
    await settle();
    const dlg = win.document.querySelector('dialog');
    assert.ok(dlg, 'the order dialog is open');
    const rows = [...dlg.querySelectorAll('[data-order-rows] dt')].map((dt) => `${dt.textContent}: ${dt.nextElementSibling.textContent}`);
    dlg.querySelector(`button[value="${yes ? 'yes' : 'no'}"]`).click();
    await settle();
    return rows.map(plain);
  }

  test('transfer: the order first, then the data; copied texts are the amount with a comma and the IBAN without blanks', async () => {
    const { ctx, sent } = view({
      '/api/payments/overview': () => ({ body: OVERVIEW() }),
      'POST /api/payments/bank-transfer': () => ({
        body: { amountCents: 4050, recipient: 'veldaKorrin e. V.', iban: 'DE02 1203 0000 0000 2020 51', bic: 'BYLADEM1001', bank: 'Demo-Bank', reference: 'VK-101-M12' },
      }),
    });
    await page(ctx);
    await settle();
    ctx.el.querySelector('[data-step="membership"] [data-method="transfer"]').click();
    const rows = await answerDialog(true);
    assert.deepEqual(rows, [
      'Konto: anna',
      'Leistung: Vollmitgliedschaft, 12 Monate',
      'Preis: 40,50 €',
      'Art: Einmalzahlung',
      'Zahlungsart: Überweisung',
      `Mitgliedschaft: Aktiv bis ${new Intl.DateTimeFormat('de', { dateStyle: 'medium' }).format(new Date(NOW + 200 * 24 * HOUR))}`,
      'Gültigkeit: Ab Eingang Ihrer Zahlung',
    ]);
    assert.ok(sent().includes('POST /api/payments/bank-transfer {"item":"m12"}'));
    const box = ctx.el.querySelector('[data-transfer]');
    assert.equal(win.document.activeElement, box, 'the data gets the focus');
    assert.equal(ctx.el.querySelector('[data-method="transfer"]').getAttribute('aria-pressed'), 'true');
    assert.deepEqual([...box.querySelectorAll('[data-copy]')].map((b) => b.dataset.copy), ['amount', 'recipient', 'iban', 'bic', 'reference']);
    for (const field of ['amount', 'iban', 'reference']) box.querySelector(`[data-copy="${field}"]`).click();
    await settle();
    assert.deepEqual(copied, ['40,50', 'DE02120300000000202051', 'VK-101-M12']);
    assert.equal(box.querySelector('[data-copy="amount"]').textContent, 'Kopiert');
    setLang('en');
    box.querySelector('[data-copy="amount"]').click();
    await settle();
    assert.equal(copied.at(-1), '40.50', 'English copies a point');
    ctx.el.querySelector('[data-action="change-choice"]').click();
    assert.equal(ctx.el.querySelector('[data-transfer]'), null);
    assert.equal(win.document.activeElement?.name, 'choice-membership', 'the focus goes back to the choice');
  });

  test('a refused address fails the checkout with its text and leaves nothing behind', async () => {
    const { ctx, storage, navigations } = view({
      '/api/payments/overview': () => ({ body: OVERVIEW() }),
      'POST /api/payments/checkout': () => ({ body: { redirectUrl: 'https://checkout.stripe.com.evil.example/x', provider: 'stripe', kind: 'subscription', ref: 'cs_1', since: 1800000000 } }),
    });
    await page(ctx);
    await settle();
    const button = ctx.el.querySelector('[data-step="membership"] [data-method="stripe"]');
    button.click();
    await answerDialog(true);
    assert.match(win.document.querySelector('#toasts .toast-error').textContent, /unerwartete Adresse/);
    assert.equal(button.disabled, false);
    assert.equal(storage.session.getItem('vk.pay'), null);
    assert.deepEqual(navigations, []);
  });

  test('"Back" in the order dialog orders nothing', async () => {
    const { ctx, sent } = view({ '/api/payments/overview': () => ({ body: OVERVIEW() }) });
    await page(ctx);
    await settle();
    ctx.el.querySelector('[data-step="membership"] [data-method="stripe"]').click();
    await answerDialog(false);
    assert.deepEqual(sent().filter((c) => c.startsWith('POST')), []);
  });
  test('vouchers: a malformed code is refused on the device, a refusal of the service shows its text, a redeemed one reloads', async () => {
    let overviews = 0;
    const { ctx, sent } = view({
      '/api/payments/overview': () => (overviews++, { body: OVERVIEW() }),
      'POST /api/vouchers/redeem': (u, { body }) =>
        body.code === 'WEGX-0001'
          ? { status: 409, body: { success: false, code: 'voucher_used', message: 'used' } }
          : { body: { success: true, type: 'gameLicenses', value: 10, memberUntil: null } },
    });
    await page(ctx);
    await settle();
    const submit = async (code) => {
      const input = ctx.el.querySelector('#pay-voucher');
      input.value = code;
      ctx.el.querySelector('[data-voucher]').dispatchEvent(new win.Event('submit', { bubbles: true, cancelable: true }));
      await settle();
      return text(ctx.el.querySelector('[data-voucher-message]'));
    };
    assert.equal(await submit('abc-defgh'), 'Bitte geben Sie einen Gutscheincode im Format ABCD-1234 ein.');
    assert.equal(sent().filter((c) => c.includes('redeem')).length, 0);
    assert.equal(await submit('wegx 0001'), 'Dieser Gutschein wurde bereits eingelöst.');
    assert.ok(sent().includes('POST /api/vouchers/redeem {"code":"WEGX-0001"}'));
    assert.equal(await submit('part0010'), 'Gutschein eingelöst: Partie-Lizenzen gutgeschrieben (10).');
    assert.equal(overviews, 2, 'the overview is loaded again');
    assert.equal(win.document.activeElement?.id, 'pay-voucher');
    assert.equal(win.document.activeElement.value, 'part0010', 'the typed input is put back');
    assert.equal(ctx.el.querySelector('[data-card="voucher"]').open, true);
  });

  test('PayPal cancel: asked as a dangerous action, sent, then the overview again', async () => {
    const sub = { provider: 'paypal', months: 6, priceCents: 2450, status: 'active', cancelAtPeriodEnd: false, currentPeriodEnd: '2027-07-01T00:00:00Z' };
    let cancelled = false;
    const { ctx, sent } = view({
      '/api/payments/overview': () => ({ body: OVERVIEW({ subscription: { ...sub, cancelAtPeriodEnd: cancelled } }) }),
      'POST /api/payments/subscription/cancel': () => ((cancelled = true), { body: { success: true } }),
    });
    await page(ctx);
    await settle();
    ctx.el.querySelector('[data-action="paypal-cancel"]').click();
    await settle();
    const dlg = win.document.querySelector('dialog');
    assert.ok(dlg.querySelector('.btn-danger'));
    dlg.querySelector('button[value="yes"]').click();
    await settle();
    assert.ok(sent().includes('POST /api/payments/subscription/cancel {}'));
    assert.match(win.document.querySelector('#toasts').textContent, /Die Kündigung wurde an PayPal übermittelt\./);
    assert.equal(ctx.el.querySelector('[data-action="paypal-cancel"]'), null);
    assert.match(text(ctx.el), /Gekündigt, endet am/);
  });
});

describe('the return page', () => {
  const RETURN = '/konto/zahlung/erfolg';
  const remembered = (at) => JSON.stringify({ provider: 'paypal', kind: 'license', ref: 'ORDER7', since: 1800000000, at });

  test('signed out: the note names the provider and the sign-in comes back to the address with its query', async () => {
    const { ctx, net } = view({}, { user: null, path: RETURN, query: { provider: 'stripe', ref: 'cs_1' } });
    await returnPage(ctx);
    assert.match(text(ctx.el.querySelector('[data-state="return-guest"]')), /Stripe/);
    assert.equal(ctx.el.querySelector('[data-state="guest"] a').getAttribute('href'), `/anmelden?next=${encodeURIComponent(`${RETURN}?provider=stripe&ref=cs_1`)}`);
    assert.deepEqual(net.calls, []);
  });

  // Without a reference in the address the tab's remembered payment counts while it is under two hours old
  // by the page's clock.
  const rows = [
    ['remembered an hour ago', NOW - HOUR, '/api/payments/status?provider=paypal&kind=license&ref=ORDER7&since=1800000000'],
    ['remembered three hours ago', NOW - 3 * HOUR, '/api/payments/status'],
  ];
  for (const [name, at, asked] of rows) {
    test(`a payment ${name} is asked for as ${asked}`, async () => {
      const v = view({ '/api/payments/status': () => ({ body: { status: 'booked', licenses: { games: 10, tournaments: 0 } } }) }, { path: RETURN });
      v.storage.session.setItem('vk.pay', remembered(at));
      await returnPage(v.ctx);
      await settle();
      assert.deepEqual(v.net.calls.map((c) => c.path), [asked]);
      assert.ok(v.ctx.el.querySelector('[data-state="booked"]'), 'the booking is drawn');
      assert.equal(v.storage.session.getItem('vk.pay'), null, 'a booked payment is forgotten');
    });
  }
});
