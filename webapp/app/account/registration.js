// Rules of the sign-up, the activation and the account creation after an outside sign-in: field limits,
// the checks that build the request bodies, the legacy desktop client's password rule, the API's field
// errors and the cleaning of activation and onboarding codes. The API checks everything again; these
// checks only give early feedback.

/** Lengths in UTF-16 units of the trimmed value (passwords untrimmed). */
export const LIMITS = Object.freeze({
  firstName: Object.freeze({ min: 2, max: 30 }),
  lastName: Object.freeze({ min: 2, max: 30 }),
  nickname: Object.freeze({ min: 2, max: 15 }),
  password: Object.freeze({ min: 5, max: 50 }),
  clientPassword: Object.freeze({ min: 5, max: 15 }),
  email: Object.freeze({ max: 50 }),
  state: Object.freeze({ max: 30 }),
});

export const NICK_RE = /^[A-Za-z0-9][A-Za-z0-9._]+$/;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Focus order of the sign-up form's errors. */
export const FIELD_ORDER = Object.freeze([
  'firstName',
  'lastName',
  'nickname',
  'email',
  'country',
  'state',
  'language',
  'strength',
  'password',
  'passwordRepeat',
  'clientPassword',
  'clientPasswordRepeat',
  'gender',
  'iccfElo',
  'ratedGames',
  'acceptTerms',
  'turnstile',
]);

/** Focus order of the onboarding form's errors. */
export const ONBOARDING_ORDER = Object.freeze(['nickname', 'country', 'language', 'strength', 'gender', 'acceptTerms', 'turnstile']);

export const GENDERS = Object.freeze(['-', 'm', 'w']);

/** Names of the languages when the API gives bare codes. */
export const LANGUAGE_NAMES = Object.freeze({
  de: 'Deutsch',
  en: 'English',
  fr: 'Français',
  es: 'Español',
  it: 'Italiano',
  ru: 'Русский',
});

const positive = (v) => Number.isInteger(v) && v > 0;

/** LIMITS with the API's min and max where they are whole numbers above 0; other fields are ignored. */
export function mergeLimits(fromApi) {
  const out = {};
  for (const [field, lim] of Object.entries(LIMITS)) {
    const mine = { ...lim };
    const theirs = fromApi && typeof fromApi === 'object' ? fromApi[field] : null;
    if (theirs && typeof theirs === 'object') {
      if (positive(theirs.min)) mine.min = theirs.min;
      if (positive(theirs.max)) mine.max = theirs.max;
    }
    out[field] = mine;
  }
  return out;
}

const text = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));

function lengthProblem(value, lim = {}) {
  if (value === '') return 'required';
  if (positive(lim.min) && value.length < lim.min) return 'too_short';
  if (positive(lim.max) && value.length > lim.max) return 'too_long';
  return null;
}

// The legacy desktop client stores passwords in Windows-1252: the printable ASCII and Latin-1 ranges
// plus the characters that code page puts at 0x80–0x9F.
const CP1252_EXTRA = new Set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ');

export function isCp1252Char(ch) {
  const c = String(ch).codePointAt(0);
  return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff) || CP1252_EXTRA.has(ch);
}

/** The first problem of a legacy-client password, or null. */
export function clientPasswordProblem(pw, { min = 5, max = 15 } = {}) {
  const s = text(pw);
  if (s === '') return 'required';
  for (const ch of s) if (!isCp1252Char(ch)) return 'charset';
  if (/^\s|\s$/.test(s)) return 'whitespace';
  if (s.length < min) return 'too_short';
  if (s.length > max) return 'too_long';
  return null;
}

export function clientSameAsWeb(webPassword, clientPassword) {
  const c = text(clientPassword);
  return c !== '' && c === text(webPassword);
}

function nicknameProblem(nick, lim) {
  return lengthProblem(nick, lim) ?? (NICK_RE.test(nick) ? null : 'invalid');
}

