import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  LIMITS,
  apiErrors,
  checkOnboarding,
  checkRegistration,
  isCp1252Char,
  mergeLimits,
  normalizeCode,
  onboardingCode,
  safeContinueUrl,
} from '../../webapp/app/account/registration.js';
import { eachRow } from './fixtures/rows.mjs';

// A sign-up that passes every check; each row changes what it names.
const GOOD = Object.freeze({
  firstName: 'Anna',
  lastName: 'Berger',
  nickname: 'anna_b',
  email: 'anna@example.org',
  password: 'geheim1',
  passwordRepeat: 'geheim1',
  clientPassword: '',
  clientPasswordRepeat: '',
  country: 'GER',
  state: '',
  language: 'de',
  strength: '5',
  gender: 'w',
  iccfElo: '',
  ratedGames: '',
  newsletter: false,
  moveMail: true,
  acceptTerms: true,
  turnstileToken: 'tok',
});

const STATES = { USA: [{ code: 'CA', name: 'California' }, { code: 'NY', name: 'New York' }] };

test('checkRegistration: each field and its error code', () => {
  const emoji = '😀';
  const rows = [
    ['a one-letter nickname', { nickname: 'a' }, { nickname: 'too_short' }],
    ['a nickname beginning with "_"', { nickname: '_abc' }, { nickname: 'invalid' }],
    ['a nickname with a dash', { nickname: 'ab-c' }, { nickname: 'invalid' }],
    ['a nickname with a point and an underscore', { nickname: 'a.b_c' }, {}],
    ['an empty nickname', { nickname: '   ' }, { nickname: 'required' }],
    ['a first name of one emoji is two units, long enough', { firstName: emoji }, {}],
    ['a first name of 15 emoji is 30 units', { firstName: emoji.repeat(15) }, {}],
    ['a first name of 15 emoji and a letter is 31 units', { firstName: emoji.repeat(15) + 'a' }, { firstName: 'too_long' }],
    ['an address without a point after the at sign', { email: 'anna@example' }, { email: 'invalid' }],
    ['an address of 51 characters', { email: 'a'.repeat(39) + '@example.org' }, { email: 'too_long' }],
    ['a different repeat', { passwordRepeat: 'geheim2' }, { passwordRepeat: 'mismatch' }],
    ['a short password names no mismatch', { password: 'abc', passwordRepeat: 'abcd' }, { password: 'too_short' }],
    ['a legacy password with an emoji', { clientPassword: 'ab' + emoji + 'cd', clientPasswordRepeat: 'ab' + emoji + 'cd' }, { clientPassword: 'charset' }],
    ['a legacy password with a leading blank', { clientPassword: ' abcde', clientPasswordRepeat: ' abcde' }, { clientPassword: 'whitespace' }],
    ['a legacy password equal to the web one', { clientPassword: 'geheim1', clientPasswordRepeat: 'geheim1' }, { clientPassword: 'same_as_web' }],
    ['only the legacy repeat typed', { clientPasswordRepeat: 'abcdef' }, { clientPassword: 'required' }],
    ['a legacy password with another repeat', { clientPassword: 'alt€pass', clientPasswordRepeat: 'altpass' }, { clientPasswordRepeat: 'mismatch' }],
    ['iccfElo 3501', { iccfElo: '3501' }, { iccfElo: 'invalid' }],
    ['iccfElo with a fraction', { iccfElo: '1800.5' }, { iccfElo: 'invalid' }],
    ['ratedGames below 0', { ratedGames: '-1' }, { ratedGames: 'invalid' }],
    ['a listed country with an empty state', { country: 'usa', state: '' }, {}],
    ['a listed country with an unknown state', { country: 'USA', state: 'XX' }, { state: 'invalid' }],
    ['an unlisted country with a long region', { state: 'x'.repeat(31) }, { state: 'too_long' }],
    ['a country of two letters', { country: 'DE' }, { country: 'required' }],
    ['strength 11', { strength: '11' }, { strength: 'required' }],
    ['strength 0', { strength: '0' }, { strength: 'required' }],
    ['terms not accepted', { acceptTerms: 'true' }, { acceptTerms: 'terms_required' }],
    ['no captcha token', { turnstileToken: '' }, { turnstile: 'required' }],
  ];
  const problems = [];
  eachRow(rows, ([why, change, want]) => {
    const r = checkRegistration({ ...GOOD, ...change }, { states: STATES });
    const got = r.ok ? {} : r.errors;
    const expected = Object.fromEntries(Object.entries(want).filter(([, c]) => c !== undefined));
    try {
      assert.deepEqual(got, expected);
    } catch {
      problems.push(`${why}: ${JSON.stringify(got)} instead of ${JSON.stringify(expected)}`);
    }
  });
  assert.deepEqual(problems, []);
});

