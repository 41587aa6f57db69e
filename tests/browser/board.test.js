// The board in Chromium: moves by mouse and keyboard, the drag threshold, a release outside the board, the
// promotion chooser reached by a drag, touch scrolling, a switch of piece set that changes every board and mini
// board through the symbols without touching them, the mini board's look, the mini boards of a long list drawn
// as they come near the screen, and a sprite that cannot be fetched, which leaves every piece where it is.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Chess } from '../../webapp/vendor/chess.js/chess.js';
import { standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
let page;
let problems;

// A fresh board in the view: 480 px wide, white at the bottom, taking moves; moves are collected in the page.
async function freshBoard(fen = START) {
  await page.evaluate((f) => {
    document.querySelectorAll('vk-board, #before-board').forEach((el) => el.remove());
    const before = document.createElement('button');
    before.id = 'before-board';
    before.textContent = 'vorher';
    const board = document.createElement('vk-board');
    board.style.width = '480px';
    document.getElementById('view').prepend(before, board);
    board.setPosition(f);
    board.interactive = true;
    window.__moves = [];
    board.addEventListener('vk-move', (e) => window.__moves.push(e.detail));
  }, fen);
  return page.evaluate(() => {
    const r = document.querySelector('vk-board .board-grid').getBoundingClientRect();
    return { left: r.left, top: r.top, size: r.width / 8 };
  });
}

// The centre of a square on a board with white at the bottom.
const at = (grid, sq) => ({
  x: grid.left + ('abcdefgh'.indexOf(sq[0]) + 0.5) * grid.size,
  y: grid.top + (8 - Number(sq[1]) + 0.5) * grid.size,
});

async function drag(grid, from, to, { release = true } = {}) {
  const a = at(grid, from);
  const b = typeof to === 'string' ? at(grid, to) : to;
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 8 });
  if (release) await page.mouse.up();
}

const moves = () => page.evaluate(() => window.__moves);
const classOf = (sq) => page.evaluate((s) => document.querySelector(`vk-board [data-sq="${s}"]`).className, sq);

// The mean difference of each square's pixels between two screenshots of the same size, 0 to 255.
function squareDifferences(a, b, on = page) {
  return on.evaluate(async ([pa, pb]) => {
    const pixels = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return { w: bitmap.width, data: g.getImageData(0, 0, bitmap.width, bitmap.height).data };
    };
    const [x, y] = [await pixels(pa), await pixels(pb)];
    const side = x.w / 8;
    const out = [];
    for (let r = 0; r < 8; r++) {
      for (let c = 0; c < 8; c++) {
        let sum = 0;
        let n = 0;
        for (let py = Math.floor(r * side); py < Math.floor((r + 1) * side); py++) {
          for (let px = Math.floor(c * side); px < Math.floor((c + 1) * side); px++) {
            const i = (py * x.w + px) * 4;
            sum += Math.abs(x.data[i] - y.data[i]) + Math.abs(x.data[i + 1] - y.data[i + 1]) + Math.abs(x.data[i + 2] - y.data[i + 2]);
            n += 3;
          }
        }
        out.push(sum / n);
      }
    }
    return out;
  }, [a.toString('base64'), b.toString('base64')]);
}

