// Sign-up and activation: the registration options, the nickname check, the sign-up with the server's own
// checks (nickname or address taken, a disposable-mail domain, the captcha), resend and activation.
//
// The stand-in sends no mail: each activation mail goes into a mailbox that tests read through
// GET /__standin/registration ({mails: [{to, nick, code, link, lang}], pending}) or ctx.state.registration.
// POST /__standin/registration {"enabled": false} switches sign-up off. An activated account signs in like
// a demo member. Activation answers invalid_code for an unknown or used code and nickname_taken when another
// sign-up activated that nickname meanwhile.

import { randomBytes } from 'node:crypto';
import { readBody, readText, sendError, sendJson } from '../http.mjs';
import { SITE_KEY, verifyCaptcha } from './captcha.mjs';
import { membersOf } from './demo-members.mjs';

export const LIMITS = Object.freeze({
  firstName: { min: 2, max: 30 },
  lastName: { min: 2, max: 30 },
  nickname: { min: 2, max: 15 },
  password: { min: 5, max: 50 },
  clientPassword: { min: 5, max: 15 },
  email: { max: 50 },
  state: { max: 30 },
});

// Three-letter codes of the service with the region code that names them in every language.
const COUNTRIES = [
  ['GER', 'DE'],
  ['AUT', 'AT'],
  ['SUI', 'CH'],
  ['NED', 'NL'],
  ['FRA', 'FR'],
  ['ITA', 'IT'],
  ['ESP', 'ES'],
  ['RUS', 'RU'],
  ['ENG', 'GB'],
  ['USA', 'US'],
  ['BEL', 'BE'],
  ['POR', 'PT'],
  ['POL', 'PL'],
  ['CZE', 'CZ'],
  ['DEN', 'DK'],
  ['SWE', 'SE'],
  ['FIN', 'FI'],
];
// The German federal states: the demo world's players name theirs by these codes.
const GER_STATES = [
  ['BW', 'Baden-Württemberg'], ['BY', 'Bayern'], ['BE', 'Berlin'], ['BB', 'Brandenburg'], ['HB', 'Bremen'], ['HH', 'Hamburg'],
  ['HE', 'Hessen'], ['MV', 'Mecklenburg-Vorpommern'], ['NI', 'Niedersachsen'], ['NW', 'Nordrhein-Westfalen'], ['RP', 'Rheinland-Pfalz'],
  ['SL', 'Saarland'], ['SN', 'Sachsen'], ['ST', 'Sachsen-Anhalt'], ['SH', 'Schleswig-Holstein'], ['TH', 'Thüringen'],
];
const AUT_STATES = [
  ['B', 'Burgenland'], ['K', 'Kärnten'], ['N', 'Niederösterreich'], ['O', 'Oberösterreich'], ['S', 'Salzburg'],
  ['ST', 'Steiermark'], ['T', 'Tirol'], ['V', 'Vorarlberg'], ['W', 'Wien'],
];
const US_STATES = [
  ['CA', 'California'],
  ['FL', 'Florida'],
  ['NY', 'New York'],
  ['TX', 'Texas'],
  ['WA', 'Washington'],
];
const STRENGTHS = {
  de: ['Anfänger', 'Gelegenheitsspieler', 'Vereinsspieler', 'Turnierspieler', 'Meisterspieler'],
  en: ['Beginner', 'Casual player', 'Club player', 'Tournament player', 'Master level'],
  fr: ['Débutant', 'Joueur occasionnel', 'Joueur de club', 'Joueur de tournoi', 'Niveau maître'],
  es: ['Principiante', 'Jugador ocasional', 'Jugador de club', 'Jugador de torneos', 'Nivel de maestro'],
  it: ['Principiante', 'Giocatore occasionale', 'Giocatore di circolo', 'Giocatore di torneo', 'Livello maestro'],
  ru: ['Новичок', 'Любитель', 'Клубный игрок', 'Турнирный игрок', 'Уровень мастера'],
};
const DISPOSABLE = ['wegwerfmail.example', 'trashmail.example'];
const NICK_RE = /^[A-Za-z0-9][A-Za-z0-9._]+$/;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function countryName(alpha2, lang) {
  try {
    return new Intl.DisplayNames([lang, 'en'], { type: 'region' }).of(alpha2) ?? alpha2;
  } catch {
    return alpha2;
  }
}

