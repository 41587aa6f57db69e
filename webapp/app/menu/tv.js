// Pairing a TV by the code it shows: the code's form, what a preview says, and which text a failure gets.
// DOM-free; the requests take the API's get and post as parameters.

import { isMissingEndpoint } from '../endpoint.js';

export const TV_DEVICE = '/api/tv/device';

const CONSONANTS = 'BCDFGHJKLMNPQRSTVWXZ';
const CODE = new RegExp(`^[${CONSONANTS}]{8}$`);

/** "XXXX-XXXX" for eight letters of the code alphabet (any case, blanks and dashes between), else null. */
export function normalizeCode(input) {
  if (typeof input !== 'string') return null;
  const s = input.toUpperCase().replace(/[\s\-\u2013\u2014]/g, '');
  return CODE.test(s) ? `${s.slice(0, 4)}-${s.slice(4)}` : null;
}

/** The field's text while typing: capitals only, at most eight, a dash after the fourth. */
export function formatTyping(input) {
  const s = String(input ?? '')
    .toUpperCase()
    .replace(/[^A-Z]/g, '')
    .slice(0, 8);
  return s.length > 4 ? `${s.slice(0, 4)}-${s.slice(4)}` : s;
}

const name = (v) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : null);

function date(v) {
  if (typeof v !== 'string' && typeof v !== 'number') return null;
  const d = new Date(v);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** What the preview answer says, with the code asked as the fallback. */
export function previewInfo(answer, code) {
  return {
    code: normalizeCode(answer?.userCode) ?? code,
    device: name(answer?.device),
    nick: name(answer?.nick),
    requestedAt: date(answer?.requestedAt),
    expiresAt: date(answer?.expiresAt),
    otherNetwork: answer?.otherNetwork === true,
  };
}

const ERROR_KEYS = {
  validation: 'tv.err.notFound',
  code_not_found: 'tv.err.notFound',
  code_expired: 'tv.err.expired',
  code_used: 'tv.err.used',
  code_aborted: 'tv.err.aborted',
  too_many_codes: 'tv.err.tooMany',
  rate_limited: 'tv.err.tooMany',
  tv_disabled: 'tv.err.disabled',
};

/** The text key of a failure, "missing" for a service without the endpoint, null for any other failure. */
export function tvErrorKey(err) {
  if (isMissingEndpoint(err)) return 'missing';
  return Object.hasOwn(ERROR_KEYS, String(err?.code)) ? ERROR_KEYS[err.code] : null;
}

export const previewDevice = (code, get) => get(TV_DEVICE, { user_code: code }, { ttl: 0, fresh: true });
export const connectDevice = (code, post) => post(TV_DEVICE, { user_code: code, action: 'connect' });
export const denyDevice = (code, post) => post(TV_DEVICE, { user_code: code, action: 'deny' });