describe('the board in Chromium', () => {
  before(async () => {
    page = await world.browser.newPage({ viewport: { width: 800, height: 900 } });
    problems = await watchPage(page);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view]');
    // The board element loads with the views that show it; this page draws one of its own.
    await page.evaluate(() => import('/app/ui/board.js'));
  });

  after(async () => {
    assert.deepEqual(problems, []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    await page.close();
  });

  test('mouse: a drag from e2 to e4 sends exactly one move', async () => {
    const grid = await freshBoard();
    await drag(grid, 'e2', 'e4');
    assert.deepEqual(await moves(), [{ from: 'e2', to: 'e4', promo: null, castle960: false }]);
    assert.equal(await page.evaluate(() => document.querySelector('vk-board .board-ghost').classList.contains('is-on')), false);
  });

  test('mouse: 3 px of movement and a release on e4 is no drag and no move', async () => {
    const grid = await freshBoard();
    const a = at(grid, 'e2');
    const b = at(grid, 'e4');
    // The pointer reports its release on e4 without a move event in between, as a fast flick can.
    await page.evaluate(
      ({ a, b }) => {
        const board = document.querySelector('vk-board');
        const ev = (type, x, y) =>
          board.dispatchEvent(new PointerEvent(type, { pointerId: 9, button: 0, clientX: x, clientY: y, bubbles: true, cancelable: true }));
        ev('pointerdown', a.x, a.y);
        ev('pointermove', a.x + 3, a.y);
        ev('pointerup', b.x, b.y);
      },
      { a, b },
    );
    assert.deepEqual(await moves(), []);
    assert.doesNotMatch(await classOf('e2'), /sq-sel/);
  });

  test('mouse: a release outside the board hides the ghost and keeps e2 selected', async () => {
    const grid = await freshBoard();
    await drag(grid, 'e2', 'e4', { release: false });
    const during = await page.evaluate(() => ({
      ghost: document.querySelector('vk-board .board-ghost').classList.contains('is-on'),
      frame: document.querySelector('vk-board .board-over').classList.contains('is-on'),
      e2: document.querySelector('vk-board [data-sq="e2"] use'),
    }));
    assert.deepEqual(during, { ghost: true, frame: true, e2: null }, 'while dragging: ghost and frame shown, e2 empty');
    await page.mouse.move(grid.left + 10 * grid.size, grid.top + 4 * grid.size, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await moves(), []);
    assert.equal(await page.evaluate(() => document.querySelector('vk-board .board-ghost').classList.contains('is-on')), false);
    assert.match(await classOf('e2'), /sq-sel/);
    assert.match(await classOf('e4'), /sq-dot/);
  });

  test('touch scrolling is off only while the board takes moves', async () => {
    await freshBoard();
    const touch = () => page.evaluate(() => getComputedStyle(document.querySelector('vk-board')).touchAction);
    assert.equal(await touch(), 'none');
    await page.evaluate(() => (document.querySelector('vk-board').interactive = false));
    assert.equal(await touch(), 'auto');
  });

  test('keyboard: Tab, arrows and Enter on e2 and e4 send one move; the cursor shows only under keyboard focus', async () => {
    await freshBoard();
    await page.focus('#before-board');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.match(await classOf('e2'), /sq-sel/);
    assert.match(await classOf('e2'), /sq-cursor/);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.match(await classOf('e4'), /sq-cursor/);
    await page.keyboard.press('Enter');
    assert.deepEqual(await moves(), [{ from: 'e2', to: 'e4', promo: null, castle960: false }]);
    // The mouse takes the focus away and back: no cursor without keyboard focus. A change of focus draws at the
    // next frame.
    const cursorsAfterFrame = () =>
      page.evaluate(async () => {
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        return document.querySelectorAll('vk-board .sq-cursor').length;
      });
    await page.mouse.click(5, 5);
    assert.equal(await cursorsAfterFrame(), 0);
    const grid = await page.evaluate(() => document.querySelector('vk-board .board-grid').getBoundingClientRect().toJSON());
    await page.mouse.click(grid.left + 5, grid.top + 5);
    assert.equal(await page.evaluate(() => document.activeElement.localName), 'vk-board');
    assert.equal(await cursorsAfterFrame(), 0);
  });

  test('a drag to the eighth rank opens the chooser; the knight goes out as promo "n"', async () => {
    const grid = await freshBoard('k7/4P3/8/8/8/8/8/K7 w - - 0 1');
    await drag(grid, 'e7', 'e8');
    await page.waitForSelector('vk-board .promo');
    assert.deepEqual(await moves(), []);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-p')), 'q');
    await page.click('vk-board .promo [data-p="n"]');
    assert.deepEqual(await moves(), [{ from: 'e7', to: 'e8', promo: 'n', castle960: false }]);
    assert.equal(await page.$('vk-board .promo'), null);
  });

  test('a set switch changes the pieces and colours of a board and of a mini board without touching either', async () => {
    await freshBoard();
    await page.evaluate(async () => {
      const { miniBoardSvg } = await import('/app/ui/board.js');
      document.getElementById('view').insertAdjacentHTML('afterbegin', `<div id="mini" style="width:160px">${miniBoardSvg('4k3/8/8/8/8/8/8/4K3 w - - 0 1')}</div>`);
      Object.assign(document.querySelector('#mini .mini-board').style, { width: '160px', height: '160px' });
    });
    // The default set is inlined once; from then on every piece refers to the local symbols, the mini board's
    // too, even if it was drawn before.
    await page.waitForFunction(() => document.querySelector('#vk-pieces #vkp-wk') && document.querySelector('vk-board use')?.getAttribute('href').startsWith('#vkp-'));
    const look = () =>
      page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect();
        const symbol = document.querySelector('#vk-pieces #vkp-wk');
        return {
          symbol: symbol.getAttribute('viewBox'),
          raster: !!symbol.querySelector('image'),
          square: getComputedStyle(document.querySelector('vk-board [data-sq="a1"]')).backgroundColor,
          mini: getComputedStyle(document.querySelector('#mini .mini-board .mb-d')).fill,
          miniRefs: [...document.querySelectorAll('#mini use')].map((u) => u.getAttribute('href')),
          drawn: box(document.querySelector('vk-board [data-sq="e1"] use')).width > 0,
        };
      });
    const before = await look();
    const miniBefore = await page.locator('#mini .mini-board').screenshot();
    assert.deepEqual(before.miniRefs, ['#vkp-bk', '#vkp-wk']);
    await page.evaluate(() => {
      window.__mutations = [];
      const observer = new MutationObserver((records) => window.__mutations.push(...records.map((r) => `${r.type} ${r.target.className?.baseVal ?? r.target.className}`)));
      for (const el of [document.querySelector('vk-board .board-grid'), document.getElementById('mini')]) {
        observer.observe(el, { subtree: true, childList: true, attributes: true, characterData: true });
      }
      window.__observer = observer;
    });
    await page.evaluate(async () => {
      localStorage.setItem('vk.boardStyle', JSON.stringify({ pieceSet: 'edel', notation: null }));
      const style = await import('/app/boardstyle.js');
      await style.applyBoardStyle();
    });
    await page.waitForFunction(() => document.querySelector('#vk-pieces #vkp-wk')?.getAttribute('viewBox') === '0 0 128 128');
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const afterSwitch = await look();
    const miniAfter = await page.locator('#mini .mini-board').screenshot();
    const mutations = await page.evaluate(() => window.__mutations);
    assert.deepEqual(mutations, [], 'no cell of the board and nothing of the mini board changed');
    assert.deepEqual(afterSwitch, { symbol: '0 0 128 128', raster: true, square: 'rgb(148, 93, 37)', mini: 'rgb(148, 93, 37)', miniRefs: ['#vkp-bk', '#vkp-wk'], drawn: true });
    assert.notEqual(before.square, afterSwitch.square);
    // The mini board drawn before the switch looks like one drawn after it, and its kings changed.
    await page.evaluate(async () => {
      const { miniBoardSvg } = await import('/app/ui/board.js');
      document.getElementById('view').insertAdjacentHTML('afterbegin', `<div id="mini-after">${miniBoardSvg('4k3/8/8/8/8/8/8/4K3 w - - 0 1')}</div>`);
      Object.assign(document.querySelector('#mini-after .mini-board').style, { width: '160px', height: '160px' });
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    });
    const fresh = await page.locator('#mini-after .mini-board').screenshot();
    const off = (await squareDifferences(miniAfter, fresh)).map((d, i) => [i, d]).filter(([, d]) => d > 6);
    assert.deepEqual(off, [], 'the mini board drawn before the switch shows what one drawn after it shows');
    const kings = await squareDifferences(miniBefore, miniAfter);
    assert.ok(kings[4] > 6 && kings[60] > 6, `the kings' squares changed: ${kings[4]}, ${kings[60]}`);
    await page.evaluate(() => document.getElementById('mini-after').remove());
    await page.evaluate(async () => {
      window.__observer.disconnect();
      document.getElementById('mini').remove();
      localStorage.removeItem('vk.boardStyle');
      await (await import('/app/boardstyle.js')).applyBoardStyle();
    });
  });

  // The mini board beside a drawing of the same position by the inlined symbols (a light board, the dark squares,
  // a `use` per piece), both 320 px wide: every square must look the same.
  const POSITIONS = [
    ['start', START],
    ['every kind of piece off its start', 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4'],
    ['corners and edges', 'k6r/8/8/7P/p7/8/8/R6K w - - 0 1'],
  ];

  function symbolDrawing(fen, orientation) {
    const rows = new Chess(fen, { skipValidation: true }).board(); // rank 8 first, file a first
    let out = '';
    for (let r = 0; r < 8; r++) {
      for (let c = 0; c < 8; c++) {
        const p = orientation === 'black' ? rows[7 - r][7 - c] : rows[r][c];
        if (p) out += `<use href="#vkp-${p.color}${p.type}" x="${c * 40}" y="${r * 40}" width="40" height="40"/>`;
      }
    }
    let dark = '';
    for (let r = 0; r < 8; r++) for (let c = 0; c < 8; c++) if ((r + c) % 2 === 1) dark += `<rect x="${c * 40}" y="${r * 40}" width="40" height="40" fill="var(--sq-dark)"/>`;
    return `<svg viewBox="0 0 320 320" style="display:block;width:320px;height:320px"><rect width="320" height="320" fill="var(--sq-light)"/>${dark}${out}</svg>`;
  }

  async function drawBoth(fen, orientation) {
    await page.evaluate(
      async ([mini, reference]) => {
        document.getElementById('compare')?.remove();
        document.getElementById('view').insertAdjacentHTML(
          'afterbegin',
          `<div id="compare" style="display:flex;gap:8px;padding:8px;background:#fff"><div id="cmp-mini">${mini}</div><div id="cmp-ref">${reference}</div></div>`,
        );
        const el = document.querySelector('#cmp-mini .mini-board');
        el.style.width = el.style.height = '320px';
        el.style.borderRadius = '0';
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      },
      [await page.evaluate(async ([f, o]) => (await import('/app/ui/board.js')).miniBoardSvg(f, o), [fen, orientation]), symbolDrawing(fen, orientation)],
    );
    return { mini: await page.locator('#cmp-mini .mini-board').screenshot(), reference: await page.locator('#cmp-ref svg').screenshot() };
  }

  for (const set of ['tessary', 'edel']) {
    test(`the mini board draws the squares and pieces the symbols draw, both ways round (set ${set})`, async () => {
      await page.evaluate(async (id) => {
        localStorage.setItem('vk.boardStyle', JSON.stringify({ pieceSet: id, notation: null }));
        await (await import('/app/boardstyle.js')).applyBoardStyle();
        (await import('/app/ui/board.js')).miniBoardSvg('8/8/8/8/8/8/8/8 w - - 0 1');
      }, set);
      await page.waitForFunction((box) => document.querySelector('#vk-pieces #vkp-wk')?.getAttribute('viewBox') === box, set === 'edel' ? '0 0 128 128' : '0 0 45 45');
      const problemsSeen = [];
      for (const [name, fen] of POSITIONS) {
        for (const orientation of ['white', 'black']) {
          const { mini, reference } = await drawBoth(fen, orientation);
          const diff = await squareDifferences(mini, reference);
          const off = diff.map((d, i) => [i, d]).filter(([, d]) => d > 6);
          if (off.length) problemsSeen.push(`${name}, ${orientation}: squares ${off.map(([i, d]) => `${i}(${d.toFixed(1)})`).join(' ')}`);
        }
      }
      // The measure sees a missing piece: the start position against an empty board differs on every occupied square.
      const { mini } = await drawBoth(START, 'white');
      const { reference: empty } = await drawBoth('8/8/8/8/8/8/8/8 w - - 0 1', 'white');
      const diff = await squareDifferences(mini, empty);
      const seen = diff.filter((d) => d > 6).length;
      if (seen !== 32) problemsSeen.push(`start against empty: ${seen} squares differ, not 32`);
      await page.evaluate(async () => {
        document.getElementById('compare')?.remove();
        localStorage.removeItem('vk.boardStyle');
        await (await import('/app/boardstyle.js')).applyBoardStyle();
      });
      assert.deepEqual(problemsSeen, []);
    });
  }

  test('a long list draws the boards near the screen at once and the others as they come near, in the set then in force', async () => {
    // Per row: "s" a drawn board (an svg), "h" a holder still waiting.
    await page.evaluate(() => {
      window.__longPattern = () => [...document.querySelectorAll('#long > div')].map((row) => (row.querySelector('svg.mini-board') ? 's' : row.querySelector('vk-mini-board') ? 'h' : '?')).join('');
    });
    const drawn = () => page.evaluate(() => window.__longPattern());
    const frames = (n) => page.evaluate((k) => new Promise((done) => {
      const step = (i) => (i ? requestAnimationFrame(() => step(i - 1)) : done());
      step(k);
    }), n);
    const atOnce = await page.evaluate(async (fen) => {
      const { miniBoardNear } = await import('/app/ui/board.js');
      const rows = Array.from({ length: 200 }, (_, i) => `<div style="height:72px">${miniBoardNear(fen, i % 2 ? 'black' : 'white')}</div>`).join('');
      document.getElementById('view').insertAdjacentHTML('afterbegin', `<div id="long">${rows}</div>`);
      window.scrollTo(0, 0);
      return window.__longPattern();
    }, START);
    assert.match(atOnce, /^s{12}h{188}$/, 'the first twelve boards of a drawing stand at once');
    await frames(3);
    const first = await drawn();
    assert.match(first, /^s{20}/, 'the boards in view and those within a screen below them are drawn');
    assert.match(first, /h{100}$/, 'the boards far below are not drawn yet');
    try {
      await page.evaluate(async () => {
        localStorage.setItem('vk.boardStyle', JSON.stringify({ pieceSet: 'edel', notation: null }));
        await (await import('/app/boardstyle.js')).applyBoardStyle();
      });
      await page.waitForFunction(() => document.querySelector('#vk-pieces #vkp-wk')?.getAttribute('viewBox') === '0 0 128 128');
      await page.evaluate(() => document.querySelector('#long').lastElementChild.scrollIntoView());
      await frames(3);
      assert.match(await drawn(), /s{12}$/, 'scrolled to the end, the last boards are drawn');
      // A drawn board is the mini board itself, as miniBoardSvg draws it, referring to the symbols in force.
      const problems = await page.evaluate(async (fen) => {
        const { miniBoardSvg } = await import('/app/ui/board.js');
        const wanted = document.createElement('template');
        const out = [];
        document.querySelectorAll('#long > div').forEach((row, i) => {
          const svg = row.querySelector('svg.mini-board');
          if (!svg) return;
          wanted.innerHTML = miniBoardSvg(fen, i % 2 ? 'black' : 'white');
          if (!svg.isEqualNode(wanted.content.firstElementChild)) out.push(`row ${i}: ${svg.outerHTML.slice(0, 120)}`);
          if (row.children.length !== 1) out.push(`row ${i}: ${row.children.length} children`);
        });
        return out;
      }, START);
      assert.deepEqual(problems, []);
      assert.doesNotMatch(await page.evaluate(() => document.getElementById('long').innerHTML), /tessary|edel/, 'every board refers to the symbols, whichever set they hold');
    } finally {
      await page.evaluate(async () => {
        document.getElementById('long').remove();
        localStorage.removeItem('vk.boardStyle');
        await (await import('/app/boardstyle.js')).applyBoardStyle();
      });
    }
  });
});

