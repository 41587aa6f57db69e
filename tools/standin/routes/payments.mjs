// Membership and payments of the demo members: the overview, checkouts at the stand-in's own provider
// pages (routes/payment-pages.mjs), the booking status, bank-transfer data, the customer portal, the PayPal
// cancellation, demo vouchers and App Store transactions (routes/payment-apple.mjs).
//
// Bookings happen as at the service: only when the provider notifies. A payment made on the provider page
// is booked `bookingDelayMs` after it (3 s by default; tests set 0), the first time anything asks after that.
//
// GET /__standin/payments lists the settings, each member's payment state, the checkouts and a log of the
// payment requests. POST /__standin/payments takes settings ({bookingDelayMs, appleFinish, appleUnavailable,
// statusAnswer}) and sets a member's payment state: {nick, memberUntil (an API date-time or null) or
// memberDays (from now, may be negative), subscription (object or null), licenses {games, tournaments}}.

import { randomBytes } from 'node:crypto';
import { readBody, sendError, sendJson } from '../http.mjs';
import { memberById, memberByNick, startOf } from './demo-members.mjs';
import { requireMember } from './oauth.mjs';

const DAY = 86400000;
const MONTH = 30 * DAY;
const LOG_SIZE = 200;

export const PROVIDER_PATH = '/__standin/anbieter/';

/** The plans the service sells as subscriptions; the 3-month plan is one the page must not offer. */
export const PLANS = Object.freeze([
  { provider: 'stripe', months: 6, priceCents: 2450, key: 'stripe-6m' },
  { provider: 'stripe', months: 12, priceCents: 4000, key: 'stripe-12m' },
  { provider: 'stripe', months: 3, priceCents: 1400, key: 'stripe-3m' },
  { provider: 'paypal', months: 6, priceCents: 2450, key: 'paypal-6m' },
  { provider: 'paypal', months: 12, priceCents: 4000, key: 'paypal-12m' },
]);

export const TRANSFERS = Object.freeze([
  { group: 'membership', months: 6, cents: 2400, item: 'mitgliedschaft-6m' },
  { group: 'membership', months: 12, cents: 4000, item: 'mitgliedschaft-12m' },
  { group: 'membership', months: 24, cents: 7500, item: 'mitgliedschaft-24m' },
  { group: 'game', count: 10, cents: 900, item: 'partien-10' },
  { group: 'game', count: 25, cents: 2000, item: 'partien-25' },
  { group: 'tournament', count: 5, cents: 1500, item: 'turniere-5' },
]);

export const PACKAGES = Object.freeze([
  { key: 'games-10', type: 'game', count: 10, cents: 900 },
  { key: 'games-25', type: 'game', count: 25, cents: 2000 },
  { key: 'tournaments-5', type: 'tournament', count: 5, cents: 1500 },
]);

// Demo vouchers: code → what it gives, or the refusal it always answers.
const VOUCHERS = {
  'MITG-0012': { type: 'membership', value: 12 },
  'PART-0010': { type: 'gameLicenses', value: 10 },
  'TURN-0005': { type: 'tournamentLicenses', value: 5 },
  'NEU0-0003': { type: 'membership', value: 3, newOnly: true },
  'WEGX-0001': { refuse: 'voucher_used' },
  'ALTX-2020': { refuse: 'voucher_expired' },
};

const TRANSFER_ACCOUNT = {
  recipient: 'veldaKorrin Fernschach e. V.',
  iban: 'DE02 1203 0000 0000 2020 51',
  bic: 'BYLADEM1001',
  bank: 'Demo-Bank Berlin',
};

/** Payment states, checkouts and settings outlive a restart; the booking delay counts from the payment. */
export const kept = ['payments'];

export function reset(state) {
  const start = startOf(state);
  state.payments = {
    settings: { bookingDelayMs: 3000, appleFinish: true, appleUnavailable: false, statusAnswer: null },
    // By member id. The demo member's membership runs for about eight more months.
    members: {
      101: { memberUntil: new Date(start + 240 * DAY).toISOString(), subscription: null, licenses: { games: 3, tournaments: 1 }, everMember: true },
      102: { memberUntil: null, subscription: null, licenses: { games: 0, tournaments: 0 }, everMember: false },
    },
    checkouts: [],
    portals: {},
    vouchers: {},
    appleTransactions: {},
    log: [],
  };
}

export function paymentsOf(state) {
  if (!state.payments) reset(state);
  return state.payments;
}

/** A member's payment state, made on first use for members without demo data. */
export function accountOf(state, memberId) {
  const p = paymentsOf(state);
  p.members[memberId] ??= { memberUntil: null, subscription: null, licenses: { games: 0, tournaments: 0 }, everMember: false };
  return p.members[memberId];
}