test('checkRegistration: the body', () => {
  const r = checkRegistration({ ...GOOD, email: '  Anna@Example.ORG ', gender: 'x', iccfElo: ' 1850 ', language: ' ' });
  assert.equal(r.ok, true);
  assert.deepEqual(r.body, {
    firstName: 'Anna',
    lastName: 'Berger',
    nickname: 'anna_b',
    email: 'anna@example.org',
    password: 'geheim1',
    language: 'de',
    country: 'GER',
    state: '',
    strength: 5,
    gender: '-',
    newsletter: false,
    moveMail: true,
    acceptTerms: true,
    turnstileToken: 'tok',
    iccfElo: 1850,
  });
  assert.equal('clientPassword' in r.body, false, 'both legacy fields empty: none sent');
  assert.equal('ratedGames' in r.body, false, 'an empty number is left out');
  const withClient = checkRegistration({ ...GOOD, clientPassword: 'alt€pw', clientPasswordRepeat: 'alt€pw', ratedGames: '0' });
  assert.equal(withClient.body.clientPassword, 'alt€pw');
  assert.equal(withClient.body.ratedGames, 0);
  assert.equal(checkRegistration({ ...GOOD, password: '  pw  ', passwordRepeat: '  pw  ' }).body.password, '  pw  ', 'passwords untrimmed');
});

test('checkRegistration follows merged limits', () => {
  const limits = mergeLimits({ nickname: { min: 4, max: 6 } });
  assert.deepEqual(checkRegistration({ ...GOOD, nickname: 'abc' }, { limits }).errors, { nickname: 'too_short' });
  assert.deepEqual(checkRegistration({ ...GOOD, nickname: 'abcdefg' }, { limits }).errors, { nickname: 'too_long' });
});

test('checkOnboarding with and without captcha', () => {
  const v = { nickname: ' neu.ling ', country: 'aut', language: 'en', strength: '3', gender: 'm', acceptTerms: true, turnstileToken: 'tok' };
  assert.deepEqual(checkOnboarding(v, { code: 'c0de-1234' }), {
    ok: true,
    body: { code: 'c0de-1234', nickname: 'neu.ling', language: 'en', country: 'AUT', strength: 3, gender: 'm', acceptTerms: true },
  });
  assert.equal(checkOnboarding(v, { needCaptcha: true, code: 'c0de-1234' }).body.turnstileToken, 'tok');
  assert.deepEqual(checkOnboarding({ ...v, turnstileToken: '' }, { needCaptcha: true }).errors, { turnstile: 'required' });
  assert.equal(checkOnboarding({ ...v, turnstileToken: '' }).ok, true, 'no captcha needed, no token asked');
  assert.deepEqual(checkOnboarding({ nickname: '-x', country: '', strength: '', acceptTerms: false }).errors, {
    nickname: 'invalid',
    country: 'required',
    strength: 'required',
    acceptTerms: 'terms_required',
  });
});

test('mergeLimits takes only whole numbers above 0 for known fields', () => {
  const merged = mergeLimits({
    nickname: { min: 0, max: -1 },
    firstName: { min: 2.5, max: '7' },
    lastName: { min: 3, max: 40 },
    email: { min: 6 },
    favouriteColour: { min: 1, max: 2 },
    password: null,
  });
  assert.deepEqual(merged.nickname, LIMITS.nickname);
  assert.deepEqual(merged.firstName, LIMITS.firstName);
  assert.deepEqual(merged.lastName, { min: 3, max: 40 });
  assert.deepEqual(merged.email, { min: 6, max: 50 });
  assert.equal('favouriteColour' in merged, false);
  assert.deepEqual(mergeLimits(undefined), { ...LIMITS });
  merged.nickname.max = 99;
  assert.equal(LIMITS.nickname.max, 15, 'the defaults stay untouched');
});

