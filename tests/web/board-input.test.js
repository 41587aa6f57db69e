import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { DRAG_PX, IDLE, moveCursor, step } from '../../webapp/app/game/board-input.js';
import { START_FEN, position } from '../../webapp/app/chess.js';
import { eachRow } from './fixtures/rows.mjs';

// Small positions, each showing one thing.
const POS = {
  start: position(START_FEN),
  // White pawn on e7 with e8 free and a black rook on d8 to take.
  promotion: position('3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1'),
  blackPromotion: position('4k3/8/8/8/8/8/3p4/K7 b - - 0 1'),
  castling: position('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1'),
  // Chess960: king f1 between rooks b1 and g1; no generator, the API decides.
  c960: position('6k1/8/8/8/8/8/8/1R3KR1 w GB - 0 1', 'c960'),
};

// Event shorthands.
const down = (sq) => ({ type: 'down', sq });
const drag = (sq) => ({ type: 'drag', sq });
const up = (sq) => ({ type: 'up', sq });
const key = (sq) => ({ type: 'key', sq });
const cancel = { type: 'cancel' };
const promote = (piece) => ({ type: 'promote', piece });
const promoteCancel = { type: 'promoteCancel' };
const tapOn = (sq) => [down(sq), up(sq)];
const dragTo = (from, ...path) => [down(from), ...path.map(drag), up(path.at(-1))];

const mv = (from, to, promo = null) => ({ type: 'move', move: { from, to, promo, castle960: false } });
const promo = (from, to) => ({ type: 'promote', from, to });

// Expected states: only the fields that differ from idle.
const st = (fields = {}) => ({ selected: null, press: null, dragging: false, over: null, pending: null, ...fields });
const view = (s) => ({ selected: s.selected, press: s.press, dragging: s.dragging, over: s.over ?? null, pending: s.pending });

function deepFreeze(v) {
  if (v && typeof v === 'object' && !Object.isFrozen(v)) {
    Object.freeze(v);
    for (const x of Object.values(v)) deepFreeze(x);
  }
  return v;
}

// Runs events through the machine. Every state handed in is frozen, so a step that changes one in place throws.
function run(pos, events, start = IDLE, enabled = true) {
  let state = deepFreeze(structuredClone(start));
  const effects = [];
  eachRow(events, (ev) => {
    const out = step(state, ev, pos, enabled);
    assert.ok(Array.isArray(out.effects) && out.effects.length <= 1, `at most one effect for ${JSON.stringify(ev)}`);
    effects.push(...out.effects);
    state = deepFreeze(out.state);
  });
  return { state, effects };
}

function check(rows) {
  eachRow(rows, ({ name, pos = POS.start, from = IDLE, events, state, effects = [], enabled = true }) => {
    const got = run(pos, events, from, enabled);
    assert.deepEqual(got.effects, effects, `${name}: effects`);
    assert.deepEqual(view(got.state), state, `${name}: state`);
  });
}

describe('board input: idle state and threshold', () => {
  test('IDLE is frozen, empty, and has no over field', () => {
    assert.ok(Object.isFrozen(IDLE));
    assert.deepEqual(IDLE, { selected: null, press: null, dragging: false, pending: null });
    assert.equal('over' in IDLE, false);
    assert.equal(DRAG_PX, 6);
  });
});

describe('board input: taps', () => {
  test('select, deselect, reselect and move by tapping', () => {
    check([
      { name: 'tap own pawn selects it', events: tapOn('e2'), state: st({ selected: 'e2' }) },
      { name: 'second tap on the same square deselects', events: [...tapOn('e2'), ...tapOn('e2')], state: st() },
      { name: 'tap a target plays the move', events: [...tapOn('e2'), ...tapOn('e4')], state: st(), effects: [mv('e2', 'e4')] },
      { name: 'tap another own piece selects it instead', events: [...tapOn('e2'), ...tapOn('g1')], state: st({ selected: 'g1' }) },
      { name: 'tap an empty non-target deselects', events: [...tapOn('e2'), ...tapOn('g1'), ...tapOn('h5')], state: st() },
      { name: 'tap an opponent piece that is no target deselects', events: [...tapOn('e2'), ...tapOn('e7')], state: st() },
      { name: 'tap an opponent piece with nothing selected stays idle', events: tapOn('e7'), state: st() },
      { name: 'tap an empty square with nothing selected stays idle', events: tapOn('e4'), state: st() },
      { name: 'press only, not yet released', events: [...tapOn('e2'), down('e4')], state: st({ selected: 'e2', press: 'e4' }) },
      {
        name: 'down and up on different squares without a drag does nothing, press cleared',
        events: [down('e2'), up('e4')],
        state: st(),
      },
      {
        name: 'the same with a piece already selected keeps the selection',
        from: { ...IDLE, selected: 'e2' },
        events: [down('g1'), up('f3')],
        state: st({ selected: 'e2' }),
      },
      {
        name: 'a selection carried over from an earlier board completes with one tap',
        from: { ...IDLE, selected: 'g1' },
        events: tapOn('f3'),
        state: st(),
        effects: [mv('g1', 'f3')],
      },
      { name: 'press and release outside the board keep the selection', events: [...tapOn('e2'), down(null), up(null)], state: st({ selected: 'e2' }) },
      { name: 'up without a down does nothing', events: [up('e2')], state: st() },
    ]);
  });
});