const ms = (iso) => (iso ? Date.parse(iso) : NaN);
export const isActive = (acc, now = Date.now()) => ms(acc.memberUntil) > now;
const day = (t) => new Date(t).toISOString().slice(0, 10);

/** Keeps the member flag of the profile in step with the payment state. */
export function syncMember(state, memberId) {
  const m = memberById(state, memberId);
  const acc = accountOf(state, memberId);
  if (isActive(acc)) acc.everMember = true;
  if (m) m.member = isActive(acc);
}

export function extendMembership(acc, months, now = Date.now()) {
  const from = Math.max(now, ms(acc.memberUntil) || 0);
  acc.memberUntil = new Date(from + months * MONTH).toISOString();
  acc.everMember = true;
}

export function log(state, req, body) {
  const p = paymentsOf(state);
  p.log.push({ at: new Date().toISOString(), method: req.method, path: req.url, ...(body === undefined ? {} : { body }) });
  if (p.log.length > LOG_SIZE) p.log.splice(0, p.log.length - LOG_SIZE);
}

const randomId = (n) => randomBytes(n).toString('hex').toUpperCase();

function refFor(provider, kind) {
  if (provider === 'stripe') return `cs_test_${randomBytes(12).toString('hex')}`;
  return kind === 'subscription' ? `I-${randomId(6)}` : randomId(8).slice(0, 17);
}

function runningSubscription(acc) {
  const s = acc.subscription;
  return s && (s.provider === 'stripe' || s.provider === 'paypal') && ms(s.currentPeriodEnd) > Date.now() ? s : null;
}

function overview(state, acc, { ios }) {
  const now = Date.now();
  const active = isActive(acc, now);
  const until = ms(acc.memberUntil);
  const sub = acc.subscription && ms(acc.subscription.currentPeriodEnd) > now ? acc.subscription : null;
  const startsAt = active ? until : now;
  const plans = PLANS.map((p) => ({
    ...p,
    currency: 'EUR',
    validFrom: day(startsAt),
    validUntil: day(startsAt + p.months * MONTH),
    ...(active ? { validityNote: 'starts_after_running_membership' } : {}),
  }));
  if (ios) plans.push(...applePlans(acc, now));
  const bankTransfer = TRANSFERS.map((t) =>
    t.group === 'membership'
      ? { ...t, validityNote: 'on_receipt', validUntil: day(Math.max(now, until || 0) + t.months * MONTH) }
      : { ...t },
  );
  const games = acc.licenses.games;
  const tournaments = acc.licenses.tournaments;
  return {
    success: true,
    membership: {
      isMember: active,
      memberUntil: acc.memberUntil,
      subscription: sub,
      subscriptionStart: active ? { ...(until - now > 730 * DAY ? { tooFar: true } : {}), date: day(until) } : null,
    },
    licenses: { games, tournaments },
    providers: { stripe: true, paypal: true },
    plans,
    bankTransfer,
    packages: PACKAGES.map((p) => ({ ...p })),
    buyable: { game: games !== 'unlimited', tournament: tournaments !== 'unlimited' },
    ...(ios ? { apple: appleOffer(state, acc) } : {}),
  };
}

// ---- App Store plans (the transactions themselves: routes/payment-apple.mjs)

export const APPLE_PRODUCTS = Object.freeze([
  { appleProductId: 'de.veldakorrin.mitgliedschaft.6m', months: 6 },
  { appleProductId: 'de.veldakorrin.mitgliedschaft.12m', months: 12 },
]);

function applePlans(acc, now) {
  const from = Math.max(now, ms(acc.memberUntil) || 0);
  return APPLE_PRODUCTS.map((p) => ({
    provider: 'apple',
    appleProductId: p.appleProductId,
    months: p.months,
    key: `apple-${p.months}m`,
    current: acc.subscription?.provider === 'apple' && acc.subscription.productId === p.appleProductId,
    validityNote: 'extends_running_membership',
    validUntil: day(from + p.months * MONTH),
  }));
}

function appleOffer(state, acc) {
  const other = runningSubscription(acc);
  return {
    configured: true,
    canPurchase: !other,
    ...(other ? { reason: 'active_subscription', reasonProvider: other.provider } : {}),
    appAccountToken: acc.appAccountToken ?? (acc.appAccountToken = uuid()),
  };
}

