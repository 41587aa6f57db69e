#!/usr/bin/env node
// The board's drawing costs in Debian's Chromium (headless, the test flags) against the stand-in on 127.0.0.1:
// - a move: a new position and its last-move mark on a 480 px board;
// - a set switch: the sprite text of another set in hand, its symbols inlined and the set's colours applied
//   (the fetch of the sprite is measured apart), with the board alone and with 50 game rows on the page;
// - a list: 50 game rows with their mini boards drawn into the page.
// Each is timed twice: "work", up to the end of the style and layout the change causes (forced at once), and
// "frame", up to the next animation frame after the change. The same 50 rows without their mini boards are
// timed beside them: on a machine busy with other work every figure grows, and that row shows by how much.
//
//   node tools/bench/board.mjs [runs]        # default 30 runs per case; prints a Markdown table

import os from 'node:os';
import { launchChromium, startStandin } from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 30);
if (!Number.isInteger(runs) || runs < 20) {
  console.error('usage: node tools/bench/board.mjs [runs]   (at least 20)');
  process.exit(2);
}

// Runs in the page: sets up a board and the measuring functions on window.__bench.
async function setUp() {
  const { miniBoardSvg, inlineSprite } = await import('/app/ui/board.js');
  const { gameRow, setMiniBoard } = await import('/app/ui/parts.js');
  const { html, toString } = await import('/app/ui/dom.js');
  const view = document.getElementById('view');
  const board = document.createElement('vk-board');
  board.style.width = '480px';
  view.prepend(board);
  board.setPosition('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  board.interactive = true;
  const list = document.createElement('div');
  list.className = 'bench-list';
  view.append(list);

  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  const settle = () => document.body.getBoundingClientRect();
  // A change in three steps, so that the CPU time can be read around the middle one alone: wait for a frame;
  // make the change and force its style and layout; wait for the next frame.
  let t0 = 0;
  const time = (change) => ({
    ready: frame,
    run() {
      t0 = performance.now();
      change();
      settle();
      return performance.now() - t0;
    },
    async next() {
      return (await frame()) - t0;
    },
  });

  // Two positions a move apart, played back and forth.
  const moves = [
    ['rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', { from: 'e2', to: 'e4' }],
    ['rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2', { from: 'e7', to: 'e5' }],
  ];
  let n = 0;
  const sets = {
    edel: { url: '/vendor/pieces/edel/sprite.svg', light: '#d4ab65', dark: '#945d25' },
    fein: { url: '/vendor/pieces/fein/sprite.svg', light: '#c6c3c6', dark: '#848684' },
  };
  const texts = {};
  let flip = 0;
  const fens = [
    'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1',
    'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4',
    '8/5pk1/6p1/8/3Q4/6P1/5PKP/q7 b - - 3 41',
  ];
  const items = Array.from({ length: 50 }, (_, i) => ({
    gameId: 5000 + i,
    white: { nick: 'anna', realName: 'Anna A.' },
    black: { nick: `gegner${i}`, realName: null },
    myColor: i % 2 ? 'white' : 'black',
    status: 'running',
    result: '*',
    sideToMove: 'white',
    currentFen: fens[i % fens.length],
    halfmoveCount: 20 + i,
    lastMovePGN: 'Sf3',
    lastMoveAt: new Date(Date.now() - i * 3600000).toISOString(),
    tournament: null,
  }));

  window.__bench = {
    move: () =>
      time(() => {
        const [fen, last] = moves[n++ % 2];
        board.setPosition(fen);
        board.lastMove = last;
      }),
    async fetchSet(id) {
      const t0 = performance.now();
      texts[id] = await (await fetch(sets[id].url, { cache: 'no-store' })).text();
      return performance.now() - t0;
    },
    clearList() {
      list.replaceChildren();
    },
    switchSet: () =>
      time(() => {
        const id = flip++ % 2 ? 'fein' : 'edel';
        const root = document.documentElement;
        inlineSprite(texts[id]);
        root.style.setProperty('--set-light', sets[id].light);
        root.style.setProperty('--set-dark', sets[id].dark);
      }),
    list: () =>
      time(() => {
        list.innerHTML = toString(html`${items.map((item) => gameRow(item))}`);
      }),
    plainList: () =>
      time(() => {
        setMiniBoard(null);
        list.innerHTML = toString(html`${items.map((item) => gameRow(item))}`);
        setMiniBoard((fen, { flipped } = {}) => miniBoardSvg(fen, flipped ? 'black' : 'white'));
      }),
    check: () => ({
      miniBoards: list.querySelectorAll('.mini-board').length,
      localPieces: board.querySelector('use').getAttribute('href').startsWith('#vkp-'),
    }),
  };
  return !!miniBoardSvg;
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p90: at(0.9), max: sorted.at(-1) };
};
const ms = (v) => v.toFixed(1);

