// The analysis board's view in jsdom over a scripted service: the tree it stores (with the view clock's time),
// and a tree another window stored for the same game taking over, while other keys and a left page change nothing.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installBoardWindow } from './fixtures/board-env.mjs';
import { TEN, gameRecord, m } from './fixtures/game-record.mjs';
import { eachRow } from './fixtures/rows.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installBoardWindow();
const analysis = (await import('../../webapp/app/game/analysis-page.js')).default;
const A = await import('../../webapp/app/game/analysis-tree.js');
const { serialize } = await import('../../webapp/app/game/analysis-storage.js');

const ANNA = { id: 101, nickname: 'anna' };
const KEY = 'testbrett.101.4711';
const NOW = Date.UTC(2026, 2, 1, 12);

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

// The board of game 4711 after four plies, opened by anna.
async function open() {
  win.document.body.replaceChildren();
  const v = viewContext({
    win,
    user: ANNA,
    now: NOW,
    path: '/partien/4711/analyse',
    params: { id: '4711' },
    routes: { '/api/games/4711': () => ({ body: { success: true, game: gameRecord(TEN.slice(0, 4)) } }) },
  });
  await analysis(v.ctx);
  await settle();
  return v;
}

const lines = (el) => [...el.querySelectorAll('.ana-line')].map((p) => p.textContent.replace(/\s+/g, ' ').trim());

// The tree another window stored: 1.d4, beside which the game's 1.e4 becomes the main line.
function theirs() {
  const tree = A.createTree(gameRecord().startFen);
  A.addMove(tree, 0, m('d2', 'd4'));
  return serialize(tree);
}

// What another window leaves in page storage: the event of the storage area.
function storedElsewhere(key, value) {
  win.dispatchEvent(new win.StorageEvent('storage', { key, newValue: value === null ? null : JSON.stringify(value) }));
}

describe('analysis board view', () => {
  test('a variation is stored under the member and game, with the time of the view clock', async () => {
    const { ctx, storage, leave } = await open();
    assert.equal(lines(ctx.el).length, 1, 'the game as the main line');
    ctx.el.querySelector('[data-nav="back"]').click();
    const form = ctx.el.querySelector('[data-form="type"]');
    form.elements.move.value = 'Nf6';
    form.dispatchEvent(new win.Event('submit', { cancelable: true, bubbles: true }));
    assert.equal(lines(ctx.el).length, 2, 'the variation is drawn');
    const stored = JSON.parse(JSON.parse(storage.local.getItem(`vk.${KEY}`)));
    assert.equal(stored.savedAt, NOW);
    leave();
  });

  test('a tree another window stored: the same game takes it over, anything else changes nothing', async () => {
    const rows = [
      ['another game', 'vk.testbrett.101.4712', theirs(), false],
      ['not a preference', KEY, theirs(), false],
      ['no JSON', `vk.${KEY}`, undefined, false],
      ['the same game: its side line comes along', `vk.${KEY}`, theirs(), true],
    ];
    await eachRow(rows, async ([why, key, value, want]) => {
      const { ctx, leave } = await open();
      if (value === undefined) win.dispatchEvent(new win.StorageEvent('storage', { key, newValue: '{' }));
      else storedElsewhere(key, value);
      assert.equal(/\bd4\b/.test(lines(ctx.el).join(' ')), want, why);
      leave();
    });
  });

  test('after the page is left, the same game stored elsewhere changes nothing', async () => {
    const { ctx, scope, leave } = await open();
    leave();
    scope.close?.();
    storedElsewhere(`vk.${KEY}`, theirs());
    assert.doesNotMatch(lines(ctx.el).join(' '), /\bd4\b/);
  });
});