function uuid() {
  const h = randomBytes(16).toString('hex');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-a${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

// ---- booking

/** Books what the provider has taken (the stand-in's stand-in for the provider's notification). */
export function settle(state, now = Date.now()) {
  const p = paymentsOf(state);
  for (const c of p.checkouts) {
    if (c.status !== 'paid' || c.bookAt > now) continue;
    const acc = accountOf(state, c.memberId);
    if (c.kind === 'subscription') {
      const active = isActive(acc, now);
      const startsAt = active ? ms(acc.memberUntil) : now;
      extendMembership(acc, c.months, now);
      acc.subscription = {
        provider: c.provider,
        months: c.months,
        priceCents: c.priceCents,
        currency: 'EUR',
        status: active ? 'trialing' : 'active',
        cancelAtPeriodEnd: false,
        currentPeriodEnd: acc.memberUntil,
        startDate: new Date(startsAt).toISOString(),
      };
      c.status = active ? 'scheduled' : 'booked';
      c.startDate = day(startsAt);
    } else {
      const kind = c.type === 'game' ? 'games' : 'tournaments';
      if (acc.licenses[kind] !== 'unlimited') acc.licenses[kind] = Number(acc.licenses[kind] || 0) + c.count;
      c.status = 'booked';
    }
    c.bookedAt = new Date(now).toISOString();
    p.log.push({ at: c.bookedAt, method: 'NOTIFY', path: `${c.provider} ${c.ref}`, body: { status: c.status } });
    syncMember(state, c.memberId);
  }
}

function statusOf(state, c) {
  const acc = accountOf(state, c.memberId);
  const base = { memberUntil: acc.memberUntil, licenses: { ...acc.licenses } };
  if (c.status === 'booked') return { status: 'booked', ...base };
  if (c.status === 'scheduled') return { status: 'scheduled', ...base, startDate: c.startDate };
  if (c.status === 'declined') return { status: 'declined' };
  return { status: 'pending' };
}

function findCheckout(p, member, query) {
  const ref = query.get('ref');
  if (ref) return p.checkouts.find((c) => c.ref === ref) ?? null;
  const since = Number(query.get('since') || 0);
  const mine = p.checkouts.filter(
    (c) =>
      c.memberId === member.id &&
      (!query.get('provider') || c.provider === query.get('provider')) &&
      (!query.get('kind') || c.kind === query.get('kind')) &&
      c.since >= since,
  );
  return mine.at(-1) ?? null;
}

// ---- endpoints

export function register(api, ctx) {
  const { state } = ctx;

  // The member of a payment request, with the request in the log.
  async function who(req, res, { body = false } = {}) {
    const data = body ? await readBody(req) : undefined;
    log(state, req, data);
    const member = requireMember(req, res, state);
    if (!member) return null;
    settle(state);
    return { member, acc: accountOf(state, member.id), body: data ?? {} };
  }

  api.get('/api/payments/overview', async (req, res, { query }) => {
    const w = await who(req, res);
    if (w) sendJson(res, 200, overview(state, w.acc, { ios: query.get('os') === 'ios' }));
  });

  api.post('/api/payments/checkout', async (req, res, { origin }) => {
    const w = await who(req, res, { body: true });
    if (!w) return;
    const { kind, provider } = w.body;
    if (provider !== 'stripe' && provider !== 'paypal') return sendError(res, 400, 'provider_unavailable', 'Unknown provider');
    const checkout = { memberId: w.member.id, provider, kind, status: 'open', since: Math.floor(Date.now() / 1000), lang: String(w.body.lang ?? 'de').slice(0, 2) };
    if (kind === 'subscription') {
      const plan = PLANS.find((p) => p.key === w.body.planKey && p.provider === provider);
      if (!plan) return sendError(res, 400, 'invalid_plan', 'Unknown plan');
      if (runningSubscription(w.acc)) return sendError(res, 409, 'active_subscription', 'A subscription is running');
      Object.assign(checkout, { planKey: plan.key, months: plan.months, priceCents: plan.priceCents });
    } else if (kind === 'license') {
      const pkg = PACKAGES.find((p) => p.key === w.body.packageKey);
      if (!pkg) return sendError(res, 400, 'invalid_package', 'Unknown package');
      if (w.acc.licenses[pkg.type === 'game' ? 'games' : 'tournaments'] === 'unlimited') return sendError(res, 409, 'not_buyable', 'Unlimited already');
      Object.assign(checkout, { packageKey: pkg.key, type: pkg.type, count: pkg.count, priceCents: pkg.cents });
    } else return sendError(res, 400, 'invalid_request', 'Unknown kind');
    checkout.ref = refFor(provider, kind);
    paymentsOf(state).checkouts.push(checkout);
    sendJson(res, 200, {
      success: true,
      redirectUrl: `${origin}${PROVIDER_PATH}${provider}/${checkout.ref}`,
      provider,
      kind,
      ref: checkout.ref,
      since: checkout.since,
    });
  });

  api.get('/api/payments/status', async (req, res, { query }) => {
    const w = await who(req, res);
    if (!w) return;
    const ref = query.get('ref');
    if (ref && !/^[A-Za-z0-9_-]{1,128}$/.test(ref)) return sendError(res, 400, 'invalid_request', 'Bad reference');
    const forced = paymentsOf(state).settings.statusAnswer;
    if (forced) return sendJson(res, 200, { status: forced });
    const c = findCheckout(paymentsOf(state), w.member, query);
    if (c && c.memberId !== w.member.id) return sendError(res, 403, 'forbidden', 'Not your payment');
    sendJson(res, 200, c ? statusOf(state, c) : { status: 'pending' });
  });

  api.post('/api/payments/bank-transfer', async (req, res) => {
    const w = await who(req, res, { body: true });
    if (!w) return;
    const t = TRANSFERS.find((x) => x.item === w.body.item);
    if (!t) return sendError(res, 400, 'invalid_item', 'Unknown item');
    sendJson(res, 200, { success: true, amountCents: t.cents, ...TRANSFER_ACCOUNT, reference: `VK-${w.member.id}-${t.item.toUpperCase()}` });
  });

  api.post('/api/payments/portal', async (req, res, { origin }) => {
    const w = await who(req, res, { body: true });
    if (!w) return;
    if (w.acc.subscription?.provider !== 'stripe') return sendError(res, 400, 'no_stripe_customer', 'No Stripe customer');
    const token = randomBytes(12).toString('hex');
    paymentsOf(state).portals[token] = w.member.id;
    sendJson(res, 200, { success: true, url: `${origin}${PROVIDER_PATH}portal/${token}` });
  });

  api.post('/api/payments/subscription/cancel', async (req, res) => {
    const w = await who(req, res, { body: true });
    if (!w) return;
    const s = w.acc.subscription;
    if (s?.provider !== 'paypal' || s.cancelAtPeriodEnd) return sendError(res, 400, 'no_paypal_subscription', 'No PayPal subscription');
    s.cancelAtPeriodEnd = true;
    sendJson(res, 200, { success: true });
  });

  api.post('/api/vouchers/redeem', async (req, res) => {
    const w = await who(req, res, { body: true });
    if (!w) return;
    const code = String(w.body.code ?? '').trim().toUpperCase();
    const v = VOUCHERS[code];
    if (!v) return sendError(res, 404, 'voucher_invalid', 'Unknown voucher');
    if (v.refuse) return sendError(res, 409, v.refuse, v.refuse);
    const used = (paymentsOf(state).vouchers[w.member.id] ??= []);
    if (used.includes(code)) return sendError(res, 409, 'voucher_used', 'Voucher used');
    if (v.newOnly && w.acc.everMember) return sendError(res, 409, 'voucher_new_only', 'For new members only');
    if (v.type === 'membership') extendMembership(w.acc, v.value);
    else {
      const kind = v.type === 'gameLicenses' ? 'games' : 'tournaments';
      if (w.acc.licenses[kind] === 'unlimited') return sendError(res, 409, 'voucher_no_effect', 'Unlimited already');
      w.acc.licenses[kind] = Number(w.acc.licenses[kind] || 0) + v.value;
    }
    used.push(code);
    syncMember(state, w.member.id);
    sendJson(res, 200, { success: true, type: v.type, value: v.value, memberUntil: w.acc.memberUntil });
  });

  // ---- control

  api.get('/__standin/payments', (req, res) => {
    settle(state);
    const p = paymentsOf(state);
    const members = Object.fromEntries(Object.entries(p.members).map(([id, acc]) => [memberById(state, Number(id))?.nick ?? id, acc]));
    sendJson(res, 200, { settings: p.settings, members, checkouts: p.checkouts, log: p.log });
  });

  api.post('/__standin/payments', async (req, res) => {
    const body = await readBody(req);
    const p = paymentsOf(state);
    for (const key of Object.keys(p.settings)) if (Object.hasOwn(body, key)) p.settings[key] = body[key];
    if (body.nick !== undefined) {
      const m = memberByNick(state, body.nick);
      if (!m) return sendError(res, 404, 'not_found', 'Unknown member');
      setAccount(state, m.id, body);
    }
    sendJson(res, 200, { settings: p.settings });
  });
}

/** Sets a member's payment state, as the control endpoint and in-process tests do. */
export function setAccount(state, memberId, { memberUntil, memberDays, subscription, licenses } = {}) {
  const acc = accountOf(state, memberId);
  if (memberDays !== undefined) acc.memberUntil = new Date(Date.now() + Number(memberDays) * DAY).toISOString();
  else if (memberUntil !== undefined) acc.memberUntil = memberUntil;
  if (subscription !== undefined) acc.subscription = subscription;
  if (licenses !== undefined) acc.licenses = { ...acc.licenses, ...licenses };
  syncMember(state, memberId);
  return acc;
}
