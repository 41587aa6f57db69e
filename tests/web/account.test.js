import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  checkPasswordChange,
  checkProfile,
  checkWarnDays,
  diffAccount,
  emailConfirmParams,
  fieldErrors,
  hasClientPassword,
  parseNicks,
  resetToken,
  validDate,
} from '../../webapp/app/account/account.js';
import { eachRow } from './fixtures/rows.mjs';

const TODAY = '2026-12-12';

test('validDate', () => {
  const rows = [
    ['an ordinary day', '1985-06-30', true],
    ['today', TODAY, true],
    ['the first day of 1900', '1900-01-01', true],
    ['29 February of a leap year', '2024-02-29', true],
    ['30 February', '2023-02-30', false],
    ['29 February of a common year', '2023-02-29', false],
    ['1900 was no leap year', '1900-02-29', false],
    ['month 13', '2000-13-01', false],
    ['day 0', '2000-01-00', false],
    ['tomorrow', '2026-12-13', false],
    ['before 1900', '1899-12-31', false],
    ['without leading zeros', '2000-1-5', false],
    ['with a time', '2000-01-05T00:00', false],
    ['empty', '', false],
    ['not a text', 20000105, false],
  ];
  eachRow(rows, ([why, s, want]) => {
    assert.equal(validDate(s, TODAY), want, why);
  });
  assert.equal(validDate('2000-01-05'), true, 'today defaults to the current date');
  assert.equal(validDate('2999-01-05'), false, 'today defaults to the current date');
});

test('checkProfile', () => {
  const ok = { firstName: 'Anna', lastName: 'Ast', strength: 5, computerUseOwn: 'none' };
  const rows = [
    ['a valid profile', {}, {}],
    ['every optional field at its limit', { city: 'c'.repeat(30), state: 's'.repeat(30), skypeNick: 'k'.repeat(50), description: 'd'.repeat(2000), iccfNumber: '123456789', birthDate: '1970-01-01' }, {}],
    ['names are trimmed before counting', { firstName: '  Al  ', lastName: ' B ' }, { 'profile.lastName': 'too_short' }],
    ['blank names are required', { firstName: '   ', lastName: '' }, { 'profile.firstName': 'required', 'profile.lastName': 'required' }],
    ['a missing name is required', { firstName: undefined }, { 'profile.firstName': 'required' }],
    ['names over 30', { firstName: 'x'.repeat(31) }, { 'profile.firstName': 'too_long' }],
    ['free texts over their limits', { city: 'c'.repeat(31), state: 's'.repeat(31), skypeNick: 'k'.repeat(51), description: 'd'.repeat(2001) },
      { 'profile.city': 'too_long', 'profile.state': 'too_long', 'profile.skypeNick': 'too_long', 'profile.description': 'too_long' }],
    ['strength 0', { strength: 0 }, { 'profile.strength': 'invalid' }],
    ['strength 11', { strength: 11 }, { 'profile.strength': 'invalid' }],
    ['strength 2.5', { strength: 2.5 }, { 'profile.strength': 'invalid' }],
    ['strength missing', { strength: undefined }, { 'profile.strength': 'invalid' }],
    ['strength 10', { strength: 10 }, {}],
    ['birth date 30 February', { birthDate: '2000-02-30' }, { 'profile.birthDate': 'invalid' }],
    ['birth date in the future', { birthDate: '2027-01-01' }, { 'profile.birthDate': 'invalid' }],
    ['birth date empty or null', { birthDate: null }, {}],
    ['ICCF number as a number', { iccfNumber: 4711 }, {}],
    ['ICCF number empty', { iccfNumber: '' }, {}],
    ['ICCF number of ten digits', { iccfNumber: '1234567890' }, { 'profile.iccfNumber': 'invalid' }],
    ['ICCF number with letters', { iccfNumber: '12a' }, { 'profile.iccfNumber': 'invalid' }],
    ['computer use not given', { computerUseOwn: undefined, computerUseOpponent: '' }, {}],
    ['computer use unknown', { computerUseOwn: 'engine', computerUseOpponent: 'generell' }, { 'profile.computerUseOwn': 'invalid' }],
  ];
  eachRow(rows, ([why, change, want]) => {
    assert.deepEqual(checkProfile({ ...ok, ...change }, { today: TODAY }), want, why);
  });
});

test('parseNicks', () => {
  const rows = [
    ['comma and blank, semicolon, two blanks; a repetition in other case is dropped', 'Anna, bob;ANNA  carl', ['Anna', 'bob', 'carl']],
    ['line breaks and tabs separate too', 'anna\nbob\tcarl', ['anna', 'bob', 'carl']],
    ['separators at both ends', ' ;,anna,, ', ['anna']],
    ['the first form stays', 'BOB bob Bob', ['BOB']],
    ['empty', '', []],
    ['nothing', null, []],
  ];
  eachRow(rows, ([why, input, want]) => {
    assert.deepEqual(parseNicks(input), want, why);
  });
});

