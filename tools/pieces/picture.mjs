#!/usr/bin/env node
// Takes the picture of the seven piece sets for the docs in Debian's Chromium against the stand-in: for each
// set of the catalogue, the device's choice is set, the page loaded and a board with a game position taken;
// the seven pictures are then laid out on one page and taken together.
//
//   node tools/pieces/picture.mjs [out.png]        # default docs/piece-sets.png

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, startStandin } from '../../tests/browser/harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const out = path.resolve(process.argv[2] ?? path.join(ROOT, 'docs/piece-sets.png'));
const catalogue = JSON.parse(readFileSync(path.join(ROOT, 'webapp/vendor/pieces/sets.json'), 'utf8'));
const FEN = 'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5';

const standin = await startStandin({ port: 0 });
const browser = await launchChromium();
try {
  const shots = [];
  for (const set of catalogue.sets) {
    const context = await browser.newContext({ viewport: { width: 700, height: 700 }, deviceScaleFactor: 1, locale: 'de-DE' });
    await context.addInitScript((id) => localStorage.setItem('vk.boardStyle', JSON.stringify({ pieceSet: id })), set.id);
    const page = await context.newPage();
    await page.goto(standin.url + '/');
    await page.waitForSelector('#view [data-view]');
    await page.evaluate((fen) => {
      const board = document.createElement('vk-board');
      board.id = 'shot';
      board.style.width = '264px';
      document.getElementById('view').prepend(board);
      board.setPosition(fen);
      board.lastMove = { from: 'd2', to: 'd3' };
    }, FEN);
    await page.waitForFunction(
      (id) =>
        document.documentElement.getAttribute('data-figuren') === id &&
        document.querySelector('#shot use')?.getAttribute('href').startsWith('#vkp-'),
      set.id,
    );
    await page.waitForTimeout(300); // the raster sets decode their images
    shots.push({ name: `${set.name.de} / ${set.name.en}`, png: (await page.locator('#shot').screenshot()).toString('base64') });
    await context.close();
  }
  const page = await browser.newPage({ viewport: { width: 1160, height: 640 }, deviceScaleFactor: 1 });
  await page.setContent(
    `<body style="margin:0;padding:16px;background:#f3f5f9;font:600 14px system-ui,sans-serif;color:#1c2433">
      <div style="display:grid;grid-template-columns:repeat(4,264px);gap:16px 20px">${shots
        .map((s) => `<figure style="margin:0"><img src="data:image/png;base64,${s.png}" width="264" height="264"><figcaption style="margin-top:4px">${s.name}</figcaption></figure>`)
        .join('')}</div></body>`,
  );
  await page.screenshot({ path: out, fullPage: true });
  console.log(`written: ${path.relative(ROOT, out)}`);
} finally {
  await browser.close();
  await standin.close();
}