describe('board input: drags', () => {
  test('drag and drop, snap-back and dragging off the board', () => {
    check([
      {
        name: 'mid-drag the piece is selected and over follows the pointer',
        events: [down('e2'), drag('e3'), drag('e4')],
        state: st({ selected: 'e2', press: 'e2', dragging: true, over: 'e4' }),
      },
      { name: 'drop on a target plays the move', events: dragTo('e2', 'e3', 'e4'), state: st(), effects: [mv('e2', 'e4')] },
      { name: 'drop on a non-target snaps back, still selected', events: dragTo('e2', 'e5'), state: st({ selected: 'e2' }) },
      {
        name: 'after a snap-back a tap on a target completes the move',
        events: [...dragTo('e2', 'e5'), ...tapOn('e4')],
        state: st(),
        effects: [mv('e2', 'e4')],
      },
      { name: 'drop back on the origin keeps it selected (no deselect)', events: dragTo('e2', 'e3', 'e2'), state: st({ selected: 'e2' }) },
      { name: 'drop on an own piece snaps back to the origin', events: dragTo('e2', 'd2'), state: st({ selected: 'e2' }) },
      {
        name: 'off the board while dragging: over is null',
        events: [down('e2'), drag('e3'), drag(null)],
        state: st({ selected: 'e2', press: 'e2', dragging: true, over: null }),
      },
      { name: 'released off the board snaps back, selection kept', events: dragTo('e2', 'e3', null), state: st({ selected: 'e2' }) },
      {
        name: 'off the board and back onto a target still plays',
        events: dragTo('e2', null, 'e4'),
        state: st(),
        effects: [mv('e2', 'e4')],
      },
      { name: 'nothing is dragged from an empty square', events: dragTo('e4', 'e5'), state: st() },
      { name: 'nothing is dragged from an opponent piece', events: dragTo('e7', 'e5'), state: st() },
      {
        name: 'dragging another own piece replaces the selection',
        from: { ...IDLE, selected: 'e2' },
        events: dragTo('g1', 'f3'),
        state: st(),
        effects: [mv('g1', 'f3')],
      },
      {
        name: 'a failed drag from a target that returns to it counts as a tap there',
        from: { ...IDLE, selected: 'e2' },
        events: [down('e4'), drag('e5'), up('e4')],
        state: st(),
        effects: [mv('e2', 'e4')],
      },
      { name: 'drag without a press is ignored', events: [drag('e4')], state: st() },
      { name: 'drag after a press outside the board is ignored', events: [down(null), drag('e2'), up('e2')], state: st() },
    ]);
  });

  test('cancel stops a drag and keeps the selection; the later release does not drop', () => {
    check([
      {
        name: 'cancel mid-drag',
        events: [down('e2'), drag('e4'), cancel],
        state: st({ selected: 'e2' }),
      },
      {
        name: 'release after cancel plays nothing',
        events: [down('e2'), drag('e4'), cancel, up('e4')],
        state: st({ selected: 'e2' }),
      },
      { name: 'cancel after a press clears it, so the release is no tap', events: [down('e2'), cancel, up('e2')], state: st() },
      { name: 'cancel with a piece selected keeps it', events: [...tapOn('e2'), cancel], state: st({ selected: 'e2' }) },
      { name: 'cancel when idle stays idle', events: [cancel], state: st() },
    ]);
  });
});

