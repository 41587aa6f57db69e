// The offline move queue in Chromium against the stand-in: two windows of one origin share the device
// store and the lock, a dropped connection keeps the move, and the page's online event sends it.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, until, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(async () => {
  world.standin.faults.clear();
  delete world.standin.state.games; // fresh demo games for the next test
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

// anna (white) is to move in 4711 at half-move 3; 4713 is over.
const KNIGHT = { halfmoveNumber: 3, move: '06250', offerDraw: false, claimDraw: false };

async function signedIn(context) {
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  const page = await context.newPage();
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  await page.waitForSelector('#header .bell');
  return page;
}

const queue = (page, fn, ...args) => page.evaluate(async ([name, a]) => (await import('/app/movequeue.js'))[name](...a), [fn, args]);
// The run's results as plain data: the error as its code.
const flush = (page) =>
  page.evaluate(async () =>
    (await (await import('/app/movequeue.js')).flush()).map((r) => ({ gameId: r.gameId, ok: r.ok, code: r.error?.code ?? null })),
  );
const queuedIds = (page) => page.evaluate(async () => [...(await (await import('/app/movequeue.js')).queuedIds())]);

// A notice goes after 3.5 s, so the page keeps each one as it appears (text, error or not) for the test to read.
const keepNotices = (page) =>
  page.evaluate(() => {
    window.__notices = [];
    new MutationObserver((changes) => {
      for (const node of changes.flatMap((c) => [...c.addedNodes])) {
        if (node.classList?.contains('toast')) window.__notices.push([node.textContent, node.classList.contains('toast-error')]);
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
// The notices shown once the queue is empty and the run's notice came.
async function noticesAfterTheRun(page) {
  await until(async () => (await queuedIds(page)).length === 0, 'an empty queue');
  await page.waitForFunction(() => window.__notices.length > 0);
  return page.evaluate(() => window.__notices);
}

test('two windows flushing at once send each move once; a refused move is dropped and reported', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const a = await signedIn(context);
  const problems = await watchPage(a);
  const b = await context.newPage();
  await b.goto(world.standin.url + '/partien');
  await b.waitForSelector('#header .bell');

  await queue(a, 'enqueue', 4711, KNIGHT);
  await queue(a, 'enqueue', 4713, { ...KNIGHT, move: '11310' });
  assert.deepEqual(await queuedIds(b), [4711, 4713], 'the other window sees the queue');

  const [ra, rb] = await Promise.all([flush(a), flush(b)]);
  assert.deepEqual([...ra, ...rb], [
    { gameId: 4711, ok: true, code: null },
    { gameId: 4713, ok: false, code: 'game_finished' },
  ]);
  assert.ok(ra.length === 0 || rb.length === 0, 'one window ran the queue, the other found it empty');

  const { moves } = await standinGet(world.standin, 'moves');
  assert.deepEqual(
    moves.map((m) => [m.gameId, m.move, m.accepted]),
    [
      [4711, '06250', true],
      [4713, '11310', false],
    ],
    'each move reached the service once',
  );
  assert.deepEqual(await queuedIds(a), []);
  const game = await (await fetch(`${world.standin.url}/api/games/4711`)).json();
  assert.deepEqual(game.game.moves.map((m) => m.movePGN), ['e4', 'e5', 'Sf3']);
  // Chromium logs the refused move's 409 in whichever window ran the queue; nothing else may go wrong.
  assert.deepEqual(problems.filter((p) => !/status of 409 \(Conflict\)/.test(p)), []);
  await context.close();
});

test('a dropped connection keeps the move; the online event sends it with a notice', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await signedIn(context);
  world.standin.faults.add({ path: '/api/games/4711/move', method: 'POST', drop: true });
  await queue(page, 'enqueue', 4711, KNIGHT);
  assert.deepEqual(await flush(page), [], 'nothing reported');
  assert.deepEqual(await queuedIds(page), [4711], 'the move stays queued');

  // Once the fault is lifted any answer may bring the page back by itself and send the move before the online event.
  await keepNotices(page);
  world.standin.faults.clear();
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  assert.deepEqual(await noticesAfterTheRun(page), [['Zug gesendet.', false]]);
  const { moves } = await standinGet(world.standin, 'moves');
  assert.deepEqual(moves.map((m) => [m.gameId, m.accepted]), [[4711, true]]);
  await context.close();
});

test('a refused move sent on coming online becomes an error notice', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await signedIn(context);
  // In 4712 it is bert's move.
  await queue(page, 'enqueue', 4712, { ...KNIGHT, halfmoveNumber: 4 });
  await keepNotices(page);
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  assert.deepEqual(await noticesAfterTheRun(page), [['Der gemerkte Zug in Partie 4712 wurde nicht angenommen.', true]]);
  await context.close();
});

test('two windows show one queued move; after one sends it, the other shows no waiting bar', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const a = await signedIn(context);
  const problems = await watchPage(a);
  const b = await context.newPage();
  await b.goto(world.standin.url + '/');
  await b.waitForSelector('#header .bell');
  await queue(a, 'enqueue', 4711, KNIGHT);
  for (const page of [a, b]) {
    await page.evaluate(() => import('/app/router.js').then((r) => r.navigate('/partien/4711')));
    await page.waitForSelector('.confirm-waiting');
  }

  await a.click('[data-act="sendNow"]');
  await a.waitForFunction(() => !document.querySelector('.confirm-waiting'));
  await b.waitForFunction(() => !document.querySelector('.confirm-waiting') && document.querySelectorAll('.move-list [data-ply]').length === 3);
  assert.match(await b.textContent('.move-list [data-ply="3"]'), /f3$/, 'the other window shows the move as played');

  const { moves } = await standinGet(world.standin, 'moves');
  assert.deepEqual(moves.map((m) => [m.gameId, m.move, m.accepted]), [[4711, '06250', true]], 'the move reached the service once');
  assert.deepEqual(problems.filter((p) => !/Failed to load resource/.test(p)), []);
  await context.close();
});