/** The profile fields both forms share: strength, country, gender. */
function profile(v, errors) {
  const s = text(v.strength).trim();
  const strength = /^\d{1,2}$/.test(s) ? Number(s) : NaN;
  if (!(strength >= 1 && strength <= 10)) errors.strength = 'required';
  const country = text(v.country).trim().toUpperCase();
  if (!/^[A-Z]{3}$/.test(country)) errors.country = 'required';
  const gender = GENDERS.includes(v.gender) ? v.gender : '-';
  return { strength, country, gender };
}

/** An optional whole number from lo to hi: undefined when empty, NaN when not such a number. */
function optionalInt(v, lo, hi) {
  const s = text(v).trim();
  if (s === '') return undefined;
  if (!/^\d{1,6}$/.test(s)) return NaN;
  const n = Number(s);
  return n >= lo && n <= hi ? n : NaN;
}

function stateCodes(states, country) {
  const list = states && typeof states === 'object' ? states[country] : null;
  return Array.isArray(list) && list.length > 0 ? list.map((s) => text(s?.code ?? s)) : null;
}

/** Checks the sign-up form's values and builds the request body. */
export function checkRegistration(v = {}, { limits = LIMITS, states = {} } = {}) {
  const errors = {};
  const firstName = text(v.firstName).trim();
  const lastName = text(v.lastName).trim();
  const nickname = text(v.nickname).trim();
  const email = text(v.email).trim().toLowerCase();
  const password = text(v.password);

  for (const [field, value] of [
    ['firstName', firstName],
    ['lastName', lastName],
  ]) {
    const p = lengthProblem(value, limits[field]);
    if (p) errors[field] = p;
  }
  const nickProblem = nicknameProblem(nickname, limits.nickname);
  if (nickProblem) errors.nickname = nickProblem;

  if (email === '') errors.email = 'required';
  else if (positive(limits.email?.max) && email.length > limits.email.max) errors.email = 'too_long';
  else if (!EMAIL_RE.test(email)) errors.email = 'invalid';

  const pwProblem = lengthProblem(password, limits.password);
  if (pwProblem) errors.password = pwProblem;
  else if (password !== text(v.passwordRepeat)) errors.passwordRepeat = 'mismatch';

  const clientPassword = text(v.clientPassword);
  const clientRepeat = text(v.clientPasswordRepeat);
  if (clientPassword !== '' || clientRepeat !== '') {
    const p = clientPasswordProblem(clientPassword, limits.clientPassword ?? LIMITS.clientPassword);
    if (p) errors.clientPassword = p;
    else if (clientSameAsWeb(password, clientPassword)) errors.clientPassword = 'same_as_web';
    else if (clientPassword !== clientRepeat) errors.clientPasswordRepeat = 'mismatch';
  }

  const { strength, country, gender } = profile(v, errors);
  const state = text(v.state).trim();
  const codes = errors.country ? null : stateCodes(states, country);
  if (codes) {
    if (state !== '' && !codes.includes(state)) errors.state = 'invalid';
  } else if (positive(limits.state?.max) && state.length > limits.state.max) {
    errors.state = 'too_long';
  }

  const iccfElo = optionalInt(v.iccfElo, 0, 3500);
  if (Number.isNaN(iccfElo)) errors.iccfElo = 'invalid';
  const ratedGames = optionalInt(v.ratedGames, 0, 99999);
  if (Number.isNaN(ratedGames)) errors.ratedGames = 'invalid';

  if (v.acceptTerms !== true) errors.acceptTerms = 'terms_required';
  const turnstileToken = text(v.turnstileToken);
  if (turnstileToken === '') errors.turnstile = 'required';

  if (Object.keys(errors).length > 0) return { ok: false, errors };
  const body = {
    firstName,
    lastName,
    nickname,
    email,
    password,
    language: text(v.language).trim() || 'de',
    country,
    state,
    strength,
    gender,
    newsletter: v.newsletter === true,
    moveMail: v.moveMail === true,
    acceptTerms: true,
    turnstileToken,
  };
  if (iccfElo !== undefined) body.iccfElo = iccfElo;
  if (ratedGames !== undefined) body.ratedGames = ratedGames;
  if (clientPassword !== '') body.clientPassword = clientPassword;
  return { ok: true, body };
}

