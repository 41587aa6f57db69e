// The move code module in Chromium: it loads chess.js from the vendor folder under the page's policy.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();

test('chess module and the vendored chess.js load and answer in the page', async () => {
  const page = await world.browser.newPage();
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view]');
  const result = await page.evaluate(`(async () => {
    const chess = await import('/app/chess.js');
    const start = chess.position(chess.START_FEN);
    const typed = chess.parseMoveInput('Sf3', chess.START_FEN);
    return {
      targets: start.targets('g1'),
      san: start.play(typed.move)?.san,
      code: chess.toQmv(typed.move),
      figurine: chess.sanText('Sf3'),
      violations: window.__violations,
    };
  })()`);
  assert.deepEqual([...result.targets].sort(), ['f3', 'h3']);
  assert.equal(result.san, 'Nf3');
  assert.equal(result.code, '06250');
  assert.equal(result.figurine, '♘f3');
  assert.deepEqual(result.violations, []);
  const licence = await page.request.get(world.standin.url + '/vendor/chess.js/LICENSE');
  assert.equal(licence.status(), 200);
  assert.match(await licence.text(), /Copyright/);
  assert.deepEqual(problems, []);
  await page.close();
});
