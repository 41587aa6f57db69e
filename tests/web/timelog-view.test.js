// The time-log view in a jsdom document over a scripted service.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { eachRow } from './fixtures/rows.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();
const { default: timeLog, timeLogMarkup } = await import('../../webapp/app/game/timelog-page.js');
const { render } = await import('../../webapp/app/ui/dom.js');

const LOG_PATH = '/api/games/4711/time-log';

// The view of game `id` over a service whose time log answers `reply` ({status, body}).
function open(id, reply = () => ({ body: {} })) {
  return viewContext({ win, user: { id: 101, nickname: 'anna' }, params: { id }, path: `/partien/${id}/bedenkzeit`, routes: { [LOG_PATH]: reply } });
}

const refused = (status, code) => () => ({ status, body: { success: false, code, message: 'x' } });

describe('time-log view', () => {
  test('refusals show their text and the way back, no error box; other failures the error box', async () => {
    const rows = [
      [refused(401, 'unauthorized'), 'Bitte melden Sie sich an', true],
      [refused(403, 'time_log_forbidden'), 'nicht einsehen', false],
      [refused(409, 'time_log_rapid'), 'Schnellpartien', false],
      [refused(404, 'game_not_found'), 'gibt es nicht', false],
    ];
    await eachRow(rows, async ([reply, text, login]) => {
      const { ctx } = open('4711', reply);
      await timeLog(ctx);
      assert.match(ctx.el.textContent, new RegExp(text), text);
      assert.equal(ctx.el.querySelector('.error-state'), null, `${text}: no error box`);
      assert.ok(ctx.el.querySelector('a[href="/partien/4711"]'), `${text}: link back to the game`);
      assert.equal(!!ctx.el.querySelector('[data-login]'), login, `${text}: sign-in button`);
    });
    const { ctx } = open('4711', refused(500, 'http_500'));
    await timeLog(ctx);
    assert.ok(ctx.el.querySelector('.error-state [data-retry]'), 'a server error shows the error box');
  });

  test('an id that is no game number makes no request', async () => {
    const { ctx, net } = open('..%2F..%2Fx');
    await timeLog(ctx);
    assert.deepEqual(net.calls, []);
    assert.match(ctx.el.textContent, /gibt es nicht/);
  });

  test('optional columns only with data; mismatch marked and explained', () => {
    const move = (n, color, extra = {}) => ({ type: 'move', moveNumber: n, color, san: 'Sf3', playedAt: '2026-01-05T10:00:00Z', days: 1, computedDays: 1, ...extra });
    const bare = { rows: [move(1, 'white'), move(1, 'black')] };
    const el = win.document.createElement('div');
    render(el, timeLogMarkup('7', bare));
    assert.equal(el.querySelectorAll('thead th').length, 3, 'move, date, days');
    assert.equal(el.querySelector('[data-mismatch-note]'), null);

    const full = {
      playTime: {},
      rows: [move(1, 'white', { freeDays: { own: 2, opponent: 0 }, restDays: -1, playTimeSeconds: 90061 }), move(1, 'black', { mismatch: true, days: 1, computedDays: 2.5, flags: ['R', 'X'] }), { type: 'cycle', white: { cycle: 2, sumDays: 3 } }],
      claims: [{ halfmove: 4, at: '2026-01-05T10:00:00Z', restDays: -1, restMoves: 3, claimant: { nick: 'anna' }, status: 'new' }],
    };
    render(el, timeLogMarkup('7', full));
    assert.equal(el.querySelectorAll('thead th').length, 6);
    assert.ok(el.querySelector('td.tlog-mismatch'), 'mismatched days marked');
    assert.match(el.querySelector('td.tlog-mismatch').textContent, /1 Tag.*2\.5 Tage/);
    assert.ok(el.querySelector('[data-mismatch-note]'));
    assert.ok(el.querySelector('td.tlog-over'), 'negative rest days marked');
    assert.equal(el.querySelector('.tlog-cycle td').getAttribute('colspan'), '6');
    assert.match(el.querySelector('.tlog-legend').textContent, /^R = /, 'only known flags in the legend');
    assert.match(el.textContent, /Zug 2,.*anna/);
  });
});
