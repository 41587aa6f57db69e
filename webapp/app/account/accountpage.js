// Rules of the "My account" pages, without DOM: which section a route shows, how a form field is read into
// the account, and the check of a new e-mail address. The account rules themselves live in app/account.

import { checkWarnDays, parseNicks } from './account.js';

/** Route segment → header text key of each section. */
export const SECTIONS = Object.freeze({
  profil: 'acc.profil',
  einstellungen: 'acc.einstellungen',
  passwort: 'acc.passwort',
  'windows-client': 'acc.windowsclient',
  email: 'acc.email',
  loeschen: 'acc.loeschen',
});

export const CONFIRM_SECTION = 'email-bestaetigen';

/**
 * What a route of the account pages shows: {kind: "overview"}, {kind: "confirm"} (the e-mail link, also
 * without sign-in), {kind: "section", section, title} or {kind: "redirect", to: "/konto"} for a section that
 * does not exist, or the legacy client's in a mobile shell.
 */
export function sectionRoute(section, { mobile = false } = {}) {
  if (section === undefined || section === null || section === '') return { kind: 'overview' };
  if (section === CONFIRM_SECTION) return { kind: 'confirm' };
  if (!Object.hasOwn(SECTIONS, section) || (section === 'windows-client' && mobile)) return { kind: 'redirect', to: '/konto' };
  return { kind: 'section', section, title: SECTIONS[section] };
}

const text = (v) => (v === undefined || v === null ? '' : String(v));

/**
 * The value of a form field of a type: switch (boolean), int (number), nullint (empty → null, an integer text
 * → number, anything else the trimmed text for the check to refuse), warn (a warning day, or the raw text),
 * nicks (a list), date (empty → null) and text (trimmed).
 */
export function readField(type, raw) {
  switch (type) {
    case 'switch':
      return raw === true;
    case 'int':
      return Number(text(raw).trim());
    case 'nullint': {
      const s = text(raw).trim();
      if (s === '') return null;
      return /^-?\d+$/.test(s) ? Number(s) : s;
    }
    case 'warn': {
      const day = checkWarnDays(raw);
      return day === null ? text(raw) : day;
    }
    case 'nicks':
      return parseNicks(raw);
    case 'date': {
      const s = text(raw).trim();
      return s === '' ? null : s;
    }
    default:
      return text(raw).trim();
  }
}

/**
 * A copy of the account with each field ({name: dotted path, type, raw}) read into its place. A field left
 * empty where the account holds no value stays without one, so that it counts as unchanged.
 */
export function readInto(account, fields) {
  const copy = structuredClone(account ?? {});
  for (const { name, type, raw } of fields) {
    const path = String(name).split('.');
    let at = copy;
    for (const key of path.slice(0, -1)) {
      if (!at[key] || typeof at[key] !== 'object') at[key] = {};
      at = at[key];
    }
    const key = path.at(-1);
    const value = readField(type, raw);
    at[key] = value === '' && (at[key] === null || at[key] === undefined) ? null : value;
  }
  return copy;
}

/** Merges the PATCH answer into the loaded account, without the answer's own flags. */
export function mergeAnswer(account, answer) {
  const got = answer?.account && typeof answer.account === 'object' ? answer.account : (answer ?? {});
  const { approvalReset, success, ...rest } = got;
  const next = structuredClone(account ?? {});
  for (const [key, value] of Object.entries(rest)) {
    if (value && typeof value === 'object' && !Array.isArray(value) && next[key] && typeof next[key] === 'object') {
      next[key] = { ...next[key], ...value };
    } else {
      next[key] = value;
    }
  }
  return { account: next, approvalReset: approvalReset === true || answer?.approvalReset === true };
}

/** A new e-mail address: {ok, email} or {ok: false, code} (required, invalid, unchanged). */
export function checkNewEmail(input, current) {
  const email = text(input).trim();
  if (email === '') return { ok: false, code: 'required' };
  if (!/^[^\s@]+@[^\s@.][^\s@]*\.[^\s@]+$/.test(email)) return { ok: false, code: 'invalid' };
  if (email.toLowerCase() === text(current).trim().toLowerCase()) return { ok: false, code: 'unchanged' };
  return { ok: true, email };
}
