// The member's own account: GET and PATCH /api/me/account (the PATCH checked field by field and merged key
// by key, approvalReset after a name change), the web password, the legacy client's password, the change of
// the e-mail address with its confirmation link, and the deletion request.
//
// The stand-in sends no mail: the confirmation and deletion mails land in a mailbox that tests read through
// GET /__standin/account ({mails, log, appleSubscriptionActive}); the log lists every account request with
// its body, passwords left out. POST /__standin/account {"appleSubscriptionActive": true} (optionally with
// "nick") makes the deletion request answer apple_subscription_active until it is confirmed.

import { randomBytes } from 'node:crypto';
import { readBody, readText, sendError, sendJson } from '../http.mjs';
import { memberById, memberByNick, membersOf, startOf } from './demo-members.mjs';
import { requireMember } from './oauth.mjs';
import { LIMITS, registrationOptions } from './registration.mjs';

const LANGS = ['de', 'en', 'fr', 'es', 'it', 'ru'];
const GENDERS = ['-', 'm', 'w'];
const COMPUTER_USE = ['', 'none', 'db', 'antipatzer', 'difficult', 'generell'];
const CHESS_TYPES = ['all', 'standard', 'chess960'];
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const DAY = 86_400_000;

/** The mailbox, the request log and the switches outlive a restart; the accounts live with the members. */
export const kept = ['accountDesk'];

export function reset(state) {
  state.accountDesk = { mails: [], log: [], pending: [], appleSubscriptionActive: [] };
}

function desk(state) {
  if (!state.accountDesk) reset(state);
  return state.accountDesk;
}

const known = () => {
  const o = registrationOptions('de', { siteKey: false });
  return { countries: new Set(o.countries.map((c) => c.code)), states: o.states };
};

/** A complete, valid account made from the demo member's data the first time it is asked for. */
function accountOf(m) {
  if (m.account) return m.account;
  const region = typeof m.state === 'object' && m.state ? m.state.value : (m.state ?? null);
  m.account = {
    pendingEmail: null,
    profile: {
      firstName: m.firstName ?? '',
      lastName: m.lastName ?? '',
      hideName: !!m.hideName,
      gender: GENDERS.includes(m.gender) ? m.gender : '-',
      birthDate: m.birthDate ?? null,
      strength: m.nick === 'anna' ? 6 : 4,
      language: LANGS.includes(m.language) ? m.language : 'de',
      country: m.country ?? 'GER',
      state: region,
      city: m.city ?? '',
      iccfNumber: null,
      skypeNick: '',
      computerUseOwn: m.computerUse?.own ?? '',
      computerUseOpponent: m.computerUse?.opponent ?? '',
      description: m.description ?? '',
    },
    privacy: { publicEloLog: true, publicPhoto: false, newsletter: m.nick === 'anna' },
    games: {
      chessTypes: 'all',
      blockedNicks: m.nick === 'anna' ? ['mikko'] : [],
      reminderMails: { remind: true, warn: true, gameOver: false },
      timeoutWarnings: { first: 5, second: 2 },
    },
  };
  // Only anna's account knows the legacy client's password (not set); the others answer as older servers do.
  if (m.nick === 'anna') m.account.clientPassword = null;
  return m.account;
}

function view(m) {
  const a = accountOf(m);
  const out = {
    nick: m.nick,
    nickname: m.nick,
    email: m.email ?? null,
    pendingEmail: a.pendingEmail,
    member: !!m.member,
    profile: structuredClone(a.profile),
    privacy: structuredClone(a.privacy),
    games: structuredClone(a.games),
  };
  if (Object.hasOwn(a, 'clientPassword')) out.clientPasswordSet = a.clientPassword !== null;
  return out;
}

const str = (v) => (v === null || v === undefined ? '' : String(v));
const isBool = (v) => typeof v === 'boolean';

function lengthCode(value, { min = 0, max }) {
  const s = str(value).trim();
  if (s === '' && min > 0) return 'required';
  if (s.length < min) return 'too_short';
  if (s.length > max) return 'too_long';
  return null;
}

function validDate(s) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(str(s));
  if (!m) return false;
  const [y, mo, d] = m.slice(1).map(Number);
  const day = new Date(Date.UTC(y, mo - 1, d));
  return y >= 1900 && day.getUTCMonth() === mo - 1 && day.getUTCDate() === d && day.getTime() <= Date.now();
}

