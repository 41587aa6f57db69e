import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  claimModeText,
  cycleText,
  duration,
  isRunning,
  playerTimeText,
  remindersText,
  sideText,
  vacations,
} from '../../webapp/app/clock.js';
import { setLang, t as pageT } from '../../webapp/app/i18n.js';
import { eachRow } from './fixtures/rows.mjs';

// Shows which text was asked for with which values: clock.days(n=1).
const t = (key, vars = {}) => {
  const entries = Object.entries(vars ?? {});
  return entries.length ? `${key}(${entries.map(([k, v]) => `${k}=${v}`).join(',')})` : key;
};

describe('clock texts', () => {
  test('duration', () => {
    const rows = [
      [90061, 'clock.days(n=1) clock.hours(n=1)', 'a day and an hour'],
      [86400, 'clock.days(n=1)', 'whole day, no hours'],
      [86400 * 3 + 7200 + 59, 'clock.days(n=3) clock.hours(n=2)', 'minutes beside days are dropped'],
      [3600, 'clock.hours(n=1)', 'an hour'],
      [3599.6, 'clock.hours(n=1)', 'rounded before it is split'],
      [3599, 'clock.minutes(n=59)', 'just under an hour'],
      [59, 'clock.minutes(n=0)', 'under a minute'],
      [0, 'clock.minutes(n=0)', 'a clock at zero'],
      [-5, 'clock.minutes(n=0)', 'negative'],
      ['abc', 'clock.minutes(n=0)', 'not a number'],
      [undefined, 'clock.minutes(n=0)', 'missing'],
      [NaN, 'clock.minutes(n=0)', 'NaN'],
    ];
    eachRow(rows, ([seconds, expected, why]) => {
      assert.equal(duration(seconds, t), expected, why);
    });
  });

  test('cycleText', () => {
    const base = 'clock.cycle(moves=clock.moves(n=10),days=clock.daysIn(n=30))';
    const rows = [
      [{ cycle: { moves: 10, days: 30, saving: 'unlimited' } }, `${base}, clock.saveUnlimited`],
      [{ cycle: { moves: 10, days: 30, saving: 'none' } }, `${base}, clock.saveNone`],
      [{ cycle: { moves: 10, days: 30, saving: 5 } }, `${base}, clock.saveMax(days=clock.days(n=5))`],
      [{ cycle: { moves: 10, days: 30, saving: 0 } }, `${base}, clock.saveMax(days=clock.days(n=0))`],
      [{ cycle: { moves: 10, days: 30, saving: 'x' } }, base],
      [{ cycle: { moves: 10, days: 30 } }, base],
      [{ moves: 10, days: 30, saving: 'none' }, `${base}, clock.saveNone`], // the time log's bare cycle
      [{ rapid: true }, null],
      [null, null],
      [undefined, null],
    ];
    eachRow(rows, ([tc, expected]) => {
      assert.equal(cycleText(tc, t), expected, JSON.stringify(tc));
    });
  });

  test('sideText: levels at the edges', () => {
    const rows = [
      [{ daysLeft: 3, movesLeftInCycle: 4 }, 'ok', 'clock.left(days=clock.days(n=3),moves=clock.moves(n=4))'],
      [{ daysLeft: 2, movesLeftInCycle: 4 }, 'low', 'clock.left(days=clock.days(n=2),moves=clock.moves(n=4))'],
      [{ daysLeft: 0, movesLeftInCycle: 1 }, 'low', 'clock.left(days=clock.days(n=0),moves=clock.moves(n=1))'],
      [{ daysLeft: -1, movesLeftInCycle: 4 }, 'over', 'clock.over(days=clock.days(n=1),moves=clock.moves(n=4))'],
      [{ daysLeft: -12, movesLeftInCycle: 2 }, 'over', 'clock.over(days=clock.days(n=12),moves=clock.moves(n=2))'],
    ];
    eachRow(rows, ([side, level, text]) => {
      assert.deepEqual(sideText(side, t), { text, level }, JSON.stringify(side));
    });
    eachRow([null, {}, { daysLeft: '3' }, { daysLeft: null }, { daysLeft: NaN }], (side) => {
      assert.equal(sideText(side, t), null, `no numeric daysLeft: ${JSON.stringify(side)}`);
    });
  });

  test('vacations: general before tournament, only those set', () => {
    const rows = [
      [{ vacation: { tournament: '2026-12-30', general: '2026-12-24' } }, [
        { kind: 'general', until: '2026-12-24' },
        { kind: 'tournament', until: '2026-12-30' },
      ]],
      [{ vacation: { general: null, tournament: '2026-12-30' } }, [{ kind: 'tournament', until: '2026-12-30' }]],
      [{ vacation: {} }, []],
      [{}, []],
      [null, []],
    ];
    eachRow(rows, ([side, expected]) => {
      assert.deepEqual(vacations(side), expected, JSON.stringify(side));
    });
  });

  test('claimModeText', () => {
    const rows = [
      [{ claimMode: 'auto', autoClaimAfterDays: 3 }, 'clock.claimAuto(days=clock.daysIn(n=3))'],
      [{ claimMode: 'auto', autoClaimAfterDays: -3 }, 'clock.claimAuto(days=clock.daysIn(n=3))'],
      [{ claimMode: 'auto' }, 'clock.claimManual'],
      [{ claimMode: 'manual', autoClaimAfterDays: 3 }, 'clock.claimManual'],
      [{}, null],
      [null, null],
    ];
    eachRow(rows, ([tc, expected]) => {
      assert.equal(claimModeText(tc, t), expected, JSON.stringify(tc));
    });
  });

  test('remindersText', () => {
    const rows = [
      [{ reminders: { warn: 14 } }, 'clock.warn(days=clock.daysIn(n=14)) clock.withoutMove'],
      [
        { reminders: { remind: 7, warn: 14, gameOver: 21, status: 'ok' } },
        'clock.remind(days=clock.daysIn(n=7)), clock.warn(days=clock.daysIn(n=14)), clock.gameOver(days=clock.daysIn(n=21)) clock.withoutMove',
      ],
      [{ reminders: { status: 'warn' } }, 'clock.remindOff'],
      [{}, 'clock.remindOff'],
      [null, null],
    ];
    eachRow(rows, ([tc, expected]) => {
      assert.equal(remindersText(tc, t), expected, JSON.stringify(tc));
    });
  });

  test('playerTimeText', () => {
    const running = { result: '*', finished: false };
    const clock = { white: { daysLeft: -1, movesLeftInCycle: 3 }, black: { daysLeft: 5, movesLeftInCycle: 3 } };
    const rows = [
      [
        'used days rounded, side text while running, play time',
        { ...running, timeControl: { used: { white: 12.345 } }, clock, playTime: { white: { usedSeconds: 90061, leftSeconds: 59 } } },
        'white',
        'clock.usedDays(days=clock.days(n=12.3)) · clock.over(days=clock.days(n=1),moves=clock.moves(n=3)) · clock.playTime: clock.used(used=clock.days(n=1) clock.hours(n=1),left=clock.minutes(n=0))',
      ],
      ['no side text once finished', { result: '1-0', finished: true, timeControl: { used: { black: 0 } }, clock }, 'black', 'clock.usedDays(days=clock.days(n=0))'],
      ['a result other than * ends the game', { result: '0-1', timeControl: {}, clock }, 'black', null],
      ['negative used days are left out', { ...running, timeControl: { used: { white: -1 } } }, 'white', null],
      ['only the side text', { ...running, timeControl: {}, clock }, 'black', 'clock.left(days=clock.days(n=5),moves=clock.moves(n=3))'],
      ['nothing at all', {}, 'white', null],
    ];
    eachRow(rows, ([why, game, colour, expected]) => {
      assert.equal(playerTimeText(game, colour, t), expected, why);
    });
  });

  test('isRunning', () => {
    assert.equal(isRunning({ result: '*' }), true);
    assert.equal(isRunning({ result: '*', finished: true }), false);
    assert.equal(isRunning({ result: '1/2' }), false);
    assert.equal(isRunning({}), false);
    assert.equal(isRunning(null), false);
  });

  test('the catalogue words: plural forms in German and Russian', () => {
    try {
      setLang('de');
      assert.equal(cycleText({ cycle: { moves: 10, days: 30, saving: 1 } }, pageT), '10 Züge in 30 Tagen, höchstens 1 Tag ansparbar');
      assert.equal(duration(90061, pageT), '1 Tag 1 Std.');
      setLang('ru');
      assert.equal(sideText({ daysLeft: -5, movesLeftInCycle: 2 }, pageT).text, 'время превышено на 5 дней, до контроля 2 хода');
      assert.equal(sideText({ daysLeft: 21, movesLeftInCycle: 1 }, pageT).text, 'осталось 21 день на 1 ход');
      assert.equal(sideText({ daysLeft: 1.5, movesLeftInCycle: 11 }, pageT).text, 'осталось 1.5 дня на 11 ходов');
      setLang('en');
      assert.equal(remindersText({ reminders: { remind: 1, gameOver: 30 } }, pageT), 'reminder after 1 day, game lost after 30 days without a move');
    } finally {
      setLang('de');
    }
  });
});