test('normalizeCode', () => {
  const rows = [
    ['a typed code', ' ab12-cd34 ', 'ab12-cd34'],
    ['a pasted address with FreischaltCode=', 'https://x.example/registrierung/bestaetigen?lang=de&FreischaltCode=AbCd-1234#top', 'AbCd-1234'],
    ['an address with code= and an escape', 'https://x.example/b?code=ab%2Dcd%2D12', 'ab-cd-12'],
    ['a broken %-escape is used raw and refused', 'https://x.example/b?code=abcd%E0%A4%A', null],
    ['16 letters and digits become four blocks', 'abcd1234EFGH5678', 'abcd-1234-EFGH-5678'],
    ['blanks inside are removed', 'abcd 1234 efgh 5678', 'abcd-1234-efgh-5678'],
    ['three characters', 'abc', null],
    ['four characters', 'abcd', 'abcd'],
    ['128 characters', 'a'.repeat(128), 'a'.repeat(128)],
    ['129 characters', 'a'.repeat(129), null],
    ['other characters', 'abcd_1234', null],
    ['nothing', undefined, null],
  ];
  const problems = rows.filter(([, input, want]) => normalizeCode(input) !== want).map(([why, input]) => `${why}: ${normalizeCode(input)}`);
  assert.deepEqual(problems, []);
});

test('onboardingCode', () => {
  const rows = [
    ['7 characters', 'a'.repeat(7), null],
    ['8 characters', 'a'.repeat(8), 'a'.repeat(8)],
    ['256 characters', 'A.b_~-'.repeat(42) + 'abcd', 'A.b_~-'.repeat(42) + 'abcd'],
    ['257 characters', 'a'.repeat(257), null],
    ['blanks around', '  abcdefgh  ', 'abcdefgh'],
    ['a slash', 'abcd/efgh', null],
    ['no code', undefined, null],
  ];
  const problems = rows.filter(([, code, want]) => onboardingCode({ code }) !== want).map(([why]) => why);
  assert.deepEqual(problems, []);
});

test('safeContinueUrl', () => {
  const origin = 'https://app.example.org';
  const rows = [
    ['a relative address under /oauth/', '/oauth/auth/continue?x=1', 'https://app.example.org/oauth/auth/continue?x=1'],
    ['an absolute address of the same origin', 'https://app.example.org/oauth/x', 'https://app.example.org/oauth/x'],
    ['another origin', 'https://evil.example/oauth/x', null],
    ['another port', 'https://app.example.org:444/oauth/x', null],
    ['a protocol-relative address', '//evil.example/oauth/x', null],
    ['a path that only begins like /oauth', '/oauthx', null],
    ['a path that climbs out', '/oauth/../x', null],
    ['an escaped climb', '/oauth/%2e%2e/x', null],
    ['user info', 'https://me:pw@app.example.org/oauth/x', null],
    ['a user name only', 'https://me@app.example.org/oauth/x', null],
    ['a script address', 'javascript:alert(1)', null],
    ['empty', '', null],
  ];
  const problems = rows.filter(([, url, want]) => safeContinueUrl(url, origin) !== want).map(([why, url]) => `${why}: ${safeContinueUrl(url, origin)}`);
  assert.deepEqual(problems, []);
});

test('apiErrors', () => {
  const rows = [
    ['no error', null, null],
    ['a refused captcha', { code: 'captcha_failed' }, { turnstile: 'captcha_failed' }],
    ['field errors', { code: 'validation', details: { fields: { nickname: 'taken', email: 'disposable' } } }, { nickname: 'taken', email: 'disposable' }],
    ['a field error that is no text', { code: 'validation', details: { fields: { email: { why: 1 } } } }, { email: 'invalid' }],
    ['validation without fields', { code: 'validation', details: {} }, null],
    ['fields as a list', { code: 'validation', details: { fields: ['email'] } }, null],
    ['another code', { code: 'registration_disabled', details: { fields: { a: 'b' } } }, null],
  ];
  eachRow(rows, ([why, err, want]) => {
    assert.deepEqual(apiErrors(err), want, why);
  });
});

test('isCp1252Char: the code page 1252 set', () => {
  const yes = ['a', ' ', '~', '\u00a0', 'ÿ', '€', 'Ÿ', '‰'];
  const no = ['\u007f', '\u0081', '\u009d', 'Ā', '😀', '\t'];
  assert.deepEqual(yes.filter((c) => !isCp1252Char(c)), []);
  assert.deepEqual(no.filter((c) => isCp1252Char(c)), []);
});