// One check per field of the profile; each answers an error code or null.
const PROFILE_CHECKS = {
  firstName: (v) => lengthCode(v, LIMITS.firstName),
  lastName: (v) => lengthCode(v, LIMITS.lastName),
  hideName: (v) => (isBool(v) ? null : 'invalid'),
  gender: (v) => (GENDERS.includes(v) ? null : 'invalid'),
  birthDate: (v) => (v === null || validDate(v) ? null : 'invalid'),
  strength: (v) => (Number.isInteger(v) && v >= 1 && v <= 10 ? null : 'invalid'),
  language: (v) => (LANGS.includes(v) ? null : 'invalid'),
  country: (v, ctx) => (ctx.countries.has(v) ? null : 'invalid'),
  state: (v, ctx, p) => {
    const list = ctx.states[p.country];
    if (list) return v === null || v === '' || list.some((s) => s.code === v) ? null : 'invalid';
    return v === null || str(v).length <= LIMITS.state.max ? null : 'too_long';
  },
  city: (v) => (str(v).length <= 30 ? null : 'too_long'),
  iccfNumber: (v) => (v === null || (Number.isInteger(v) && v > 0 && v < 1e9) ? null : 'invalid'),
  skypeNick: (v) => (str(v).length <= 50 ? null : 'too_long'),
  computerUseOwn: (v) => (COMPUTER_USE.includes(str(v)) ? null : 'invalid'),
  computerUseOpponent: (v) => (COMPUTER_USE.includes(str(v)) ? null : 'invalid'),
  description: (v) => (typeof v === 'string' && v.length <= 2000 ? null : 'too_long'),
};

const warnDay = (v) => (Number.isInteger(v) && v >= -99 && v <= 99 ? null : 'invalid');

function checkGames(key, v, state) {
  switch (key) {
    case 'chessTypes':
      return CHESS_TYPES.includes(v) ? null : 'invalid';
    case 'blockedNicks': {
      if (!Array.isArray(v)) return 'invalid';
      const unknown = v.find((nick) => !memberByNick(state, nick));
      return unknown === undefined ? null : `unknown_nick:${unknown}`;
    }
    case 'reminderMails':
      return v && typeof v === 'object' && Object.values(v).every(isBool) ? null : 'invalid';
    case 'timeoutWarnings':
      return v && typeof v === 'object' && Object.values(v).every((d) => warnDay(d) === null) ? null : 'invalid';
    default:
      return 'unknown_field';
  }
}

/** The field errors of a PATCH body, keyed "section.field"; the merged copy of the account when there are none. */
function patched(state, account, body) {
  const fields = {};
  const next = structuredClone(account);
  const ctx = known();
  for (const section of ['profile', 'privacy', 'games']) {
    const sent = body?.[section];
    if (sent === undefined) continue;
    if (!sent || typeof sent !== 'object' || Array.isArray(sent)) {
      fields[section] = 'invalid';
      continue;
    }
    Object.assign(next[section], sent);
    for (const [key, value] of Object.entries(sent)) {
      let code;
      if (section === 'profile') code = PROFILE_CHECKS[key] ? PROFILE_CHECKS[key](value, ctx, next.profile) : 'unknown_field';
      else if (section === 'privacy') code = Object.hasOwn(account.privacy, key) ? (isBool(value) ? null : 'invalid') : 'unknown_field';
      else code = checkGames(key, value, state);
      if (code) fields[`${section}.${key}`] = code;
    }
  }
  if (next.games.blockedNicks) {
    // Kept as the member table spells them, each once.
    const seen = new Set();
    next.games.blockedNicks = next.games.blockedNicks
      .map((n) => memberByNick(state, n)?.nick ?? n)
      .filter((n) => !seen.has(n.toLowerCase()) && seen.add(n.toLowerCase()));
  }
  return Object.keys(fields).length ? { fields } : { next };
}

function validation(res, fields) {
  sendError(res, 400, 'validation', 'Invalid input', { fields });
}

function code24() {
  return randomBytes(18).toString('base64url').replace(/[-_]/g, 'x').slice(0, 24);
}

/** What the request log keeps of a body: everything but passwords. */
function logged(body) {
  const copy = { ...(body && typeof body === 'object' ? body : {}) };
  for (const key of Object.keys(copy)) if (/password/i.test(key)) copy[key] = '(hidden)';
  return copy;
}

