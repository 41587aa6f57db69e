// Account rules: the checks of the account sections and of the password pages, without DOM access.
// Each check answers error codes per field; the views turn them into texts. The API checks everything again.

import { clientPasswordProblem } from './registration.js';

export const PROFILE_LIMITS = Object.freeze({
  firstName: Object.freeze({ min: 2, max: 30 }),
  lastName: Object.freeze({ min: 2, max: 30 }),
  city: Object.freeze({ max: 30 }),
  state: Object.freeze({ max: 30 }),
  skypeNick: Object.freeze({ max: 50 }),
  description: Object.freeze({ max: 2000 }),
});

export const PASSWORD_LIMITS = Object.freeze({
  web: Object.freeze({ min: 5, max: 50 }),
  client: Object.freeze({ min: 5, max: 15 }),
});

export const COMPUTER_USE = Object.freeze(['', 'none', 'db', 'antipatzer', 'difficult', 'generell']);

export const CHESS_TYPES = Object.freeze(['all', 'standard', 'chess960']);

const SECTIONS = ['profile', 'privacy', 'games'];

const text = (v) => (v === undefined || v === null ? '' : String(v));
const jsonOf = (v) => JSON.stringify(v === undefined ? null : v);

/** The changed fields of the three sections, or null when nothing changed. */
export function diffAccount(orig, cur) {
  let patch = null;
  for (const section of SECTIONS) {
    const now = cur?.[section];
    if (!now || typeof now !== 'object') continue;
    const before = orig?.[section] ?? {};
    for (const key of Object.keys(now)) {
      if (jsonOf(before[key]) === jsonOf(now[key])) continue;
      patch ??= {};
      patch[section] ??= {};
      patch[section][key] = now[key];
    }
  }
  return patch;
}

function utcToday() {
  return new Date().toISOString().slice(0, 10);
}

/** A real calendar day "YYYY-MM-DD" from 1900 up to today. */
export function validDate(s, today = utcToday()) {
  if (typeof s !== 'string') return false;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (y < 1900) return false;
  const day = new Date(Date.UTC(y, mo - 1, d));
  if (day.getUTCFullYear() !== y || day.getUTCMonth() !== mo - 1 || day.getUTCDate() !== d) return false;
  return s <= today;
}

function lengthCode(value, { min = 0, max }) {
  if (value === '') return 'required';
  if (value.length < min) return 'too_short';
  if (value.length > max) return 'too_long';
  return null;
}

/** Field errors of the profile form, keyed as the API names them ("profile.firstName"); empty when valid. */
export function checkProfile(p = {}, { today } = {}) {
  const errors = {};
  const put = (field, code) => {
    if (code) errors['profile.' + field] = code;
  };
  for (const field of ['firstName', 'lastName']) put(field, lengthCode(text(p[field]).trim(), PROFILE_LIMITS[field]));
  for (const field of ['city', 'state', 'skypeNick', 'description']) {
    if (text(p[field]).length > PROFILE_LIMITS[field].max) put(field, 'too_long');
  }
  const strength = typeof p.strength === 'string' && /^\d+$/.test(p.strength.trim()) ? Number(p.strength) : p.strength;
  if (!Number.isInteger(strength) || strength < 1 || strength > 10) put('strength', 'invalid');
  const birth = text(p.birthDate);
  if (birth !== '' && !validDate(birth, today ?? utcToday())) put('birthDate', 'invalid');
  const iccf = text(p.iccfNumber);
  if (iccf !== '' && !/^\d{1,9}$/.test(iccf)) put('iccfNumber', 'invalid');
  for (const field of ['computerUseOwn', 'computerUseOpponent']) {
    if (!COMPUTER_USE.includes(p[field] ?? '')) put(field, 'invalid');
  }
  return errors;
}

/** Nicknames separated by blanks, commas or semicolons; a repetition in other letter case is dropped. */
export function parseNicks(input) {
  const seen = new Set();
  const nicks = [];
  for (const piece of text(input).split(/[\s,;]+/)) {
    if (!piece) continue;
    const key = piece.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    nicks.push(piece);
  }
  return nicks;
}

/** A warning day from −99 to 99 (negative switches the warning off), or null for anything else. */
export function checkWarnDays(v) {
  const s = text(v).trim();
  if (!/^-?\d{1,2}$/.test(s)) return null;
  return Number(s) + 0; // "-0" is no day before the end either
}

/**
 * Checks a password change for the web password (kind "web") or the legacy client's (kind "client").
 * The client form is confirmed with the web password, so a new client password equal to it is refused.
 */
export function checkPasswordChange({ current, next, repeat } = {}, kind = 'web', { needCurrent = true } = {}) {
  const cur = text(current);
  const pw = text(next);
  const again = text(repeat);
  const errors = {};
  if (needCurrent && cur === '') errors.currentPassword = 'required';
  if (kind === 'client' && pw !== '') {
    const problem = clientPasswordProblem(pw, PASSWORD_LIMITS.client);
    if (problem) errors.newPassword = problem;
    else if (needCurrent && pw === cur) errors.newPassword = 'same_as_web';
    else if (pw !== again) errors.passwordRepeat = 'mismatch';
  } else {
    const problem = lengthCode(pw, PASSWORD_LIMITS.web);
    if (problem) errors.newPassword = problem;
    if (pw !== again) errors.passwordRepeat = 'mismatch';
  }
  if (Object.keys(errors).length) return { ok: false, errors };
  return { ok: true, body: needCurrent ? { currentPassword: cur, newPassword: pw } : { newPassword: pw } };
}

/** Older servers do not send clientPasswordSet: then a password counts as set. */
export function hasClientPassword(acc) {
  return acc?.clientPasswordSet !== false;
}

/** The API's field errors {field: {code, arg?}} of a validation error ("code:nick" carries an argument). */
export function fieldErrors(err) {
  const fields = err?.code === 'validation' ? err.details?.fields : null;
  if (!fields || typeof fields !== 'object' || Array.isArray(fields)) return null;
  const out = {};
  for (const [field, value] of Object.entries(fields)) {
    const s = text(value);
    const at = s.indexOf(':');
    out[field] = at < 0 ? { code: s } : { code: s.slice(0, at), arg: s.slice(at + 1) };
  }
  return out;
}

/** user and code of the new-address confirmation link, or null. */
export function emailConfirmParams(q) {
  const user = text(q?.user).trim();
  const code = text(q?.code).trim();
  if (!/^\d+$/.test(user) || !/^[A-Za-z0-9]{8,64}$/.test(code)) return null;
  const id = Number(user);
  // An id beyond exact integers would silently confirm for another number.
  if (!Number.isSafeInteger(id)) return null;
  return { user: id, code };
}

/** The password-reset token of a mail link: 64 hexadecimal digits, else null. */
export function resetToken(q) {
  const token = text(q?.token).trim();
  return /^[0-9a-fA-F]{64}$/.test(token) ? token : null;
}