test('checkWarnDays', () => {
  const rows = [
    ['-5 switches the warning off', '-5', -5],
    ['blanks around 7', ' 7 ', 7],
    ['two digits', '99', 99],
    ['-99', '-99', -99],
    ['a number', 3, 3],
    ['-0 is zero', '-0', 0],
    ['100', '100', null],
    ['-100', '-100', null],
    ['a plus sign', '+5', null],
    ['a fraction', '1.5', null],
    ['empty', '', null],
    ['a word', 'abc', null],
    ['nothing', undefined, null],
  ];
  eachRow(rows, ([why, v, want]) => {
    assert.equal(checkWarnDays(v), want, why);
  });
  assert.ok(!Object.is(checkWarnDays('-0'), -0), '-0 is sent as 0');
});

test('checkPasswordChange', () => {
  const web = 'geheim-1';
  const rows = [
    ['web: valid', { current: 'alt12', next: web, repeat: web }, 'web', {}, { ok: true, body: { currentPassword: 'alt12', newPassword: web } }],
    ['web: current missing', { current: '', next: web, repeat: web }, 'web', {}, { currentPassword: 'required' }],
    ['web: new missing', { current: 'alt12', next: '', repeat: '' }, 'web', {}, { newPassword: 'required' }],
    ['web: four characters', { current: 'alt12', next: 'abcd', repeat: 'abcd' }, 'web', {}, { newPassword: 'too_short' }],
    ['web: 50 characters', { current: 'alt12', next: 'x'.repeat(50), repeat: 'x'.repeat(50) }, 'web', {}, { ok: true, body: { currentPassword: 'alt12', newPassword: 'x'.repeat(50) } }],
    ['web: 51 characters', { current: 'alt12', next: 'x'.repeat(51), repeat: 'x'.repeat(51) }, 'web', {}, { newPassword: 'too_long' }],
    ['web: different repeat', { current: 'alt12', next: web, repeat: web + 'x' }, 'web', {}, { passwordRepeat: 'mismatch' }],
    ['web: blanks count as typed', { current: 'alt12', next: ' abc ', repeat: ' abc ' }, 'web', {}, { ok: true, body: { currentPassword: 'alt12', newPassword: ' abc ' } }],
    ['web without current', { next: web, repeat: web }, 'web', { needCurrent: false }, { ok: true, body: { newPassword: web } }],
    ['client: empty new password', { current: web, next: '', repeat: '' }, 'client', {}, { newPassword: 'required' }],
    ['client: the web password again', { current: web, next: web, repeat: web }, 'client', {}, { newPassword: 'same_as_web' }],
    ['client: an emoji', { current: web, next: 'abc😀de', repeat: 'abc😀de' }, 'client', {}, { newPassword: 'charset' }],
    ['client: a Cyrillic letter', { current: web, next: 'пароль1', repeat: 'пароль1' }, 'client', {}, { newPassword: 'charset' }],
    ['client: Windows-1252 letters', { current: web, next: 'Größe€Œ', repeat: 'Größe€Œ' }, 'client', {}, { ok: true, body: { currentPassword: web, newPassword: 'Größe€Œ' } }],
    ['client: 0x81 is unassigned', { current: web, next: 'abcde\u0081', repeat: 'abcde\u0081' }, 'client', {}, { newPassword: 'charset' }],
    ['client: a leading blank', { current: web, next: ' abcde', repeat: ' abcde' }, 'client', {}, { newPassword: 'whitespace' }],
    ['client: four characters', { current: web, next: 'abcd', repeat: 'abcd' }, 'client', {}, { newPassword: 'too_short' }],
    ['client: 16 characters', { current: web, next: 'y'.repeat(16), repeat: 'y'.repeat(16) }, 'client', {}, { newPassword: 'too_long' }],
    ['client: different repeat', { current: web, next: 'client1', repeat: 'client2' }, 'client', {}, { passwordRepeat: 'mismatch' }],
    ['client: web password missing', { current: '', next: 'client1', repeat: 'client1' }, 'client', {}, { currentPassword: 'required' }],
    ['client: first password without current', { next: 'client1', repeat: 'client1' }, 'client', { needCurrent: false }, { ok: true, body: { newPassword: 'client1' } }],
  ];
  eachRow(rows, ([why, input, kind, opt, want]) => {
    const got = checkPasswordChange(input, kind, opt);
    assert.deepEqual(got, want.ok ? want : { ok: false, errors: want }, why);
  });
});