// One change of window.__bench[name], timed: the change with its style and layout, then the next frame.
async function timed(page, name) {
  await page.evaluate(async (n) => {
    window.__bench.last = window.__bench[n]();
    await window.__bench.last.ready();
  }, name);
  const work = await page.evaluate(() => window.__bench.last.run());
  const frame = await page.evaluate(() => window.__bench.last.next());
  return { work, frame };
}

const standin = await startStandin({ port: 0 });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(standin.url + '/');
  await page.waitForSelector('#view [data-view]');
  await page.evaluate(setUp);
  await page.waitForFunction(() => document.querySelector('vk-board use')?.getAttribute('href').startsWith('#vkp-'));

  const results = { move: [], switchSet: [], switchWithRows: [], list: [], plain: [], fetch: [] };
  for (let i = 0; i < runs; i++) {
    results.move.push(await timed(page, 'move'));
    results.fetch.push(await page.evaluate((id) => window.__bench.fetchSet(id), i % 2 ? 'fein' : 'edel'));
    await page.evaluate((id) => window.__bench.fetchSet(id), i % 2 ? 'edel' : 'fein');
    results.switchWithRows.push(await timed(page, 'switchSet'));
    await page.evaluate(() => window.__bench.clearList());
    await page.evaluate((id) => window.__bench.fetchSet(id), i % 2 ? 'fein' : 'edel');
    await page.evaluate((id) => window.__bench.fetchSet(id), i % 2 ? 'edel' : 'fein');
    results.switchSet.push(await timed(page, 'switchSet'));
    results.plain.push(await timed(page, 'plainList'));
    results.list.push(await timed(page, 'list'));
  }
  const check = await page.evaluate(() => window.__bench.check());
  if (check.miniBoards !== 50 || !check.localPieces) throw new Error(`unexpected page state: ${JSON.stringify(check)}`);

  const version = browser.version();
  console.log(`Chromium ${version}, ${os.cpus().length} cores, ${runs} runs per case; times in ms.\n`);
  console.log('| case | goal | work median | work p90 | to next frame median | to next frame p90 |');
  console.log('|---|---|---|---|---|---|');
  const row = (name, goal, list) => {
    const w = stats(list.map((r) => r.work));
    const f = stats(list.map((r) => r.frame));
    console.log(`| ${name} | ${goal} | ${ms(w.median)} | ${ms(w.p90)} | ${ms(f.median)} | ${ms(f.p90)} |`);
  };
  row('redraw after a move', '16', results.move);
  row('set switch (sprite in hand)', '16', results.switchSet);
  row('set switch with 50 rows on the page', '', results.switchWithRows);
  row('50 game rows with mini boards', '30', results.list);
  row('the same rows without mini boards', '', results.plain);
  const f = stats(results.fetch);
  console.log(`\nSprite fetch (edel or fein, no cache), apart: median ${ms(f.median)}, p90 ${ms(f.p90)}.`);
} finally {
  await browser.close();
  await standin.close();
}
