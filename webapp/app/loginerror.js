// Rules around the sign-in (DOM-free): kinds of sign-in errors and their detail line, safe return
// paths, the browser's end-session address, and the hint texts of failed token exchanges.

import { PUBLIC_URL } from './config.js';
import { isAppPath } from './links.js';

const EXPIRED = new Set([
  'state',
  'nonce',
  'invalid_grant',
  'login_required',
  'interaction_required',
  'consent_required',
  'session_not_found',
]);

/** "cancelled", "offline", "storage", "server", "expired" or "other"; the error page shows login.err.<kind>. */
export function loginErrorKind(err) {
  const code = err?.code;
  if (code === 'access_denied') return 'cancelled';
  if (code === 'network') return 'offline';
  if (code === 'storage') return 'storage';
  if (code === 'server_error' || code === 'temporarily_unavailable' || Number(err?.status) >= 500) return 'server';
  if (EXPIRED.has(code)) return 'expired';
  return 'other';
}

/**
 * True when the Linux shell's secure store refused the sign-in ("keychain": no Secret Service answers, or its
 * default collection is locked): the page then says what to start or unlock instead of only "try again".
 */
export function keyringRefused(err, os) {
  return os === 'linux' && loginErrorKind(err) === 'storage' && /\bkeychain\b/.test(String(err?.description ?? ''));
}

/** The code, then ": " and the description cut to 200 characters when there is one. */
export function loginErrorDetail(err) {
  const code = typeof err?.code === 'string' && err.code !== '' ? err.code : 'error';
  const description = typeof err?.description === 'string' ? err.description : '';
  return description === '' ? code : `${code}: ${description.slice(0, 200)}`;
}

/** A return path that stays inside the application; anything else becomes "/". */
export function safeNext(v) {
  return isAppPath(v) ? v : '/';
}

const OAUTH_PAGES = /^\/oauth(?:\/|$)|^\/oauth-callback$/;

/**
 * For a page of the web application that the shell's sign-in window handed back (registration, a
 * forgotten password): its in-app path and query. Sign-in pages and anything elsewhere give null.
 */
export function appPath(url, base = PUBLIC_URL) {
  let u;
  let b;
  try {
    u = new URL(String(url));
    b = new URL(String(base));
  } catch {
    return null;
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
  if (u.origin !== b.origin) return null;
  if (OAUTH_PAGES.test(u.pathname)) return null;
  return safeNext(u.pathname + u.search);
}

/** The address that ends the sign-in server's session in a browser. */
export function endSessionUrl({ apiBase, appOrigin, idToken, clientId, lang } = {}) {
  const q = new URLSearchParams();
  if (idToken) q.set('id_token_hint', idToken);
  q.set('post_logout_redirect_uri', String(appOrigin ?? '').replace(/\/+$/, '') + '/');
  q.set('client_id', clientId);
  if (lang) q.set('ui_locales', lang);
  return String(apiBase ?? '').replace(/\/+$/, '') + '/oauth/session/end?' + q.toString();
}

const EXCHANGE_HINTS = {
  apple_relay_rejected: 'login.apple.relay',
  external_conflict: 'login.apple.conflict',
  nonce_reused: 'login.apple.retry',
  nonce_invalid: 'login.apple.retry',
  apple_token_invalid: 'login.apple.retry',
  onboarding_code_invalid: 'login.err.expired',
};

/** The text key that explains a refused token exchange, or null. */
export function exchangeErrorKey(err) {
  if (err?.code !== 'invalid_grant') return null;
  return Object.hasOwn(EXCHANGE_HINTS, err.description) ? EXCHANGE_HINTS[err.description] : null;
}

/** The API cannot exchange this kind of token yet: the caller falls back to the ordinary sign-in. */
export function exchangeUnavailable(err) {
  if (err?.code === 'unsupported_grant_type') return true;
  return err?.code === 'invalid_grant' && err?.description === 'apple_native_not_configured';
}