test('diffAccount', () => {
  const orig = {
    nick: 'anna',
    profile: { city: 'Bonn', firstName: 'Anna', birthDate: null },
    privacy: { newsletter: true },
    games: { chessTypes: 'all', blockedNicks: ['bert'], timeoutWarnings: { first: 3, second: 1 } },
  };
  const copy = () => structuredClone(orig);
  const rows = [
    ['equal objects', copy(), null],
    ['only the city', { ...copy(), profile: { ...orig.profile, city: 'Köln' } }, { profile: { city: 'Köln' } }],
    ['a changed list in games', { ...copy(), games: { ...orig.games, blockedNicks: ['bert', 'carl'] } }, { games: { blockedNicks: ['bert', 'carl'] } }],
    ['a nested object in games', { ...copy(), games: { ...orig.games, timeoutWarnings: { first: -5, second: 1 } } }, { games: { timeoutWarnings: { first: -5, second: 1 } } }],
    ['absent and null are equal', { ...copy(), profile: { ...orig.profile, state: null } }, null],
    ['a new value for an absent key', { ...copy(), profile: { ...orig.profile, state: 'NW' } }, { profile: { state: 'NW' } }],
    ['a value cleared to null', { ...copy(), profile: { ...orig.profile, city: null } }, { profile: { city: null } }],
    ['keys outside the three sections are ignored', { ...copy(), nick: 'other' }, null],
    ['two sections', { ...copy(), privacy: { newsletter: false }, games: { ...orig.games, chessTypes: 'chess960' } }, { privacy: { newsletter: false }, games: { chessTypes: 'chess960' } }],
  ];
  eachRow(rows, ([why, cur, want]) => {
    assert.deepEqual(diffAccount(orig, cur), want, why);
  });
});

test('hasClientPassword: only an explicit false means none', () => {
  assert.equal(hasClientPassword({ clientPasswordSet: false }), false);
  assert.equal(hasClientPassword({ clientPasswordSet: true }), true);
  assert.equal(hasClientPassword({}), true);
});

test('fieldErrors', () => {
  const rows = [
    ['a code per field', { code: 'validation', details: { fields: { 'profile.city': 'too_long' } } }, { 'profile.city': { code: 'too_long' } }],
    ['a code with a nickname', { code: 'validation', details: { fields: { 'games.blockedNicks': 'unknown_nick:bert' } } }, { 'games.blockedNicks': { code: 'unknown_nick', arg: 'bert' } }],
    ['only the first colon separates', { code: 'validation', details: { fields: { x: 'bad:a:b' } } }, { x: { code: 'bad', arg: 'a:b' } }],
    ['another code', { code: 'conflict', details: { fields: { x: 'bad' } } }, null],
    ['no fields', { code: 'validation', details: {} }, null],
    ['fields not an object', { code: 'validation', details: { fields: 'bad' } }, null],
    ['no error', null, null],
  ];
  eachRow(rows, ([why, err, want]) => {
    assert.deepEqual(fieldErrors(err), want, why);
  });
});

test('emailConfirmParams', () => {
  const rows = [
    ['digits and a code', { user: '42', code: 'AbCd1234' }, { user: 42, code: 'AbCd1234' }],
    ['blanks around both', { user: ' 42 ', code: ' AbCd1234 ' }, { user: 42, code: 'AbCd1234' }],
    ['64 characters', { user: '1', code: 'a'.repeat(64) }, { user: 1, code: 'a'.repeat(64) }],
    ['a code of 7', { user: '1', code: 'abcdefg' }, null],
    ['a code of 65', { user: '1', code: 'a'.repeat(65) }, null],
    ['a code with a dash', { user: '1', code: 'abcd-1234' }, null],
    ['a user with a sign', { user: '-1', code: 'AbCd1234' }, null],
    ['a user beyond exact numbers', { user: '90071992547409931', code: 'AbCd1234' }, null],
    ['nothing', {}, null],
  ];
  eachRow(rows, ([why, q, want]) => {
    assert.deepEqual(emailConfirmParams(q), want, why);
  });
});

test('resetToken', () => {
  const hex = '0123456789abcdef'.repeat(4);
  const rows = [
    ['64 hexadecimal digits', hex, hex],
    ['capitals', hex.toUpperCase(), hex.toUpperCase()],
    ['blanks around it', ` ${hex}\n`, hex],
    ['63 digits', hex.slice(1), null],
    ['65 digits', hex + 'a', null],
    ['a non-hexadecimal letter', 'g' + hex.slice(1), null],
    ['missing', undefined, null],
  ];
  eachRow(rows, ([why, token, want]) => {
    assert.equal(resetToken({ token }), want, why);
  });
  assert.equal(resetToken(null), null);
});
