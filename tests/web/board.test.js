// The board element and the mini board in jsdom: geometry, what the cells show, damaged positions, the
// promotion chooser and the keyboard road. Dragging with a real pointer is tested in Chromium.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fakeFetch, installBoardWindow, spriteText } from './fixtures/board-env.mjs';
import { eachRow } from './fixtures/rows.mjs';
import { Chess, SQUARES } from '../../webapp/vendor/chess.js/chess.js';

const win = installBoardWindow();
globalThis.fetch = fakeFetch({ '/vendor/pieces/tessary.svg': spriteText() });
const { cellCoords, cellSquare, squareAt } = await import('../../webapp/app/ui/board/geometry.js');
const { miniBoardSvg, usePieceSprite } = await import('../../webapp/app/ui/board.js');
const { t } = await import('../../webapp/app/i18n.js');
const doc = win.document;

const EMPTY_WHITE = '8/8/8/8/8/8/8/8 w - - 0 1';

function makeBoard({ fen = EMPTY_WHITE, chessType = 'std', interactive = true, orientation = 'white' } = {}) {
  doc.body.replaceChildren();
  const board = doc.createElement('vk-board');
  doc.body.append(board);
  board.orientation = orientation;
  board.setPosition(fen, chessType);
  board.interactive = interactive;
  const moves = [];
  board.addEventListener('vk-move', (e) => moves.push(e.detail));
  board.redraw();
  return { board, moves };
}

// Properties draw at the next animation frame; the tests look at once.
const drawn = (board) => {
  board.redraw();
  return board;
};

// A mini board read back from its markup: the svg's own attributes, its squares as [x, y, class] in document
// order and its pieces as [x, y, href]; anything else in it is reported as a stray.
const readMini = (markup) => {
  const holder = doc.createElement('div');
  holder.innerHTML = markup;
  const svg = holder.firstElementChild;
  assert.equal(holder.children.length, 1, 'one element');
  const attrs = Object.fromEntries([...svg.attributes].map((a) => [a.name, a.value]));
  const squares = [];
  const pieces = [];
  const strays = [];
  for (const el of svg.children) {
    const a = (name) => el.getAttribute(name);
    if (el.localName === 'rect' && a('width') === '40' && a('height') === '40' && el.children.length === 0) {
      squares.push([Number(a('x')), Number(a('y')), a('class')]);
    } else if (el.localName === 'use' && a('width') === '40' && a('height') === '40' && el.children.length === 0) {
      pieces.push([Number(a('x')), Number(a('y')), a('href')]);
    } else strays.push(el.outerHTML);
  }
  return { tag: svg.localName, attrs, squares, pieces, strays, all: [...svg.children].map((el) => el.localName) };
};