describe('a piece set whose sprite cannot be fetched', () => {
  test('leaves the game board and the mini boards of the lists with their pieces', async () => {
    await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
    const context = await world.browser.newContext({ locale: 'de-DE', viewport: { width: 1000, height: 900 } });
    const anna = await context.newPage();
    const seen = await watchPage(anna);
    try {
      await anna.goto(world.standin.url + '/');
      await anna.waitForSelector('#view [data-view="home"]');
      await anna.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
      await anna.waitForSelector('#header .bell');
      await anna.evaluate(async () => (await import('/app/router.js')).navigate('/partien/4711'));
      await anna.waitForFunction(() => document.querySelector('#view vk-board use')?.getAttribute('href').startsWith('#vkp-'));
      const board = () => anna.locator('#view vk-board .board-grid').screenshot();
      const before = await board();

      // One address answers 404, the other the stand-in's entry page, which is no sprite.
      await anna.route('**/vendor/pieces/missing.svg', (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' }));
      for (const [url, status] of [['/vendor/pieces/missing.svg', 404], ['/vendor/pieces/notasprite.svg', 200]]) {
        const answer = anna.waitForResponse((r) => r.url().endsWith(url));
        await anna.evaluate(async (u) => (await import('/app/ui/board.js')).usePieceSprite(u), url);
        assert.equal((await answer).status(), status);
        // Whatever the answer would do is done a frame after it.
        await anna.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 50)));
        const changed = (await squareDifferences(before, await board(), anna)).filter((x) => x > 6).length;
        assert.equal(changed, 0, `${url}: the game board looks as before`);
      }

      await anna.evaluate(async () => (await import('/app/router.js')).navigate('/partien?f=running'));
      await anna.waitForSelector('#view .game-list a.game-row svg.mini-board');
      await anna.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const refs = await anna.evaluate(() => {
        const uses = [...document.querySelectorAll('#view .game-row svg.mini-board use')];
        return { count: uses.length, unresolved: uses.map((u) => u.getAttribute('href')).filter((h) => !h.startsWith('#vkp-') || !document.getElementById(h.slice(1))) };
      });
      assert.ok(refs.count > 0, 'the rows show pieces');
      assert.deepEqual(refs.unresolved, [], 'every piece refers to a symbol in the document');
      // And they are drawn: the first board against the same board drawn without its pieces.
      const mini = anna.locator('#view .game-row svg.mini-board').first();
      const withPieces = await mini.screenshot();
      await mini.evaluate((svg) => svg.querySelectorAll('use').forEach((u) => (u.style.display = 'none')));
      const without = await mini.screenshot();
      const occupied = await anna.evaluate(() => document.querySelectorAll('#view .game-row svg.mini-board')[0].querySelectorAll('use').length);
      const differing = (await squareDifferences(withPieces, without, anna)).filter((d) => d > 6).length;
      assert.ok(differing >= occupied * 0.75, `${differing} of the ${occupied} occupied squares show a piece`);
      assert.deepEqual(seen.filter((p) => !/Failed to load resource.*404/.test(p)), []);
    } finally {
      await context.close();
      await standinSet(world.standin, 'oauth', { autoLogin: null });
    }
  });
});
