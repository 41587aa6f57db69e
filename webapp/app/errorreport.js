// Rules of error reports (DOM-free): which errors are worth a report, what a report holds and how often
// one may go out. A report never carries the user's input, tokens or the query of an address.

export const MAX_PER_MINUTE = 5;
export const SAME_AGAIN_MS = 600000;
const MINUTE = 60000;

// Codes that belong to the normal life of the page (no connection, signed out, cancelled, expired).
export const EXPECTED_CODES = Object.freeze([
  'network',
  'session',
  'rate_limited',
  'access_denied',
  'state',
  'nonce',
  'invalid_grant',
  'login_required',
  'interaction_required',
  'consent_required',
  'aborted',
  'cancelled',
]);

function codeOf(err) {
  const c = err?.code;
  return typeof c === 'string' && c !== '' ? c : null;
}

function statusOf(err) {
  const s = Number(err?.status);
  return Number.isFinite(s) && s !== 0 ? s : 0;
}

export function shouldReport(err) {
  if (!err) return false;
  const code = codeOf(err);
  if (code && EXPECTED_CODES.includes(code)) return false;
  if (err.name === 'AbortError') return false;
  const status = statusOf(err);
  if (status) {
    if (status === 501 || status === 503) return false;
    if (status >= 500) return true;
    if (status === 404 && String(err.message ?? '').startsWith('Route ')) return false;
    // Domain errors of the API carry their own code and are the user's to solve.
    return code === null || /^http_\d+$/.test(code);
  }
  return true;
}

export function reportCode(err, prefix = '') {
  let code = codeOf(err);
  if (!code) {
    const status = statusOf(err);
    code = status ? `http_${status}` : `js_${(typeof err?.name === 'string' && err.name) || 'Error'}`;
  }
  if (prefix) code = `${prefix}_${code}`;
  return code.replace(/[^A-Za-z0-9_.-]/g, '_').slice(0, 64);
}

/** The path of an address without its query and fragment. */
export function pathOnly(url) {
  const s = String(url ?? '');
  const end = s.search(/[?#]/);
  return end < 0 ? s : s.slice(0, end);
}

// Addresses (with a scheme) and absolute paths keep only what stands before "?" or "#": queries and
// fragments may hold activation codes, payment references or tokens.
const ADDRESS = /([a-z][a-z0-9+.-]*:\/\/[^\s?#"'<>`]*|(?:^|(?<=[\s("'`=]))\/[^\s?#"'<>`]*)[?#][^\s"'<>`)]*/gi;
const BEARER = /\b(Bearer)\s+[A-Za-z0-9._~+/=-]+/gi;
const JWT = /\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*/g;

/** A message fit for a report: no queries or fragments of addresses, no tokens, folded white space. */
export function scrubText(text) {
  return String(text ?? '')
    .replace(ADDRESS, '$1')
    .replace(BEARER, '$1 …')
    .replace(JWT, '…')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 300);
}

function messageOf(err) {
  if (err == null) return '';
  const d = err.description;
  if (typeof d === 'string' && d !== '') return d;
  if (typeof err.message === 'string') return err.message;
  return typeof err === 'string' ? err : '';
}

export function buildReport(err, { route = '', appVersion = '', platform = 'web', prefix = '' } = {}) {
  const body = {
    code: reportCode(err, prefix),
    message: scrubText(messageOf(err)),
    route: pathOnly(route).slice(0, 200),
    appVersion: String(appVersion ?? '').slice(0, 40),
    platform,
  };
  const status = statusOf(err);
  if (status) body.status = status;
  if (typeof err?.endpoint === 'string' && err.endpoint !== '') body.endpoint = pathOnly(err.endpoint);
  return body;
}

export function reportKey(body) {
  return [body.code, body.route, body.endpoint ?? '', body.message].join('|');
}

/**
 * At most max sends a minute, the same key at most once in sameMs. A failed send is forgotten for its
 * key (the next occurrence may try again) but still counts against the minute.
 */
export function createThrottle({ now = () => Date.now(), max = MAX_PER_MINUTE, sameMs = SAME_AGAIN_MS } = {}) {
  let sends = [];
  const keys = new Map(); // key → {at, ok}: ok undefined while the send runs

  function recent(key) {
    const e = keys.get(key);
    if (e && now() - e.at >= sameMs) {
      keys.delete(key);
      return undefined;
    }
    return e;
  }

  return {
    allow(key) {
      const at = now();
      sends = sends.filter((s) => at - s < MINUTE);
      if (recent(key)) return false;
      if (sends.length >= max) return false;
      sends.push(at);
      keys.set(key, { at, ok: undefined });
      return true;
    },
    done(key, ok) {
      const e = keys.get(key);
      if (!e) return;
      if (ok) e.ok = true;
      else keys.delete(key);
    },
    was(key) {
      return recent(key)?.ok === true;
    },
    pending(key) {
      const e = recent(key);
      return !!e && e.ok === undefined;
    },
  };
}
