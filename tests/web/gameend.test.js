import assert from 'node:assert/strict';
import { test } from 'node:test';
import { END_REASONS, endReasonText } from '../../webapp/app/game/end-reason.js';
import { eachRow } from './fixtures/rows.mjs';

const t = (key, vars = {}) => (vars.nick === undefined ? key : `${key}(${vars.nick})`);
const white = { nick: 'anna', realName: 'Anna Ast' };
const black = { nick: 'bert' };

test('endReasonText', () => {
  const rows = [
    ['time, black lost', { endReason: 'time', loser: 'black', white, black }, 'end.timeBy(bert)'],
    ['resign, white lost', { endReason: 'resign', loser: 'white', white, black }, 'end.resignBy(anna)'],
    ['time without a loser', { endReason: 'time', white, black }, 'end.time'],
    ['loser not a colour', { endReason: 'resign', loser: 'anna', white, black }, 'end.resign'],
    ['loser without a nick', { endReason: 'time', loser: 'black', white, black: { nick: '' } }, 'end.time'],
    ['loser unknown player', { endReason: 'time', loser: 'white' }, 'end.time'],
    ['a loser on mate is not named', { endReason: 'mate', loser: 'black', white, black }, 'end.mate'],
    ['draw', { endReason: 'drawAgreed' }, 'end.drawAgreed'],
    ['unknown reason', { endReason: 'meteor' }, null],
    ['no reason', {}, null],
    ['no game', null, null],
  ];
  eachRow(rows, ([why, game, expected]) => {
    assert.equal(endReasonText(game, t), expected, why);
  });
  eachRow(END_REASONS, (reason) => {
    assert.equal(endReasonText({ endReason: reason }, t), `end.${reason}`);
  });
});

test('endReasonText passes nick and real name to the name function', () => {
  const withName = (nick, name) => (name ? `${nick} (${name})` : nick);
  assert.equal(endReasonText({ endReason: 'resign', loser: 'white', white, black }, t, withName), 'end.resignBy(anna (Anna Ast))');
});

test('every key formed at run time from a reason, status, vacation kind or flag is in all six catalogues', async () => {
  const { keysOf } = await import('../../webapp/app/i18n.js');
  const { FLAGS } = await import('../../webapp/app/game/timelog.js');
  const wanted = [
    ...END_REASONS.map((r) => `end.${r}`),
    'end.resignBy',
    'end.timeBy',
    ...['erinner', 'warn', 'gameover'].map((s) => `clock.status.${s}`),
    ...['general', 'tournament'].map((k) => `clock.vac.${k}`),
    ...FLAGS.map((f) => `tlog.flag.${f}`),
  ];
  eachRow(['de', 'en', 'fr', 'es', 'it', 'ru'], (lang) => {
    const keys = new Set(keysOf(lang));
    assert.deepEqual(wanted.filter((k) => !keys.has(k)), [], lang);
  });
});
