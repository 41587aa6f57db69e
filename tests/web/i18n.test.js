import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { LANG_NAMES, createTranslator, detectLang, hasText, keysOf, setLang, t } from '../../webapp/app/i18n.js';
import { eachRow } from './fixtures/rows.mjs';

describe('t', () => {
  const texts = createTranslator({
    de: { only: 'nur deutsch', both: 'de', 'x.n_one': '{n} Partie', 'x.n_other': '{n} Partien', empty: '' },
    en: { both: 'en', 'x.n_one': '{n} game', 'x.n_other': '{n} games', 'enonly_other': 'en other', hello: 'Hi {nick}, {nick}! {missing} {n}' },
    fr: { 'x.n_one': '{n} partie', 'x.n_other': '{n} parties' },
    ru: { 'x.n_one': '{n} партия', 'x.n_few': '{n} партии', 'x.n_many': '{n} партий', 'x.n_other': '{n} партии*' },
  });

  test('fallbacks: current, English, German, then the key', () => {
    texts.setLang('fr');
    assert.equal(texts.t('only'), 'nur deutsch');
    assert.equal(texts.t('both'), 'en');
    assert.equal(texts.t('no.such.key'), 'no.such.key');
    assert.equal(texts.t('empty'), '', 'an empty text counts as present');
    assert.equal(texts.hasText('only'), true);
    assert.equal(texts.hasText('nope'), false);
    assert.equal(texts.setLang('xx'), 'en', 'unknown language becomes English');
  });

  test('plural categories', () => {
    const rows = [
      ['en', 1, '1 game'],
      ['en', 0, '0 games'],
      ['en', 2, '2 games'],
      ['en', 1.5, '1.5 games'],
      ['fr', 0, '0 partie'],
      ['ru', 1, '1 партия'],
      ['ru', 3, '3 партии'],
      ['ru', 5, '5 партий'],
      ['ru', 11, '11 партий'],
      ['ru', 21, '21 партия'],
      ['ru', 22, '22 партии'],
      ['ru', 1.5, '1.5 партии*'],
      ['de', 1, '1 Partie'],
    ];
    eachRow(rows, ([lang, n, expected]) => {
      texts.setLang(lang);
      assert.equal(texts.t('x.n', { n }), expected, `${lang} ${n}`);
    });
    texts.setLang('en');
    assert.equal(texts.t('x.n', { n: '1' }), 'x.n', 'a string n chooses no plural form');
    assert.equal(texts.t('enonly', { n: 1 }), 'en other', 'falls back to _other');
  });

  test('placeholders', () => {
    texts.setLang('en');
    assert.equal(texts.t('hello', { nick: 'Anna', n: 0 }), 'Hi Anna, Anna! {missing} 0');
    assert.equal(texts.t('hello', { nick: undefined }), 'Hi {nick}, {nick}! {missing} {n}');
    assert.equal(texts.t('hello', null), 'Hi {nick}, {nick}! {missing} {n}');
    assert.equal(texts.t('hello', { nick: '{n}', n: 5 }), 'Hi {n}, {n}! {missing} 5', 'values are not read again');
  });

  test('the page texts', () => {
    assert.equal(setLang('ru'), 'ru');
    assert.equal(t('tab.home'), 'Главная');
    assert.equal(setLang('de'), 'de');
    assert.equal(t('error.server', { status: 502 }), 'Fehler auf dem Server (502). Bitte versuchen Sie es später noch einmal.');
    assert.ok(hasText('common.opensBrowser'));
    assert.deepEqual(keysOf('de'), keysOf('en'));
    assert.deepEqual(Object.keys(LANG_NAMES), ['de', 'en', 'fr', 'es', 'it', 'ru']);
  });

  test('detectLang', () => {
    const rows = [
      [['fr-CH', 'de'], 'fr'],
      [['pt-BR', 'RU'], 'ru'],
      [['zh'], 'en'],
      [[], 'en'],
      [undefined, 'en'],
      [[null, 'it-IT'], 'it'],
    ];
    eachRow(rows, ([langs, expected]) => {
      assert.equal(detectLang(langs), expected, JSON.stringify(langs));
    });
  });
});

const PROBE = fileURLToPath(new URL('./fixtures/dates-probe.mjs', import.meta.url));

describe('dates in three time zones', () => {
  for (const tz of ['UTC', 'America/Los_Angeles', 'Pacific/Kiritimati']) {
    test(tz, () => {
      const out = JSON.parse(execFileSync(process.execPath, [PROBE], { env: { ...process.env, TZ: tz }, encoding: 'utf8' }));
      assert.equal(out.tz, tz, 'the probe runs in the zone asked for');
      assert.deepEqual(out.instants, {
        // Berlin wall-clock time, with the offset in force at the reading taken as UTC
        '2026-03-29 02:30:00': '2026-03-29T00:30:00.000Z',
        '2026-10-25 02:30:00': '2026-10-25T01:30:00.000Z',
        // the hour before each change: times that exist only with the old offset keep it
        '2026-03-29 01:59:00': '2026-03-29T00:59:00.000Z',
        '2026-10-25 01:30:00': '2026-10-24T23:30:00.000Z',
        '2026-01-10 00:15': '2026-01-09T23:15:00.000Z',
        '2026-07-01T12:00': '2026-07-01T10:00:00.000Z',
        '2026-07-01 12:00:59.123 extra': '2026-07-01T10:00:59.000Z',
        // instants
        '2026-05-01T10:00:00Z': '2026-05-01T10:00:00.000Z',
        '2026-05-01T10:00:00z': '2026-05-01T10:00:00.000Z',
        '2026-05-01T10:00:00+0200': '2026-05-01T08:00:00.000Z',
        '2026-05-01T10:00:00-05:30': '2026-05-01T15:30:00.000Z',
        '': null,
        null: null,
        gestern: 'invalid',
      });
      assert.deepEqual(out.calendarDay, [2026, 11, 20, 0, 0], 'a calendar day is local midnight of that day');
      assert.match(out.formatted.de.day, /^20\.11\.2026$/);
      assert.match(out.formatted.en.day, /^Nov 20, 2026$/);
      assert.equal(out.formatted.it.day, '20/11/2026');
      eachRow(Object.entries(out.formatted), ([lang, f]) => {
        assert.equal(f.zulu, f.expectedZulu, `${lang}: an instant shows in the device's zone`);
        assert.equal(f.invalid, '', `${lang}: unreadable date`);
        assert.doesNotMatch(f.midnight, /\b24:/, `${lang}: midnight is never 24`);
      });
      if (tz === 'UTC') {
        assert.match(out.formatted.it.midnight, /^10\/01\/2026,? 00:05$/);
        assert.match(out.formatted.de.midnight, /00:05/);
      }
      assert.match(out.d8expected, /^May [23], 2026$/);
      assert.deepEqual(out.rel, {
        s59: 'now',
        m45: '45 min. ago',
        h3: '3 hr. ago',
        d1: 'yesterday',
        d8: out.d8expected,
        future: 'in 2 hr.',
        bad: '',
      });
    });
  }
});