describe('board input: promotion', () => {
  const pos = POS.promotion;
  const waiting = st({ pending: { from: 'e7', to: 'e8' } });

  test('a move to the back rank waits for the chooser, then plays with the chosen piece', () => {
    check([
      { name: 'tap-tap opens the chooser', pos, events: [...tapOn('e7'), ...tapOn('e8')], state: waiting, effects: [promo('e7', 'e8')] },
      {
        name: 'drag onto a capture opens the chooser',
        pos,
        events: dragTo('e7', 'e8', 'd8'),
        state: st({ pending: { from: 'e7', to: 'd8' } }),
        effects: [promo('e7', 'd8')],
      },
      {
        name: 'the chosen knight is played and the board is idle again',
        pos,
        from: waiting,
        events: [promote('n')],
        state: st(),
        effects: [mv('e7', 'e8', 'n')],
      },
      ...['q', 'r', 'b'].map((p) => ({ name: `choice ${p}`, pos, from: waiting, events: [promote(p)], state: st(), effects: [mv('e7', 'e8', p)] })),
      {
        name: 'black pawn to rank 1',
        pos: POS.blackPromotion,
        events: [...tapOn('d2'), ...tapOn('d1'), promote('q')],
        state: st(),
        effects: [promo('d2', 'd1'), mv('d2', 'd1', 'q')],
      },
    ]);
  });

  test('while the chooser is open the board rests; only a choice or a cancel counts', () => {
    check([
      { name: 'a king is no promotion choice', pos, from: waiting, events: [promote('k')], state: waiting },
      { name: 'nor a pawn, an upper-case letter or nothing', pos, from: waiting, events: [promote('p'), promote('Q'), promote(undefined)], state: waiting },
      { name: 'down, drag and up are ignored', pos, from: waiting, events: [down('e7'), drag('e8'), up('e8'), ...dragTo('a2', 'a3')], state: waiting },
      { name: 'keys are ignored', pos, from: waiting, events: [key('e7'), key('a2')], state: waiting },
      { name: 'cancel returns to idle without a move', pos, from: waiting, events: [cancel, promote('q')], state: st() },
      { name: 'promoteCancel returns to idle without a move', pos, from: waiting, events: [promoteCancel, promote('q')], state: st() },
      { name: 'a choice with no chooser open does nothing', pos, events: [promote('q')], state: st() },
      { name: 'promoteCancel from a selection goes idle', pos, events: [...tapOn('e7'), promoteCancel], state: st() },
    ]);
  });
});

describe('board input: castling', () => {
  const king960 = (to, rookSquare) => ({ type: 'move', move: { from: 'f1', to, promo: null, castle960: true, rookSquare } });

  test('Chess960: the king dropped or tapped onto its own rook castles', () => {
    const pos = POS.c960;
    check([
      { name: 'tap king, tap king-side rook', pos, events: [...tapOn('f1'), ...tapOn('g1')], state: st(), effects: [king960('g1', 'g1')] },
      { name: 'drag king onto queen-side rook', pos, events: dragTo('f1', 'e1', 'b1'), state: st(), effects: [king960('c1', 'b1')] },
      { name: 'keyboard: Enter on king, Enter on rook', pos, events: [key('f1'), key('b1')], state: st(), effects: [king960('c1', 'b1')] },
      { name: 'a rook tapped onto the other rook selects it instead', pos, events: [...tapOn('g1'), ...tapOn('b1')], state: st({ selected: 'b1' }) },
      {
        name: 'targets unknown: any square not held by the mover is tried, the service decides',
        pos,
        events: [...tapOn('g1'), ...tapOn('g8')],
        state: st(),
        effects: [{ type: 'move', move: { from: 'g1', to: 'g8', promo: null, castle960: false } }],
      },
    ]);
  });

  test('standard chess: the king goes to g1, and a tap on its own rook selects the rook', () => {
    const pos = POS.castling;
    check([
      { name: 'tap e1, tap g1', pos, events: [...tapOn('e1'), ...tapOn('g1')], state: st(), effects: [mv('e1', 'g1')] },
      { name: 'drag e1 to c1', pos, events: dragTo('e1', 'd1', 'c1'), state: st(), effects: [mv('e1', 'c1')] },
      { name: 'tap e1, tap h1', pos, events: [...tapOn('e1'), ...tapOn('h1')], state: st({ selected: 'h1' }) },
      { name: 'drag e1 onto h1 snaps back', pos, events: dragTo('e1', 'h1'), state: st({ selected: 'e1' }) },
    ]);
  });
});

