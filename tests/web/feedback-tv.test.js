// The rules of the feedback form and of the TV pairing: the check of the form, the limits from the API, the
// code's form, what a preview says and which text a failure gets.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { checkFeedback, LIMITS, mergeLimits } from '../../webapp/app/menu/feedback.js';
import { formatTyping, normalizeCode, previewInfo, tvErrorKey } from '../../webapp/app/menu/tv.js';
import { eachRow } from './fixtures/rows.mjs';

const GOOD = { title: 'Brett', text: 'Das Brett ist zu klein.', type: '1', topic: '7', priority: '', email: '' };

describe('checkFeedback', () => {
  test('each field: the code it gets, or none', () => {
    eachRow(
      [
        ['all good', {}, {}, null],
        ['type "" is required, not 0', { type: '' }, {}, { type: 'required' }],
        ['type "0" (question) is valid', { type: '0' }, {}, null],
        ['type 5 does not exist', { type: '5' }, {}, { type: 'required' }],
        ['type "1.0" is not a number of the list', { type: '1.0' }, {}, { type: 'required' }],
        ['topic 0 is not offered', { topic: '0' }, {}, { topic: 'required' }],
        ['topic empty', { topic: '' }, {}, { topic: 'required' }],
        ['title blank', { title: '   ' }, {}, { title: 'required' }],
        ['title too short after trimming', { title: '  ab  ' }, {}, { title: 'too_short' }],
        ['title of 41', { title: 'x'.repeat(41) }, {}, { title: 'too_long' }],
        ['title of 50 with the API limit 60', { title: 'x'.repeat(50) }, { limits: mergeLimits({ title: { max: 60 } }) }, null],
        ['text too short', { text: 'kurz' }, {}, { text: 'too_short' }],
        ['priority out of range', { priority: '11' }, {}, { priority: 'invalid' }],
        ['priority not a number', { priority: 'hoch' }, {}, { priority: 'invalid' }],
        ['an e-mail with a blank', { email: 'anna berg@example.org' }, {}, { email: 'invalid' }],
        ['an e-mail without a dot in its domain', { email: 'anna@localhost' }, {}, { email: 'invalid' }],
        ['an e-mail longer than 50', { email: 'a'.repeat(45) + '@ex.org' }, {}, { email: 'invalid' }],
        ['a guest without token fails on the captcha only', {}, { guest: true }, { turnstile: 'required' }],
        ['all empty: every required field at once', { title: '', text: '', type: '', topic: '' }, {}, { title: 'required', text: 'required', type: 'required', topic: 'required' }],
      ],
      ([, change, opts, errors]) => {
        const r = checkFeedback({ ...GOOD, ...change }, opts);
        assert.deepEqual(r.ok ? null : r.errors, errors);
      },
    );
  });

  test('the body: trimmed texts, numbers, priority "" as the minimum, e-mail and language when given, the token for a guest', () => {
    assert.deepEqual(checkFeedback({ ...GOOD, title: ' Brett ' }, { lang: 'de' }).body, {
      title: 'Brett',
      text: 'Das Brett ist zu klein.',
      type: 1,
      topic: 7,
      priority: 1,
      lang: 'de',
    });
    assert.deepEqual(
      checkFeedback({ ...GOOD, priority: '3', email: ' a@b.de ', turnstileToken: 'tok' }, { guest: true, limits: mergeLimits({ priority: { min: 2 } }) }).body,
      { title: 'Brett', text: 'Das Brett ist zu klein.', type: 1, topic: 7, priority: 3, email: 'a@b.de', turnstileToken: 'tok' },
    );
    assert.equal(checkFeedback({ ...GOOD, turnstileToken: 'tok' }).body.turnstileToken, undefined, 'a member sends no token');
    assert.equal(checkFeedback(GOOD, { limits: mergeLimits({ priority: { min: 2 } }) }).body.priority, 2);
  });
});

