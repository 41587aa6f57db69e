// The payment a return page waits for: from the provider's return query, from the tab's remembered
// payment, or from the record the program keeps while the default browser shows the provider's page.

export const PAY_KEY = 'vk.pay';
/** A remembered payment older than this is not used. */
export const REMEMBER_MS = 7200000;

const PROVIDERS = ['stripe', 'paypal'];
const KINDS = ['subscription', 'license'];
const REF = /^[A-Za-z0-9_-]{1,128}$/;
const SINCE = /^\d{9,11}$/;

const validRef = (v) => typeof v === 'string' && REF.test(v);
const validSince = (v) => (typeof v === 'string' || typeof v === 'number') && SINCE.test(String(v));

function fresh(remembered, now) {
  if (!remembered || typeof remembered !== 'object') return null;
  const at = Number(remembered.at);
  return Number.isFinite(at) && now - at >= 0 && now - at < REMEMBER_MS ? remembered : null;
}

/** The payment reference {provider, kind, ref, since} from the return query and the remembered payment. */
export function returnParams(query = {}, remembered = null, now = Date.now()) {
  const q = query ?? {};
  const r = fresh(remembered, now) ?? {};
  const provider = [q.provider, r.provider].find((v) => PROVIDERS.includes(v)) ?? null;
  const kind = [q.kind, r.kind].find((v) => KINDS.includes(v)) ?? null;
  // Stripe returns ref, a PayPal subscription subscription_id, a PayPal order token.
  let ref = [q.ref, q.subscription_id, q.token].find(validRef);
  if (ref === undefined) ref = provider !== null && r.provider === provider && validRef(r.ref) ? r.ref : '';
  const since = validSince(q.since) ? Number(q.since) : validSince(r.since) ? Number(r.since) : 0;
  return { provider, kind, ref, since };
}

/** The reference part of a checkout answer or a record, checked like a return query. */
export function referenceOf(source) {
  return returnParams({}, { ...(source ?? {}), at: 0 }, 0);
}

/** The tab's remembered payment, or null; an unreadable entry counts as none. */
export function rememberedPayment(storage) {
  try {
    const v = JSON.parse(storage?.getItem(PAY_KEY) ?? 'null');
    return v && typeof v === 'object' ? v : null;
  } catch {
    return null;
  }
}

/** Remembers a payment in the tab's storage; a storage that refuses is ignored. */
export function rememberPayment(storage, reference, now = Date.now()) {
  try {
    const { provider, kind, ref, since } = reference ?? {};
    storage?.setItem(PAY_KEY, JSON.stringify({ provider, kind, ref, since, at: now }));
  } catch {
    // Without it a reload of the return page cannot tell which payment it waits for; nothing more.
  }
}

export function forgetPayment(storage) {
  try {
    storage?.removeItem(PAY_KEY);
  } catch {
    // Nothing to do: a storage that cannot be changed holds nothing of ours either.
  }
}

// The payment whose provider page the default browser shows. Kept only in this window's memory, shared by
// the membership page that opened it and the return page that waits for it.
let browserRecord = null;

export function setBrowserPayment(record) {
  browserRecord = record ? { ...referenceOf(record), url: String(record.url ?? ''), unopened: record.unopened === true } : null;
}

export const browserPayment = () => browserRecord;

export function dropBrowserPayment() {
  browserRecord = null;
}