describe('board input: keyboard', () => {
  test('Enter or Space on the cursor square acts as a tap', () => {
    check([
      { name: 'select', events: [key('e2')], state: st({ selected: 'e2' }) },
      { name: 'select and move', events: [key('e2'), key('e4')], state: st(), effects: [mv('e2', 'e4')] },
      { name: 'same square twice deselects', events: [key('e2'), key('e2')], state: st() },
      { name: 'key without a square goes idle', events: [key('e2'), key(null)], state: st() },
      { name: 'a key clears a pointer press left behind', events: [down('g1'), key('e2')], state: st({ selected: 'e2' }) },
    ]);
  });

  test('moveCursor', () => {
    const rows = [
      ['e2', 'ArrowUp', false, 'e3'],
      ['e2', 'ArrowDown', false, 'e1'],
      ['e2', 'ArrowLeft', false, 'd2'],
      ['e2', 'ArrowRight', false, 'f2'],
      ['e2', 'ArrowUp', true, 'e1', 'seen from black, up is towards rank 1'],
      ['e2', 'ArrowDown', true, 'e3'],
      ['e2', 'ArrowLeft', true, 'f2', 'seen from black, left is towards the h-file'],
      ['e2', 'ArrowRight', true, 'd2'],
      ['a1', 'ArrowLeft', false, 'a1', 'no wrap at the a-file'],
      ['a1', 'ArrowDown', false, 'a1', 'no wrap at rank 1'],
      ['h8', 'ArrowRight', false, 'h8'],
      ['h8', 'ArrowUp', false, 'h8'],
      ['a1', 'ArrowUp', true, 'a1', 'flipped, clamped at rank 1'],
      ['h1', 'ArrowLeft', true, 'h1', 'flipped, clamped at the h-file'],
      ['a8', 'ArrowRight', true, 'a8'],
      ['h8', 'ArrowLeft', false, 'g8', 'the edge only stops the way out'],
      ['e2', 'Tab', false, 'e2', 'other keys leave it'],
      ['e2', 'Enter', true, 'e2'],
      [null, 'ArrowUp', false, null, 'no cursor yet'],
    ];
    eachRow(rows, ([sq, k, flipped, want, why]) => {
      assert.equal(moveCursor(sq, k, flipped), want, `${sq} ${k} ${flipped ? 'flipped' : ''} ${why ?? ''}`);
    });
  });

  test('moveCursor: every arrow is undone by its opposite unless the edge stopped it', () => {
    const opposite = { ArrowUp: 'ArrowDown', ArrowDown: 'ArrowUp', ArrowLeft: 'ArrowRight', ArrowRight: 'ArrowLeft' };
    eachRow([false, true], (flipped) => {
      eachRow('abcdefgh', (file) => {
        for (let rank = 1; rank <= 8; rank += 1) {
          const sq = file + rank;
          eachRow(Object.entries(opposite), ([k, back]) => {
            const next = moveCursor(sq, k, flipped);
            if (next !== sq) assert.equal(moveCursor(next, back, flipped), sq, `${sq} ${k} ${flipped}`);
          });
        }
      });
    });
  });

  test('a keyboard road: the cursor walks from e2 to e4 and plays', () => {
    let cursor = 'e2';
    let state = IDLE;
    const effects = [];
    const press = (k) => {
      if (k === 'Enter') {
        const out = step(state, key(cursor), POS.start);
        state = out.state;
        effects.push(...out.effects);
      } else cursor = moveCursor(cursor, k, false);
    };
    ['Enter', 'ArrowUp', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Enter'].forEach(press);
    assert.equal(cursor, 'e4');
    assert.deepEqual(effects, [mv('e2', 'e4')]);
    assert.deepEqual(view(state), st());
  });
});

describe('board input: disabled board and stray events', () => {
  test('a disabled board is always idle and never moves', () => {
    const from = { ...IDLE, selected: 'e2' };
    const waiting = { ...IDLE, pending: { from: 'e7', to: 'e8' } };
    check([
      { name: 'tap on a target', from, enabled: false, events: tapOn('e4'), state: st() },
      { name: 'drag', enabled: false, events: dragTo('e2', 'e4'), state: st() },
      { name: 'key', from, enabled: false, events: [key('e4')], state: st() },
      { name: 'a promotion choice', pos: POS.promotion, from: waiting, enabled: false, events: [promote('q')], state: st() },
      { name: 'an unknown event', from, enabled: false, events: [{ type: 'wheel' }], state: st() },
    ]);
  });

  test('unknown or missing events leave the state as it was', () => {
    const from = { ...IDLE, selected: 'e2', press: 'e2' };
    check([
      { name: 'unknown type', from, events: [{ type: 'wheel', sq: 'e4' }], state: st({ selected: 'e2', press: 'e2' }) },
      { name: 'no event', from, events: [null, undefined, {}], state: st({ selected: 'e2', press: 'e2' }) },
    ]);
  });

  test('a step returns a new state and leaves the one given unchanged', () => {
    const given = { ...IDLE, selected: 'e2' };
    const out = step(given, down('g1'), POS.start);
    assert.notEqual(out.state, given);
    assert.deepEqual(given, { ...IDLE, selected: 'e2' });
    assert.equal(out.state.press, 'g1');
  });
});