describe('mergeLimits', () => {
  test('only integer bounds of known fields replace the built-in ones; the result is a copy', () => {
    eachRow(
      [
        ['nothing', undefined, LIMITS],
        ['title max 60', { title: { max: 60 } }, { ...LIMITS, title: { min: 3, max: 60 } }],
        ['2.5 and "7" are ignored', { title: { min: 2.5, max: '7' } }, LIMITS],
        ['unknown field', { colour: { max: 3 } }, LIMITS],
        ['not an object', { text: 5 }, LIMITS],
      ],
      ([, given, want]) => assert.deepEqual(mergeLimits(given), want),
    );
    const copy = mergeLimits();
    copy.title.max = 1;
    assert.equal(LIMITS.title.max, 40);
  });
});

describe('TV codes', () => {
  test('normalizeCode', () => {
    eachRow(
      [
        ['bcdfghjk', 'BCDF-GHJK'],
        ['bcdf ghjk', 'BCDF-GHJK'],
        ['BCDF\u2013GHJK', 'BCDF-GHJK'],
        ['BCDF\u2014GHJK', 'BCDF-GHJK'],
        [' bc-df-gh-jk ', 'BCDF-GHJK'],
        ['BCDA-GHJK', null],
        ['BCD1-GHJK', null],
        ['BCDFGHJ', null],
        ['BCDFGHJKL', null],
        ['', null],
        [null, null],
      ],
      ([input, want]) => assert.equal(normalizeCode(input), want),
    );
  });

  test('formatTyping', () => {
    eachRow(
      [
        ['bcdfg', 'BCDF-G'],
        ['bcdf', 'BCDF'],
        ['bc-df gh1jkxx', 'BCDF-GHJK'],
        ['', ''],
      ],
      ([input, want]) => assert.equal(formatTyping(input), want),
    );
  });

  test('previewInfo', () => {
    assert.deepEqual(previewInfo({ userCode: 'bcdfghjk', device: ' TV ', nick: 'anna', requestedAt: '2026-01-02T10:00:00Z', otherNetwork: true }, 'LMNP-QRST'), {
      code: 'BCDF-GHJK',
      device: 'TV',
      nick: 'anna',
      requestedAt: new Date('2026-01-02T10:00:00Z'),
      expiresAt: null,
      otherNetwork: true,
    });
    eachRow(
      [
        ['"true" is not true', { otherNetwork: 'true' }, { otherNetwork: false }],
        ['1 is not true', { otherNetwork: 1 }, { otherNetwork: false }],
        ['a bad date', { requestedAt: 'gestern', expiresAt: {} }, { requestedAt: null, expiresAt: null }],
        ['an empty name', { device: '  ', nick: 7 }, { device: null, nick: null }],
        ['no user code: the one asked', { userCode: 'x' }, { code: 'LMNP-QRST' }],
      ],
      ([, answer, want]) => {
        const got = previewInfo(answer, 'LMNP-QRST');
        for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, k);
      },
    );
  });

  test('tvErrorKey for every code', () => {
    eachRow(
      [
        [{ status: 404, code: 'http_404', message: 'Route GET /api/tv/device not found' }, 'missing'],
        [{ status: 400, code: 'validation' }, 'tv.err.notFound'],
        [{ status: 404, code: 'code_not_found' }, 'tv.err.notFound'],
        [{ code: 'code_expired' }, 'tv.err.expired'],
        [{ code: 'code_used' }, 'tv.err.used'],
        [{ code: 'code_aborted' }, 'tv.err.aborted'],
        [{ code: 'too_many_codes' }, 'tv.err.tooMany'],
        [{ code: 'rate_limited' }, 'tv.err.tooMany'],
        [{ code: 'tv_disabled' }, 'tv.err.disabled'],
        [{ code: 'network' }, null],
        [{ code: 'toString' }, null],
        [{ status: 500, code: 'http_500' }, null],
      ],
      ([err, want]) => assert.equal(tvErrorKey(err), want),
    );
  });
});
