// What the membership page offers, read from the overview answer: terms and packs with their payment
// methods, amounts, voucher codes and the start of a subscription.

export const METHODS = Object.freeze(['stripe', 'paypal', 'transfer']);
/** Terms sold as subscriptions; longer ones only by bank transfer. */
export const SUB_MONTHS = Object.freeze([6, 12]);
export const VALIDITY_NOTES = Object.freeze(['starts_after_running_membership', 'replaces_running_membership', 'on_receipt']);
export const PROVIDER_NAMES = Object.freeze({ stripe: 'Stripe', paypal: 'PayPal', apple: 'Apple' });

const DATE = /^\d{4}-\d{2}-\d{2}/;

const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
const cents = (v) => (Number.isInteger(v) && v >= 0 ? v : null);
const currencyOf = (v) => (typeof v === 'string' && /^[A-Za-z]{3}$/.test(v) ? v.toUpperCase() : 'EUR');

export const isUnlimited = (v) => v === 'unlimited';

/** An amount in the language's currency format: whole amounts without decimals unless fixed asks for two. */
export function money(amountCents, lang = 'de', currency = 'EUR', fixed = false) {
  const n = Number(amountCents);
  if (!Number.isFinite(n)) return '';
  const whole = n % 100 === 0 && !fixed;
  const digits = whole ? 0 : 2;
  try {
    return new Intl.NumberFormat(lang, {
      style: 'currency',
      currency,
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    }).format(n / 100);
  } catch {
    return `${(n / 100).toFixed(digits)} ${currency}`;
  }
}

/** "XXXX-XXXX" from what a member typed (blanks removed, upper case, an optional "-"), else null. */
export function voucherCode(input) {
  const s = String(input ?? '').replace(/\s+/g, '').toUpperCase();
  const m = /^([A-Z0-9]{4})-?([A-Z0-9]{4})$/.exec(s);
  return m ? `${m[1]}-${m[2]}` : null;
}

/** The validity fields of an entry that are well formed: dates cut to their day, known notes. */
export function validityOf(entry) {
  const out = {};
  for (const key of ['validFrom', 'validUntil']) {
    if (typeof entry?.[key] === 'string' && DATE.test(entry[key])) out[key] = entry[key].slice(0, 10);
  }
  if (VALIDITY_NOTES.includes(entry?.validityNote)) out.validityNote = entry.validityNote;
  return out;
}

/** When a new subscription would start: {date, tooFar}, or null when the overview names no day. */
export function subscriptionStart(overview) {
  const s = overview?.membership?.subscriptionStart;
  if (!s || typeof s !== 'object' || typeof s.date !== 'string' || !DATE.test(s.date)) return null;
  return { date: s.date.slice(0, 10), tooFar: s.tooFar === true };
}

const byMethod = (a, b) => METHODS.indexOf(a.method) - METHODS.indexOf(b.method);

/** Memberships: [{months, methods}] by term, subscriptions of 6 and 12 months and every bank transfer. */
export function membershipOptions(overview) {
  const providers = overview?.providers ?? {};
  const terms = new Map();
  const add = (months, method) => {
    if (!terms.has(months)) terms.set(months, []);
    terms.get(months).push(method);
  };
  for (const plan of list(overview?.plans)) {
    if (plan.provider !== 'stripe' && plan.provider !== 'paypal') continue;
    if (providers[plan.provider] === false || !SUB_MONTHS.includes(plan.months)) continue;
    const price = cents(plan.priceCents);
    if (price === null || typeof plan.key !== 'string') continue;
    add(plan.months, {
      method: plan.provider,
      cents: price,
      currency: currencyOf(plan.currency),
      recurring: true,
      planKey: plan.key,
      ...validityOf(plan),
    });
  }
  for (const entry of list(overview?.bankTransfer)) {
    const price = cents(entry.cents);
    if (entry.group !== 'membership' || !(Number.isInteger(entry.months) && entry.months > 0) || price === null) continue;
    add(entry.months, { method: 'transfer', cents: price, currency: 'EUR', recurring: false, item: entry.item, ...validityOf(entry) });
  }
  return [...terms]
    .sort(([a], [b]) => a - b)
    .map(([months, methods]) => ({ months, methods: methods.sort(byMethod) }));
}

/** Licence packs of one type ("game" or "tournament"): [{key, type, count, methods}] by count. */
export function packageOptions(overview, type) {
  if (overview?.buyable?.[type] === false) return [];
  const providers = overview?.providers ?? {};
  const transfers = list(overview?.bankTransfer).filter((e) => e.group === type);
  const packs = [];
  for (const pkg of list(overview?.packages)) {
    const price = cents(pkg.cents);
    if (pkg.type !== type || !Number.isInteger(pkg.count) || pkg.count <= 0) continue;
    const methods = [];
    if (price !== null && typeof pkg.key === 'string') {
      // Unlike memberships, a provider the overview does not flag is not offered for packs.
      for (const provider of ['stripe', 'paypal']) {
        if (providers[provider] === true) {
          methods.push({ method: provider, cents: price, currency: 'EUR', recurring: false, packageKey: pkg.key });
        }
      }
    }
    const transfer = transfers.find((e) => e.count === pkg.count && cents(e.cents) !== null);
    if (transfer) methods.push({ method: 'transfer', cents: transfer.cents, currency: 'EUR', recurring: false, item: transfer.item, ...validityOf(transfer) });
    if (methods.length) packs.push({ key: pkg.key, type, count: pkg.count, methods: methods.sort(byMethod) });
  }
  return packs.sort((a, b) => a.count - b.count);
}

/** At least one method, all at the first one's price. */
export function samePrice(methods) {
  return Array.isArray(methods) && methods.length > 0 && methods.every((m) => m.cents === methods[0].cents);
}

/** The lowest price among the methods. */
export function lowestPrice(methods) {
  return Math.min(...(methods ?? []).map((m) => m.cents));
}

/** The text a copy button of the transfer data copies: the amount with two decimals, the IBAN without blanks. */
export function transferCopyText(field, value, lang = 'de') {
  if (field === 'amount') {
    const text = (Number(value) / 100).toFixed(2);
    return lang === 'en' ? text : text.replace('.', ',');
  }
  if (field === 'iban') return String(value ?? '').replace(/\s+/g, '');
  return String(value ?? '');
}