/** The registration options in a language; the site key only when siteKey is true. */
export function registrationOptions(lang, { enabled = true, siteKey = true } = {}) {
  const l = typeof lang === 'string' && /^[a-z]{2}$/.test(lang) ? lang : 'de';
  const labels = STRENGTHS[l] ?? STRENGTHS.en;
  const options = {
    enabled,
    limits: structuredClone(LIMITS),
    countries: COUNTRIES.map(([code, alpha2]) => ({ code, name: countryName(alpha2, l) })).sort((a, b) => a.name.localeCompare(b.name, l)),
    defaultCountry: 'GER',
    states: {
      GER: GER_STATES.map(([code, name]) => ({ code, name })),
      AUT: AUT_STATES.map(([code, name]) => ({ code, name })),
      USA: US_STATES.map(([code, name]) => ({ code, name })),
    },
    languages: ['de', 'en', 'fr', 'es', 'it', 'ru'],
    strengths: Array.from({ length: 10 }, (_, i) => ({ value: i + 1, label: `${i + 1} – ${labels[Math.floor(i / 2)]}` })),
    genders: ['-', 'm', 'w'],
  };
  if (siteKey) options.turnstileSiteKey = SITE_KEY;
  return options;
}

/** Sign-ups waiting for activation and their mails outlive a restart (activated accounts live in members). */
export const kept = ['registration'];

function registrationState(state) {
  state.registration ??= { enabled: true, mails: [], pending: [] };
  return state.registration;
}

const lower = (s) => String(s ?? '').toLowerCase();

/** A nickname that a member holds, compared without regard to letter case. */
export function nickTaken(state, nick) {
  return membersOf(state).some((m) => lower(m.nick) === lower(nick));
}

function activationCodeText() {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  const bytes = randomBytes(16);
  const chars = [...bytes].map((b) => alphabet[b % alphabet.length]).join('');
  return chars.match(/.{4}/g).join('-');
}

const str = (v) => (typeof v === 'string' ? v : '');

function length(field, value, errors) {
  const lim = LIMITS[field];
  if (value === '') errors[field] = 'required';
  else if (lim.min && value.length < lim.min) errors[field] = 'too_short';
  else if (value.length > lim.max) errors[field] = 'too_long';
}

/** Adds a fresh member for an account that was just made; answers it. */
export function addMember(state, fields) {
  const members = membersOf(state);
  const id = Math.max(1000, ...members.map((m) => m.id)) + 1;
  const member = {
    id,
    member: false,
    unreadMessages: 0,
    boardSettings: { pieceSet: null, notation: null },
    ...fields,
  };
  members.push(member);
  return member;
}