export function register(api, ctx) {
  const state = ctx.state;
  membersOf(state);

  const note = (req, path, member, body) => desk(state).log.push({ method: req.method, path, member: member?.nick ?? null, body: logged(body) });

  api.get('/__standin/account', (req, res) => sendJson(res, 200, desk(state)));
  api.post('/__standin/account', async (req, res) => {
    let body;
    try {
      body = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (Object.hasOwn(body, 'appleSubscriptionActive')) {
      const nick = str(body.nick || 'anna').toLowerCase();
      const list = desk(state).appleSubscriptionActive.filter((n) => n !== nick);
      if (body.appleSubscriptionActive === true) list.push(nick);
      desk(state).appleSubscriptionActive = list;
    }
    if (body.clearMails) desk(state).mails = [];
    return sendJson(res, 200, desk(state));
  });

  api.get('/api/me/account', (req, res) => {
    const m = requireMember(req, res, state);
    if (m) sendJson(res, 200, { success: true, account: view(m) });
  });

  api.patch('/api/me/account', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    note(req, '/api/me/account', m, body);
    const account = accountOf(m);
    const { fields, next } = patched(state, account, body);
    if (fields) return validation(res, fields);
    const renamed = next.profile.firstName.trim() !== account.profile.firstName || next.profile.lastName.trim() !== account.profile.lastName;
    next.profile.firstName = next.profile.firstName.trim();
    next.profile.lastName = next.profile.lastName.trim();
    Object.assign(account, next);
    m.firstName = account.profile.firstName;
    m.lastName = account.profile.lastName;
    m.language = account.profile.language;
    const answer = { success: true, account: view(m) };
    // A new name is checked by the team again before the member's games are rated under it.
    if (renamed) answer.approvalReset = true;
    sendJson(res, 200, answer);
  });

  api.post('/api/me/password', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    note(req, '/api/me/password', m, body);
    if (str(body.currentPassword) !== m.password) return sendError(res, 400, 'wrong_password', 'The current password is wrong');
    const problem = lengthCode(body.newPassword, LIMITS.password);
    if (problem) return validation(res, { newPassword: problem });
    m.password = str(body.newPassword);
    sendJson(res, 200, { success: true });
  });

  api.post('/api/me/client-password', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    note(req, '/api/me/client-password', m, body);
    const account = accountOf(m);
    const isSet = !Object.hasOwn(account, 'clientPassword') || account.clientPassword !== null;
    if (isSet && str(body.currentPassword) !== m.password) return sendError(res, 400, 'wrong_password', 'The web password is wrong');
    const pw = str(body.newPassword);
    const problem = lengthCode(pw, LIMITS.clientPassword) ?? (pw !== pw.trim() ? 'whitespace' : null) ?? (pw === m.password ? 'same_as_web' : null);
    if (problem) return validation(res, { newPassword: problem });
    account.clientPassword = pw;
    sendJson(res, 200, { success: true, clientPasswordSet: true });
  });

  api.delete('/api/me/client-password', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    note(req, '/api/me/client-password', m, body);
    if (str(body.currentPassword) === '') return validation(res, { currentPassword: 'required' });
    if (str(body.currentPassword) !== m.password) return sendError(res, 400, 'wrong_password', 'The web password is wrong');
    accountOf(m).clientPassword = null;
    sendJson(res, 200, { success: true, clientPasswordSet: false });
  });

  api.post('/api/me/email', async (req, res, { origin }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    note(req, '/api/me/email', m, body);
    const email = str(body.email).trim();
    if (!EMAIL_RE.test(email) || email.length > LIMITS.email.max) return validation(res, { email: 'invalid' });
    if (email.toLowerCase() === str(m.email).toLowerCase()) return validation(res, { email: 'unchanged' });
    if (membersOf(state).some((o) => o !== m && str(o.email).toLowerCase() === email.toLowerCase())) return validation(res, { email: 'taken' });
    const d = desk(state);
    d.pending = d.pending.filter((p) => p.user !== m.id);
    const code = code24();
    d.pending.push({ user: m.id, email, code, until: Date.now() + DAY });
    accountOf(m).pendingEmail = email;
    const link = `${origin}/konto/email-bestaetigen?user=${m.id}&code=${code}`;
    d.mails.push({ kind: 'email-change', to: email, nick: m.nick, link, code });
    sendJson(res, 200, { success: true, pendingEmail: email });
  });

  api.post('/api/email-change/confirm', async (req, res) => {
    const body = await readBody(req);
    note(req, '/api/email-change/confirm', null, body);
    const d = desk(state);
    const hit = d.pending.find((p) => p.user === Number(body.user) && p.code === str(body.code) && p.until > Date.now());
    if (!hit) return sendError(res, 400, 'invalid_code', 'The link is invalid or has been used');
    d.pending = d.pending.filter((p) => p !== hit);
    const m = memberById(state, hit.user);
    if (m) {
      m.email = hit.email;
      accountOf(m).pendingEmail = null;
    }
    sendJson(res, 200, { success: true });
  });

  api.post('/api/me/deletion-request', async (req, res, { origin }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    note(req, '/api/me/deletion-request', m, body);
    if (!m.email) return sendError(res, 400, 'no_email', 'The account has no e-mail address');
    const apple = desk(state).appleSubscriptionActive.includes(m.nick.toLowerCase());
    if (apple && body.confirmAppleSubscription !== true) {
      const currentPeriodEnd = new Date(startOf(state) + 23 * DAY).toISOString();
      return sendError(res, 409, 'apple_subscription_active', 'An App Store subscription is still running', { currentPeriodEnd });
    }
    const token = randomBytes(16).toString('hex');
    desk(state).mails.push({ kind: 'deletion', to: m.email, nick: m.nick, link: `${origin}/konto-loeschen?token=${token}`, validHours: 24 });
    sendJson(res, 200, { success: true });
  });
}