const cells = (board) => [...board.querySelector('.board-grid').children];
const cell = (board, sq) => board.querySelector(`.board-grid [data-sq="${sq}"]`);
const key = (el, k) => el.dispatchEvent(new win.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
const keys = (el, list) => list.forEach((k) => key(el, k));
const pieceIn = (el) => el.querySelector('use')?.getAttribute('href')?.slice(-2) ?? null;

describe('geometry', () => {
  test('display cells and squares from both sides', () => {
    const rows = [
      // [orientation, cell, square]
      ['white', 0, 'a8'],
      ['white', 7, 'h8'],
      ['white', 56, 'a1'],
      ['white', 63, 'h1'],
      ['black', 0, 'h1'],
      ['black', 7, 'a1'],
      ['black', 56, 'h8'],
      ['black', 63, 'a8'],
      ['anything', 0, 'a8'],
    ];
    eachRow(rows, ([o, i, sq]) => {
      assert.equal(cellSquare(i, o), sq, `${o} cell ${i}`);
    });
  });

  test('rank digits in the first display column, file letters in the last display row', () => {
    eachRow(['white', 'black'], (o) => {
      const ranks = [];
      const files = [];
      for (let i = 0; i < 64; i++) {
        const { rank, file } = cellCoords(i, o);
        if (rank) ranks.push([i, rank]);
        if (file) files.push([i, file]);
      }
      assert.deepEqual(
        ranks.map(([i]) => i),
        [0, 8, 16, 24, 32, 40, 48, 56],
        `${o}: ranks only in the first column`,
      );
      assert.deepEqual(
        files.map(([i]) => i),
        [56, 57, 58, 59, 60, 61, 62, 63],
        `${o}: files only in the last row`,
      );
      assert.equal(ranks.map(([, r]) => r).join(''), o === 'white' ? '87654321' : '12345678');
      assert.equal(files.map(([, f]) => f).join(''), o === 'white' ? 'abcdefgh' : 'hgfedcba');
    });
  });

  test('the square under a point, at the edges and just outside', () => {
    const rows = [
      [0, 0, 'white', 'a8'],
      [0.999, 0.999, 'white', 'h1'],
      [0, 0.999, 'black', 'h8'],
      [0.5, 0.5, 'white', 'e4'],
      [1.0, 0.5, 'white', null],
      [0.5, 1.0, 'white', null],
      [-0.01, 0.5, 'white', null],
      [0.5, -0.01, 'black', null],
      [Number.NaN, 0.5, 'white', null],
    ];
    eachRow(rows, ([fx, fy, o, want]) => {
      assert.equal(squareAt(fx, fy, o), want, `${fx}, ${fy}, ${o}`);
    });
  });

  // The oracle: chess.js's board (rank 8 first) and its colour of each square, turned half round for black at
  // the bottom. A damaged position names the board chess.js is to read for it: what a board can draw of it.
  const expectedMini = (fen, orientation) => {
    const chess = new Chess(fen, { skipValidation: true });
    const board = chess.board();
    const squares = [];
    const pieces = [];
    for (let r = 0; r < 8; r++) {
      for (let c = 0; c < 8; c++) {
        const [row, col] = orientation === 'black' ? [7 - r, 7 - c] : [r, c];
        squares.push([c * 40, r * 40, chess.squareColor(SQUARES[row * 8 + col]) === 'dark' ? 'mb-d' : 'mb-l']);
        const p = board[row][col];
        if (p) pieces.push([c * 40, r * 40, `#vkp-${p.color}${p.type}`]);
      }
    }
    return { squares, pieces };
  };
  const EMPTY = '8/8/8/8/8/8/8/8 w - - 0 1';
  const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  const MINI_POSITIONS = [
    // [name, position, the board chess.js reads for it]
    ['start', START, START],
    ['kings in the corners', 'k7/8/8/8/8/8/8/7K w - - 0 1', 'k7/8/8/8/8/8/8/7K w - - 0 1'],
    ['every kind off its start', 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4', 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4'],
    ['empty', EMPTY, EMPTY],
    ['damaged: letters that are no pieces, a piece on a ninth file', 'x3k3/8/8/8/8/8/8/<3K3R w - - 0 1', '4k3/8/8/8/8/8/8/4K3 w - - 0 1'],
    ['damaged: short ranks', 'k/8/8/8/8/8/8/K w - - 0 1', 'k7/8/8/8/8/8/8/K7 w - - 0 1'],
    ['damaged: ranks missing', '4k3/8/8 w - - 0 1', '4k3/8/8/8/8/8/8/8 w - - 0 1'],
    ['damaged: a ninth rank', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/PPPP w - - 0 1', START],
    ['damaged: the placement alone', '4k3/8/8/8/8/8/8/4K3', '4k3/8/8/8/8/8/8/4K3 w - - 0 1'],
    ['damaged: markup instead of a position', '"><img src=x onerror=alert(1)>/8 w', EMPTY],
    ['damaged: no text', '', EMPTY],
  ];
  // The first mini board asks for the default set; its symbols are inlined once the answer is in.
  const inlined = async () => {
    miniBoardSvg(EMPTY);
    for (let i = 0; i < 50 && !doc.getElementById('vk-pieces'); i++) await new Promise((done) => setTimeout(done, 10));
  };

  test('the mini board: an svg of 64 squares and a piece on each occupied one, either way round, as chess.js sees it', async () => {
    await inlined();
    const problems = [];
    for (const [name, fen, oracle] of MINI_POSITIONS) {
      for (const orientation of ['white', 'black']) {
        const got = readMini(miniBoardSvg(fen, orientation));
        const want = expectedMini(oracle, orientation);
        const check = (what, a, b) => {
          try {
            assert.deepEqual(a, b);
          } catch {
            problems.push(`${name}, ${orientation}: ${what}: ${JSON.stringify(a)} instead of ${JSON.stringify(b)}`);
          }
        };
        check('the element', [got.tag, got.attrs], ['svg', { class: 'mini-board', viewBox: '0 0 320 320', 'aria-hidden': 'true' }]);
        check('the squares', got.squares, want.squares);
        check('the pieces', got.pieces, want.pieces);
        check('anything else', got.strays, []);
        // Each piece follows its own square.
        const order = got.all.map((el, i) => (el === 'use' ? got.all[i - 1] : el)).join();
        check('a piece right after its square', order, 'rect,'.repeat(64 + got.pieces.length).slice(0, -1));
      }
    }
    assert.deepEqual(problems, []);
  });

  test('a set switch leaves the mini boards drawn before it as they are: they refer to the symbols it replaces', async () => {
    const EDEL = '/vendor/pieces/edel/sprite.svg';
    const edel = spriteText({ extra: '<rect id="edel-mark" width="1" height="1"/>' });
    globalThis.fetch = fakeFetch({ '/vendor/pieces/tessary.svg': spriteText(), [EDEL]: edel });
    try {
      await inlined();
      doc.body.replaceChildren();
      doc.body.insertAdjacentHTML('beforeend', `<div id="minis">${miniBoardSvg(START)}${miniBoardSvg(START, 'black')}</div>`);
      const drawn = [...doc.querySelectorAll('#minis svg')];
      const before = doc.getElementById('minis').innerHTML;
      const changes = [];
      new win.MutationObserver((records) => changes.push(...records)).observe(doc.getElementById('minis'), { subtree: true, childList: true, attributes: true });
      usePieceSprite(EDEL);
      for (let i = 0; i < 50 && !doc.getElementById('vkp-edel-mark'); i++) await new Promise((done) => setTimeout(done, 10));
      assert.ok(doc.querySelector('#vk-pieces #vkp-wk #vkp-edel-mark'), 'the new set stands in the symbols');
      await new Promise((done) => setTimeout(done, 0));
      assert.deepEqual(changes, [], 'no mini board was touched');
      assert.equal(doc.getElementById('minis').innerHTML, before);
      assert.deepEqual([...doc.querySelectorAll('#minis svg')], drawn);
      for (const use of doc.querySelectorAll('#minis use')) assert.ok(doc.getElementById(use.getAttribute('href').slice(1)), `${use.getAttribute('href')} is a symbol of the set`);
    } finally {
      usePieceSprite('/vendor/pieces/tessary.svg');
      globalThis.fetch = fakeFetch({ '/vendor/pieces/tessary.svg': spriteText() });
      doc.body.replaceChildren();
    }
  });
});

describe('drawing', () => {
  // White king e1 in check from the queen on d2: it may take d2 or go to f1.
  const CHECK = '4k3/8/8/8/8/8/3q4/4K3 w - - 0 1';

  test('cells that combine last move, mark, selection, targets, check and cursor', () => {
    const { board } = makeBoard({ fen: CHECK });
    board.lastMove = { from: 'd8', to: 'd2' };
    board.marks = ['d2', 'f1', 'e1'];
    board.focus();
    keys(board, ['ArrowDown', 'ArrowDown', 'Enter']); // cursor on e2, then e1, selected
    const rows = [
      ['e1', 'sq sq-d sq-mark sq-sel sq-check sq-cursor'],
      ['d2', 'sq sq-d sq-last sq-mark sq-cap'],
      ['f1', 'sq sq-l sq-mark sq-dot'],
      ['d8', 'sq sq-d sq-last'],
      ['e8', 'sq sq-l'],
    ];
    eachRow(rows, ([sq, cls]) => {
      assert.equal(cell(board, sq).className, cls, sq);
    });
    board.blur();
    drawn(board);
    assert.equal(cell(board, 'e1').className, 'sq sq-d sq-mark sq-sel sq-check', 'no cursor without keyboard focus');
  });

  test('a preview hides the check mark; the position brings it back', () => {
    const { board } = makeBoard({ fen: CHECK, interactive: false });
    assert.match(cell(board, 'e1').className, /sq-check/);
    drawn(board).pieces = { e1: 'wk', e8: 'bk', d2: 'bq' };
    drawn(board);
    assert.doesNotMatch(cell(board, 'e1').className, /sq-check/);
    assert.deepEqual(board.pieces, { e1: 'wk', e8: 'bk', d2: 'bq' });
    drawn(board).setPosition(CHECK);
    drawn(board);
    assert.match(cell(board, 'e1').className, /sq-check/);
  });

  test('a selected Chess960 piece shows no dots (its targets are unknown)', () => {
    const { board } = makeBoard({ fen: 'bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1', chessType: 'c960' });
    board.focus();
    keys(board, ['ArrowUp', 'Enter']); // e2
    assert.match(cell(board, 'e2').className, /sq-sel/);
    assert.equal(board.querySelectorAll('.sq-dot, .sq-cap').length, 0);
  });

  test('the grid keeps the same 64 nodes through positions, previews, last moves and turns', () => {
    const { board } = makeBoard({ fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1' });
    const before = cells(board);
    assert.equal(before.length, 64);
    board.setPosition('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1');
    board.pieces = { e4: 'wp' };
    board.lastMove = { from: 'e2', to: 'e4' };
    board.orientation = 'black';
    board.coords = false;
    const after = cells(drawn(board));
    assert.equal(after.length, 64);
    assert.ok(before.every((node, i) => node === after[i]), 'every cell is the node it was');
    assert.equal(after[0].getAttribute('data-sq'), 'h1');
    assert.equal(pieceIn(cell(board, 'e4')), 'wp');
    assert.equal(board.querySelectorAll('.co').length, 0, 'coordinates off');
  });

  test('pieces and coordinates', () => {
    const { board } = makeBoard({ fen: '4k3/8/8/8/8/8/8/4K2R w K - 0 1', interactive: true });
    assert.equal(pieceIn(cell(board, 'h1')), 'wr');
    assert.equal(cell(board, 'a1').querySelector('.co-r').textContent, '1');
    assert.equal(cell(board, 'a1').querySelector('.co-f').textContent, 'a');
    assert.equal(cell(board, 'h8').querySelector('.co'), null);
  });
});

describe('accessibility', () => {
  const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  const live = (board) => board.querySelector('[aria-live]').textContent;

  test('role, tab stop and context menu, whether the board takes moves or not', () => {
    const rows = [
      ['takes moves', { interactive: true }],
      ['takes no moves', { interactive: false }],
      ['from black\'s side', { interactive: false, orientation: 'black' }],
    ];
    eachRow(rows, ([why, opts]) => {
      const { board } = makeBoard({ fen: START, ...opts });
      assert.equal(board.getAttribute('role'), 'application', `${why}: role`);
      assert.equal(board.getAttribute('tabindex'), '0', `${why}: tab stop`);
      drawn(board).interactive = !opts.interactive;
      assert.equal(drawn(board).getAttribute('tabindex'), '0', `${why}: the tab stop stays when taking moves changes`);
      const menu = new win.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      board.querySelector('[data-sq="e2"]').dispatchEvent(menu);
      assert.equal(menu.defaultPrevented, true, `${why}: no context menu`);
    });
  });

  test('a board that a page made a picture keeps its role and takes no focus', () => {
    doc.body.innerHTML = '<vk-board role="img"></vk-board>';
    const board = doc.querySelector('vk-board');
    assert.equal(board.getAttribute('role'), 'img');
    assert.equal(board.hasAttribute('tabindex'), false);
  });

  test('what a screen reader hears: squares, the selection with its piece, and the description', () => {
    // [why, orientation, interactive, keys, live region afterwards, aria-label afterwards]
    const rows = [
      ['no key yet', 'white', true, [], '', 'Weiß'],
      ['first arrow shows the cursor on e2', 'white', true, ['ArrowUp'], 'e2: Bauer (Weiß)', 'Weiß, e2 wp'],
      ['an empty square', 'white', true, ['ArrowUp', 'ArrowUp'], 'e3: leer', 'Weiß, e3'],
      ['the selection names the piece', 'white', true, ['ArrowUp', 'Enter'], 'e2: Bauer (Weiß), e2 ausgewählt', 'Weiß, e2 wp'],
      ['back onto the selected square', 'white', true, ['Enter', 'ArrowLeft', 'ArrowRight'], 'e2: Bauer (Weiß), e2 ausgewählt', 'Weiß, e2 wp'],
      ['a neighbour of the selection', 'white', true, ['Enter', 'ArrowLeft'], 'd2: Bauer (Weiß)', 'Weiß, d2 wp'],
      ['from black\'s side the cursor starts on e7', 'black', true, ['ArrowUp'], 'e7: Bauer (Schwarz)', 'Schwarz, e7 bp'],
      ['a board without moves can still be read', 'white', false, ['ArrowUp', 'ArrowDown'], 'e1: König (Weiß)', 'Weiß, e1 wk'],
      ['a board without moves selects nothing', 'white', false, ['Enter'], '', 'Weiß, e2 wp'],
    ];
    eachRow(rows, ([why, orientation, interactive, list, heard, label]) => {
      const { board } = makeBoard({ fen: START, orientation, interactive });
      board.focus();
      keys(board, list);
      assert.equal(live(board), heard, `${why}: live region`);
      assert.equal(board.getAttribute('aria-label'), label, `${why}: description`);
    });
  });

  test('a fixed label stands in for the description; an empty one brings it back', () => {
    const { board } = makeBoard({ fen: START });
    board.label = 'Stellung';
    drawn(board).focus();
    key(board, 'ArrowUp');
    assert.equal(board.getAttribute('aria-label'), 'Stellung');
    board.label = '';
    assert.equal(drawn(board).getAttribute('aria-label'), 'Weiß, e2 wp');
  });
});

describe('piece codes', () => {
  // "x" and "<" are no pieces; the rank with a ninth file keeps only what stands on the eight files.
  const DAMAGED = 'x3k3/8/8/8/8/8/8/<3K3R w - - 0 1';

  test('the board draws only the twelve piece codes', () => {
    const { board } = makeBoard({ fen: DAMAGED, interactive: false });
    const drawn = cells(board)
      .map((el) => [el.getAttribute('data-sq'), pieceIn(el)])
      .filter(([, p]) => p);
    assert.deepEqual(drawn.sort(), [['e1', 'wk'], ['e8', 'bk']]);
  });

  test('the mini board draws only the twelve piece codes and escapes everything', () => {
    const markup = miniBoardSvg(DAMAGED);
    assert.doesNotMatch(markup, /<(?!\/?(svg|rect|use)[ >\/])/, 'nothing of the position becomes markup');
    assert.deepEqual(readMini(markup).pieces.map((p) => p[2].slice(-2)).sort(), ['bk', 'wk']);
  });
});

describe('promotion chooser', () => {
  // White pawn on e7, black pawn on d2; the kings out of the way.
  const PROMO = 'k7/4P3/8/8/8/8/3p4/K7 w - - 0 1';

  function openChooser(fen = PROMO, orientation = 'white') {
    const made = makeBoard({ fen, orientation });
    const { board } = made;
    board.focus();
    // Cursor starts on e2 (white at the bottom) or e7 (black at the bottom).
    if (orientation === 'white') keys(board, ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter', 'ArrowUp', 'Enter']);
    // From black's side the arrows follow the screen: right goes to d, up goes down the ranks.
    else keys(board, ['ArrowRight', 'ArrowRight', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter', 'ArrowUp', 'Enter']);
    return made;
  }

  test('the mover\'s pieces in the order queen, rook, bishop, knight, the first one focused', () => {
    const rows = [
      [PROMO, 'white', 'w', 'e8'],
      ['k7/4P3/8/8/8/8/3p4/K7 b - - 0 1', 'black', 'b', 'd1'],
    ];
    eachRow(rows, ([fen, orientation, side, to]) => {
      const { board } = openChooser(fen, orientation);
      const promo = board.querySelector('.promo');
      assert.ok(promo, `${side}: chooser open`);
      assert.equal(promo.getAttribute('role'), 'dialog');
      assert.match(promo.querySelector('p').textContent, new RegExp(`\\(${to}\\)`));
      const buttons = [...promo.querySelectorAll('[data-p]')];
      assert.deepEqual(buttons.map((b) => b.getAttribute('data-p')), ['q', 'r', 'b', 'n']);
      assert.deepEqual(buttons.map((b) => pieceIn(b)), ['q', 'r', 'b', 'n'].map((p) => side + p));
      assert.equal(buttons[0].getAttribute('aria-label'), t('piece.q'));
      assert.equal(doc.activeElement, buttons[0], `${side}: first button focused`);
    });
  });

  test('a piece sends one move with it; Escape and cancel send none and leave the board idle', () => {
    const ways = [
      ['knight', (promo) => promo.querySelector('[data-p="n"]').click(), [{ from: 'e7', to: 'e8', promo: 'n', castle960: false }]],
      ['Escape', (promo) => key(promo.querySelector('button'), 'Escape'), []],
      ['cancel', (promo) => promo.querySelector('[data-cancel]').click(), []],
    ];
    eachRow(ways, ([why, act, want]) => {
      const { board, moves } = openChooser();
      act(board.querySelector('.promo'));
      assert.deepEqual(moves, want, why);
      assert.equal(board.querySelector('.promo'), null, `${why}: chooser closed`);
      assert.equal(board.querySelectorAll('.sq-sel').length, 0, `${why}: nothing selected`);
      assert.equal(board.inputState.pending, null, `${why}: nothing pending`);
      assert.equal(doc.activeElement, board, `${why}: the board has the focus again`);
    });
  });

  test('a pointer down inside the chooser does not reach the board', () => {
    const { board } = openChooser();
    let reached = 0;
    board.addEventListener('pointerdown', () => (reached += 1));
    board.querySelector('[data-p="q"]').dispatchEvent(new win.MouseEvent('pointerdown', { bubbles: true, button: 0 }));
    assert.equal(reached, 0);
    assert.ok(board.querySelector('.promo'), 'still open');
  });

  test('a new position or a board that stops taking moves closes the chooser', () => {
    eachRow([(b) => b.setPosition(PROMO), (b) => (b.interactive = false)], (act) => {
      const { board, moves } = openChooser();
      act(board);
      assert.equal(board.querySelector('.promo'), null);
      assert.deepEqual(moves, []);
    });
  });
});

describe('keyboard', () => {
  test('Enter on e2 and on e4 sends one move; Escape drops the selection', () => {
    const { board, moves } = makeBoard({ fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1' });
    board.focus();
    keys(board, ['Enter', 'ArrowUp', 'ArrowUp', 'Enter']);
    assert.deepEqual(moves, [{ from: 'e2', to: 'e4', promo: null, castle960: false }]);
    keys(board, ['ArrowDown', 'ArrowDown', 'ArrowLeft', 'Enter']);
    assert.match(cell(board, 'd2').className, /sq-sel/);
    key(board, 'Escape');
    assert.equal(board.querySelectorAll('.sq-sel').length, 0);
  });

  test('a board that takes no moves sends nothing and selects nothing', () => {
    const { board, moves } = makeBoard({ fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', interactive: false });
    keys(board, ['Enter', 'ArrowUp', 'ArrowUp', 'Enter']);
    assert.deepEqual(moves, []);
    assert.equal(board.querySelectorAll('.sq-sel').length, 0);
  });
});

describe('drawing once a frame', () => {
  const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  const frame = () => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

  // Counts the board's drawings from now on.
  function counted(board) {
    const seen = { draws: 0 };
    const draw = board.draw.bind(board);
    board.draw = () => {
      seen.draws += 1;
      draw();
    };
    return seen;
  }

  test('several setters in one task, or one set of them all, draw once at the next frame', async () => {
    const ways = [
      ['setters', (b) => {
        b.setPosition('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1');
        b.pieces = { e4: 'wp', e8: 'bk' };
        b.lastMove = { from: 'e2', to: 'e4' };
        b.orientation = 'black';
        b.marks = ['e4'];
        b.coords = false;
        b.label = 'Stellung';
        b.interactive = false;
      }],
      ['one set', (b) => b.set({ position: { fen: START }, pieces: { e4: 'wp', e8: 'bk' }, lastMove: { from: 'e2', to: 'e4' }, orientation: 'black', marks: ['e4'], coords: false, label: 'Stellung', interactive: false })],
    ];
    for (const [why, change] of ways) {
      const { board } = makeBoard({ fen: START });
      const seen = counted(board);
      change(board);
      assert.equal(seen.draws, 0, `${why}: nothing drawn within the task`);
      await frame();
      await frame();
      assert.equal(seen.draws, 1, `${why}: one drawing`);
      assert.equal(cell(board, 'e4').className, 'sq sq-l sq-last sq-mark', `${why}: everything in it`);
      assert.equal(board.getAttribute('aria-label'), 'Stellung');
      assert.equal(cells(board)[0].getAttribute('data-sq'), 'h1', `${why}: turned`);
    }
  });

  test('a drag redraws when it starts and on each new square under the pointer, never between', () => {
    const { board } = makeBoard({ fen: START });
    const grid = board.querySelector('.board-grid');
    grid.getBoundingClientRect = () => ({ left: 0, top: 0, width: 400, height: 400 });
    // The centre of a square from white's side, 50 px a square.
    const at = (sq) => ({ clientX: ('abcdefgh'.indexOf(sq[0]) + 0.5) * 50, clientY: (8 - Number(sq[1]) + 0.5) * 50 });
    const pointer = (type, point, dx = 0) =>
      board.dispatchEvent(new win.MouseEvent(type, { bubbles: true, button: 0, clientX: point.clientX + dx, clientY: point.clientY }));
    const seen = counted(board);
    const steps = [
      // [why, event, drawings so far]
      ['press on e2', () => pointer('pointerdown', at('e2')), 1],
      ['3 px: no drag yet', () => pointer('pointermove', at('e2'), 3), 1],
      ['the drag starts', () => pointer('pointermove', at('e2'), 10), 2],
      ['within e2', () => pointer('pointermove', at('e2'), 15), 2],
      ['onto e3', () => pointer('pointermove', at('e3')), 3],
      ['within e3', () => pointer('pointermove', at('e3'), 5), 3],
      ['onto e4', () => pointer('pointermove', at('e4')), 4],
      ['release on e4', () => pointer('pointerup', at('e4')), 5],
    ];
    const problems = [];
    for (const [why, act, want] of steps) {
      act();
      if (seen.draws !== want) problems.push(`${why}: ${seen.draws} drawings, not ${want}`);
    }
    assert.deepEqual(problems, []);
    assert.equal(cells(board).length, 64);
  });
});