export function register(api, ctx) {
  const r = registrationState(ctx.state);

  api.get('/__standin/registration', (req, res) => sendJson(res, 200, { enabled: r.enabled, mails: r.mails, pending: r.pending }));
  api.post('/__standin/registration', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (wanted.enabled !== undefined) r.enabled = wanted.enabled === true;
    return sendJson(res, 200, { enabled: r.enabled });
  });

  api.get('/api/registration/options', (req, res, { query }) =>
    sendJson(res, 200, { success: true, ...registrationOptions(query.get('lang'), { enabled: r.enabled }) }),
  );

  api.get('/api/registration/nickname-available', (req, res, { query }) => {
    const nick = str(query.get('nickname')).trim();
    if (!NICK_RE.test(nick) || nick.length > LIMITS.nickname.max) return sendJson(res, 200, { success: true, available: false, reason: 'invalid' });
    const available = !nickTaken(ctx.state, nick);
    return sendJson(res, 200, available ? { success: true, available } : { success: true, available, reason: 'taken' });
  });

  api.post('/api/registration', async (req, res, { origin }) => {
    if (!r.enabled) return sendError(res, 403, 'registration_disabled', 'Registration is closed');
    const b = await readBody(req);
    if (!verifyCaptcha(ctx.state, b.turnstileToken)) return sendError(res, 400, 'captcha_failed', 'Captcha failed');
    const errors = {};
    const v = {
      firstName: str(b.firstName).trim(),
      lastName: str(b.lastName).trim(),
      nickname: str(b.nickname).trim(),
      email: lower(str(b.email).trim()),
      password: str(b.password),
    };
    for (const field of Object.keys(v)) {
      if (field !== 'email') length(field, v[field], errors);
    }
    if (!errors.nickname && !NICK_RE.test(v.nickname)) errors.nickname = 'invalid';
    else if (!errors.nickname && nickTaken(ctx.state, v.nickname)) errors.nickname = 'taken';
    if (v.email === '') errors.email = 'required';
    else if (v.email.length > LIMITS.email.max || !EMAIL_RE.test(v.email)) errors.email = 'invalid';
    else if (DISPOSABLE.includes(v.email.split('@')[1])) errors.email = 'disposable';
    else if (membersOf(ctx.state).some((m) => lower(m.email) === v.email) || r.pending.some((p) => p.email === v.email)) errors.email = 'taken';
    if (!/^[A-Z]{3}$/.test(str(b.country))) errors.country = 'required';
    if (!(Number.isInteger(b.strength) && b.strength >= 1 && b.strength <= 10)) errors.strength = 'required';
    if (b.acceptTerms !== true) errors.acceptTerms = 'terms_required';
    if (b.clientPassword !== undefined && !/^[\x20-\x7e\u00a0-\u00ff]{5,15}$/.test(str(b.clientPassword))) errors.clientPassword = 'invalid';
    if (Object.keys(errors).length) return sendError(res, 400, 'validation', 'Invalid input', { fields: errors });

    const code = activationCodeText();
    const lang = str(b.language) || 'de';
    r.pending.push({ code, nick: v.nickname, email: v.email, password: v.password, firstName: v.firstName, lastName: v.lastName, language: lang, activated: false });
    r.mails.push({ to: v.email, nick: v.nickname, code, link: `${origin}/registrierung/bestaetigen?code=${encodeURIComponent(code)}`, lang });
    return sendJson(res, 200, { success: true, email: v.email });
  });

  api.post('/api/registration/resend', async (req, res, { origin }) => {
    const b = await readBody(req);
    const email = lower(str(b.email).trim());
    const p = r.pending.findLast((x) => x.email === email && !x.activated);
    if (p) {
      r.mails.push({ to: p.email, nick: p.nick, code: p.code, link: `${origin}/registrierung/bestaetigen?code=${encodeURIComponent(p.code)}`, lang: p.language });
    }
    // The same answer either way: nobody learns which addresses are waiting.
    return sendJson(res, 200, { success: true });
  });

  api.post('/api/registration/activate', async (req, res) => {
    const b = await readBody(req);
    const p = r.pending.find((x) => x.code === str(b.code));
    if (!p || p.activated) return sendError(res, 400, 'invalid_code', 'The code is invalid or was used');
    if (nickTaken(ctx.state, p.nick)) return sendError(res, 409, 'nickname_taken', 'Another account took this nickname');
    p.activated = true;
    addMember(ctx.state, { nick: p.nick, password: p.password, firstName: p.firstName, lastName: p.lastName, email: p.email, language: p.language });
    return sendJson(res, 200, { success: true, nickname: p.nick });
  });
}