/** Checks the account-creation form after an outside sign-in and builds its body. */
export function checkOnboarding(v = {}, { limits = LIMITS, needCaptcha = false, code = '' } = {}) {
  const errors = {};
  const nickname = text(v.nickname).trim();
  const nickProblem = nicknameProblem(nickname, limits.nickname);
  if (nickProblem) errors.nickname = nickProblem;
  const { strength, country, gender } = profile(v, errors);
  if (v.acceptTerms !== true) errors.acceptTerms = 'terms_required';
  const turnstileToken = text(v.turnstileToken);
  if (needCaptcha && turnstileToken === '') errors.turnstile = 'required';
  if (Object.keys(errors).length > 0) return { ok: false, errors };
  const body = { code: text(code), nickname, language: text(v.language).trim() || 'de', country, strength, gender, acceptTerms: true };
  if (needCaptcha) body.turnstileToken = turnstileToken;
  return { ok: true, body };
}

/** The API's field errors as {field: code}, or null when the error names none. */
export function apiErrors(err) {
  if (!err) return null;
  if (err.code === 'captcha_failed') return { turnstile: 'captcha_failed' };
  const fields = err.code === 'validation' ? err.details?.fields : null;
  if (!fields || typeof fields !== 'object' || Array.isArray(fields)) return null;
  const out = {};
  for (const [field, value] of Object.entries(fields)) out[field] = typeof value === 'string' ? value : 'invalid';
  return out;
}

/**
 * An activation code as typed or pasted: the code parameter of a pasted address wins; 16 letters and digits
 * become four dashed blocks. Null when nothing usable remains.
 */
export function normalizeCode(input) {
  let s = text(input).replace(/\s+/g, '');
  const m = /[?&](?:code|freischaltcode)=([^&#]*)/i.exec(s);
  if (m) {
    try {
      s = decodeURIComponent(m[1]);
    } catch {
      s = m[1];
    }
    s = s.replace(/\s+/g, '');
  }
  if (/^[A-Za-z0-9]{16}$/.test(s)) s = s.match(/.{4}/g).join('-');
  return /^[A-Za-z0-9-]{4,128}$/.test(s) ? s : null;
}

export function activationCode(query) {
  return normalizeCode(query?.code);
}

/** The onboarding code of the address, or null. */
export function onboardingCode(query) {
  const s = text(query?.code).trim();
  return /^[A-Za-z0-9._~-]{8,256}$/.test(s) ? s : null;
}

/** A continue address of the service's sign-in pages: same origin, under "/oauth/", no user info. */
export function safeContinueUrl(url, origin) {
  if (typeof url !== 'string' || url === '') return null;
  let base;
  let u;
  try {
    base = new URL(origin);
    u = new URL(url, base);
  } catch {
    return null;
  }
  if (u.origin !== base.origin || !u.pathname.startsWith('/oauth/')) return null;
  if (u.username !== '' || u.password !== '') return null;
  return u.href;
}

/** Languages of the options as [{code, name}]: bare codes get their own names. */
export function languageChoices(list) {
  const src = Array.isArray(list) && list.length > 0 ? list : ['de', 'en'];
  return src
    .map((l) => (typeof l === 'string' ? { code: l, name: LANGUAGE_NAMES[l] ?? l } : { code: text(l?.code), name: text(l?.name || l?.code) }))
    .filter((l) => l.code !== '');
}

/** Genders of the options as codes; default all three. */
export function genderChoices(list) {
  const src = Array.isArray(list) && list.length > 0 ? list : GENDERS;
  return src.map((g) => (typeof g === 'string' ? g : text(g?.code))).filter((g) => GENDERS.includes(g));
}

/** The first of wanted that is offered, else the first offered, else "de". */
export function pickLanguage(offered, ...wanted) {
  const codes = offered.map((l) => l.code);
  return wanted.find((w) => w && codes.includes(w)) ?? codes[0] ?? 'de';
}
