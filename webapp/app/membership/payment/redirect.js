// Addresses the page may leave for: the payment providers' checkout and customer-portal pages only.

import { API_BASE } from '../../config.js';

export const PROVIDER_HOSTS = Object.freeze([
  'checkout.stripe.com',
  'billing.stripe.com',
  'paypal.com',
  'www.paypal.com',
  'sandbox.paypal.com',
  'www.sandbox.paypal.com',
]);

/** Where the local stand-in of the service shows its provider pages. */
export const STANDIN_PROVIDER_PATH = '/__standin/anbieter/';

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

function parse(text) {
  if (typeof text !== 'string' || text.length > 4000) return null;
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

// A build against the local stand-in has a loopback http API base; there the stand-in's own provider pages
// stand for the providers, on exactly that origin and path.
function standinPage(u, apiBase) {
  const base = parse(apiBase);
  if (!base || base.protocol !== 'http:' || !LOOPBACK.has(base.hostname)) return false;
  return u.origin === base.origin && u.pathname.startsWith(STANDIN_PROVIDER_PATH);
}

/**
 * The normalised address when it is a provider page: https, no user or password, no port of its own, the
 * host (lower case) one of PROVIDER_HOSTS. Else null.
 */
export function safeProviderUrl(url, apiBase = API_BASE) {
  const u = parse(url);
  if (!u || u.username !== '' || u.password !== '') return null;
  if (standinPage(u, apiBase)) return u.href;
  if (u.protocol !== 'https:' || u.port !== '') return null;
  return PROVIDER_HOSTS.includes(u.hostname) ? u.href : null;
}
