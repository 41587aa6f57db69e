// The game page, the analysis board and the time log in Chromium against the stand-in, signed in as anna:
// moves by drag and by text with confirmation, the offline queue's waiting bar, Chess960 castling, and the
// fake shell's save dialog.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { installFakeShell, refuse } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(async () => {
  world.standin.faults.clear();
  world.standin.reset();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

async function signedIn(context, path, how) {
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  await page.waitForSelector('#header .bell');
  await open(page, path, how);
  return { page, problems };
}

// Until the board's pieces stand; with `whole`, also until the view has loaded everything.
async function open(page, path, { whole = true } = {}) {
  await page.evaluate(async ([p, w]) => {
    const done = (await import('/app/router.js')).navigate(p);
    if (w) await done;
  }, [path, whole]);
  await page.waitForFunction(() => Object.keys(document.querySelector('#view vk-board')?.pieces ?? {}).length > 0);
}

// The centre of a square on the board as it is turned.
async function squareAt(page, sq) {
  const b = await page.$eval('#view vk-board', (el) => {
    const r = el.querySelector('.board-grid')?.getBoundingClientRect() ?? el.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, o: el.orientation };
  });
  const f = sq.charCodeAt(0) - 97;
  const r = Number(sq[1]) - 1;
  const s = b.w / 8;
  const col = b.o === 'white' ? f : 7 - f;
  const row = b.o === 'white' ? 7 - r : r;
  return { x: b.x + (col + 0.5) * s, y: b.y + (row + 0.5) * s };
}

async function drag(page, from, to) {
  const a = await squareAt(page, from);
  const b = await squareAt(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

const movesOf = async (id) => (await standinGet(world.standin, 'moves')).moves.filter((m) => m.gameId === id);
const toasts = (page) => page.$$eval('#toasts .toast', (els) => els.map((e) => e.textContent));

test('anna plays by drag with a message, then by text; offline the move waits and goes out once', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page, problems } = await signedIn(context, '/partien/4791');

  // Drag, confirm with a message.
  await drag(page, 'e2', 'e4');
  await page.waitForSelector('.game .confirm:not(.confirm-waiting)');
  assert.match(await page.textContent('.confirm-question'), /e4/);
  await page.fill('#game-message', 'Viel Glück!');
  await page.click('[data-act="send"]');
  await page.waitForFunction(() => document.querySelector('.game-status')?.dataset.status === 'my-turn' && !document.querySelector('.confirm'));
  let sent = await movesOf(4791);
  assert.equal(sent.length, 1, 'the stand-in has the move once');
  assert.deepEqual(sent[0].body, { halfmoveNumber: 1, move: '14340', offerDraw: false, claimDraw: false, opponentMessage: 'Viel Glück!' });
  assert.ok((await toasts(page)).includes('Zug gesendet.'));

  // After bert's reply: a typed move.
  await page.fill('#game-type', 'Sf3');
  await page.press('#game-type', 'Enter');
  await page.waitForSelector('.game .confirm');
  await page.click('[data-act="send"]');
  await page.waitForFunction(() => document.querySelectorAll('.move-list [data-ply]').length === 4);
  sent = await movesOf(4791);
  assert.deepEqual(sent.map((m) => [m.halfmoveNumber, m.move, m.accepted]), [[1, '14340', true], [3, '06250', true]]);

  // Offline: the move waits under a permanent bar; online again it goes out once.
  await context.setOffline(true);
  await page.fill('#game-type', 'd4');
  await page.press('#game-type', 'Enter');
  await page.click('[data-act="send"]');
  await page.waitForSelector('.confirm-waiting');
  assert.match(await page.textContent('.confirm-waiting'), /d4/);
  assert.equal((await movesOf(4791)).length, 2, 'nothing reached the service');
  await page.evaluate(() => document.querySelector('#toasts')?.replaceChildren());
  await context.setOffline(false);
  await page.waitForFunction(() => !document.querySelector('.confirm-waiting'), null, { timeout: 15000 });
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent === 'Zug gesendet.'));
  sent = await movesOf(4791);
  assert.deepEqual(sent.slice(2).map((m) => [m.halfmoveNumber, m.move, m.accepted]), [[5, '13330', true]], 'sent once');
  assert.deepEqual(problems.filter((p) => !/ERR_INTERNET_DISCONNECTED|Failed to fetch|Failed to load resource/.test(p)), []);
  await context.close();
});

// Holds the page's requests to `url` until the test lets each through, answered with `json`.
async function hold(context, url, json) {
  const held = [];
  let arrived = () => {};
  await context.route(url, (route) =>
    new Promise((done) => {
      held.push(() => done(route.fulfill({ json })));
      arrived();
    }),
  );
  return async function release() {
    while (!held.length) await new Promise((r) => (arrived = r));
    held.shift()();
  };
}

test('a claim answered while a piece is dragged or a move typed: the drag and the text go on', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const release = await hold(context, '**/api/games/4791/draw-claim', { success: true, now: true, afterMove: [] });
  const { page, problems } = await signedIn(context, '/partien/4791', { whole: false });
  const claimShown = () => page.waitForSelector('[data-act="claimDrawNow"]');

  // The board stands before the claim is known; the answer arrives in the middle of a drag.
  const a = await squareAt(page, 'e2');
  const b = await squareAt(page, 'e4');
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x, (a.y + b.y) / 2, { steps: 4 });
  await release();
  await claimShown();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  await page.waitForSelector('.game .confirm:not(.confirm-waiting)');
  assert.match(await page.textContent('.confirm-question'), /e4/);

  // Opened again, the answer arrives while a move is being typed.
  await page.click('[data-act="undo"]');
  await page.evaluate(async () => (await import('/app/router.js')).navigate('/partien'));
  await page.waitForFunction(() => !document.querySelector('#view .game-board'));
  await open(page, '/partien/4791', { whole: false });
  await page.type('#game-type', 'Sf');
  await release();
  await claimShown();
  await page.keyboard.type('3');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.game .confirm');
  assert.match(await page.textContent('.confirm-question'), /f3/);
  assert.deepEqual(problems.filter((p) => !/Failed to load resource/.test(p)), []);
  await context.close();
});

test('Chess960: the king dropped onto its rook sends a castling code', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page } = await signedIn(context, '/partien/4786');
  assert.equal(await page.$('[data-analysis]'), null, 'no analysis board for Chess960');
  assert.match(await page.textContent('#game-type-hint'), /^Als Felder/, 'the hint names squares, no SAN');
  // An ordinary move that chess.js can play from this position is named in SAN.
  await drag(page, 'd2', 'd3');
  await page.waitForSelector('.game .confirm');
  assert.equal(await page.textContent('.confirm-question'), 'Zug d3 senden?');
  await page.click('[data-act="undo"]');
  await page.waitForFunction(() => !document.querySelector('.confirm'));
  await drag(page, 'f1', 'g1');
  await page.waitForSelector('.game .confirm');
  assert.match(await page.textContent('.confirm-question'), /O-O/);
  await page.click('[data-act="send"]');
  await page.waitForFunction(() => !document.querySelector('.confirm'));
  const sent = await movesOf(4786);
  assert.equal(sent.length, 1);
  assert.match(sent[0].move, /^0506F$/);
  await context.close();
});

test('the game board describes itself: the side at the bottom, then the cursor square and its piece', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page } = await signedIn(context, '/partien/4786');
  const label = () => page.getAttribute('#view vk-board', 'aria-label');
  // The label once it reads `want`, else what it reads after the wait.
  const until = (want) =>
    page
      .waitForFunction((w) => document.querySelector('#view vk-board')?.getAttribute('aria-label') === w, want, { timeout: 5000 })
      .catch(() => {})
      .then(label);
  assert.equal(await label(), 'Weiß', 'anna plays white: white at the bottom, no cursor yet');
  await page.focus('#view vk-board');
  await page.keyboard.press('ArrowUp');
  assert.equal(await until('Weiß, e2'), 'Weiß, e2', 'the cursor starts on e2, emptied by 1. e4');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await until('Weiß, d2 wp'), 'Weiß, d2 wp');
  await page.click('[data-act="flip"]');
  assert.equal(await until('Schwarz, d2 wp'), 'Schwarz, d2 wp', 'turned, black is at the bottom and the cursor stays');
  await context.close();
});

test("the draw offer: the game page names the opponent by nick, the home page's card with the name", async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page, problems } = await signedIn(context, '/partien/4780');
  const banner = await page.waitForSelector('#view [data-draw-offer]');
  assert.equal(await banner.$eval('p', (p) => p.textContent), 'paula bietet Remis an.');
  assert.ok(await banner.$('[data-act="acceptDraw"]'));
  await page.evaluate(() => import('/app/router.js').then((r) => r.navigate('/')));
  const row = await page.waitForSelector('#view [data-draw-offers] a[href="/partien/4780"]');
  assert.match(await row.textContent(), /paula \(Paula Jansen\) bietet Remis an\./);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the badge refresh reads the dashboard within the cache; the member\'s own move brings the new count', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page, problems } = await signedIn(context, '/partien/4711');
  const badge = () => page.evaluate(() => Number(document.querySelector('.tab[data-tab="partien"] .badge')?.textContent ?? 0));
  await page.waitForFunction(() => document.querySelector('.tab[data-tab="partien"] .badge'));
  const asked = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/api/dashboard') asked.push(r.url());
  });
  await page.evaluate(async () => {
    window.__badgeSets = 0;
    (await import('/app/store.js')).store.on('badges', () => window.__badgeSets++);
  });
  // Each drawing's refresh runs to its end (it sets the counts, cached or not) before the next page is opened.
  for (const path of ['/turniere', '/menue', '/turniere', '/menue']) {
    const sets = await page.evaluate(() => window.__badgeSets);
    await page.evaluate((p) => import('/app/router.js').then((r) => r.navigate(p)), path);
    await page.waitForFunction((n) => window.__badgeSets > n, sets);
  }
  assert.ok(asked.length <= 1, `four refreshes within 30 s ask the dashboard at most once, not ${asked.length} times`);
  const before = await badge();

  await open(page, '/partien/4711');
  await page.fill('#game-type', 'Sf3');
  await page.press('#game-type', 'Enter');
  await page.click('[data-act="send"]');
  await page.waitForFunction((n) => Number(document.querySelector('.tab[data-tab="partien"] .badge')?.textContent) === n - 1, before);
  // The next drawing's refresh asks again: the sent move has emptied the cache, so the service's count comes.
  const sets = await page.evaluate(() => window.__badgeSets);
  await page.evaluate(() => import('/app/router.js').then((r) => r.navigate('/turniere')));
  await page.waitForFunction((n) => window.__badgeSets > n, sets);
  assert.equal(await badge(), before - 1, 'no later refresh brings the old count back');
  assert.deepEqual(problems.filter((p) => !/Failed to load resource/.test(p)), []);
  await context.close();
});

test('a game opened from the list: the rows stay until the game stands; only a slow answer shows the loading state', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page, problems } = await signedIn(context, '/partien/4711');
  // What the view shows from the click on, recorded in the page: when the loading state and the board first appear,
  // and whether the view was ever left without the rows, the loading state or the board.
  const watch = () =>
    page.evaluate(() => {
      const view = document.querySelector('#view');
      const seen = { click: null, loading: null, game: null, bare: false };
      window.__seen = seen;
      document.addEventListener('click', () => (seen.click = performance.now()), { capture: true, once: true });
      const look = () => {
        const now = performance.now();
        const loading = view.querySelector('.empty-state .spinner');
        const game = view.querySelector('vk-board');
        if (loading && seen.loading === null) seen.loading = now;
        if (game && seen.game === null) seen.game = now;
        if (!view.querySelector('.game-list a.game-row') && !loading && !game) seen.bare = true;
        if (game) observer.disconnect();
      };
      const observer = new MutationObserver(look);
      observer.observe(view, { childList: true, subtree: true });
    });
  const seen = () => page.evaluate(() => window.__seen);
  const openFromList = async (answer) => {
    await page.evaluate(() => import('/app/router.js').then((r) => r.navigate('/partien?f=running')));
    await page.waitForSelector('#view .game-list a.game-row[href="/partien/4711"]');
    await page.route('**/api/games/4711', answer);
    await watch();
    await page.click('#view a.game-row[href="/partien/4711"]');
  };

  // A slow answer: held back until the loading state shows, which it does only once 1.5 s have passed.
  let release;
  const held = new Promise((r) => (release = r));
  await openFromList(async (route) => {
    await held;
    await route.continue().catch(() => {});
  });
  await page.waitForSelector('#view .empty-state .spinner', { timeout: 60000 });
  const slow = await seen();
  assert.ok(slow.loading - slow.click >= 1495, `the loading state came ${Math.round(slow.loading - slow.click)} ms after the click`);
  assert.equal(slow.bare, false, 'the rows stay until the loading state replaces them');
  release();
  await page.waitForSelector('#view vk-board');
  await page.unroute('**/api/games/4711');

  // An answer at once: the rows stay until the game stands, with no loading state between them, unless the machine
  // took longer than the 1.5 s itself.
  await openFromList((route) => route.continue().catch(() => {}));
  await page.waitForSelector('#view vk-board');
  const fast = await seen();
  assert.equal(fast.bare, false, 'the rows stay until the game stands');
  if (fast.game - fast.click < 1450) assert.equal(fast.loading, null, 'a quick answer shows no loading state');
  await page.unroute('**/api/games/4711');

  assert.deepEqual(problems.filter((p) => !/Failed to load resource/.test(p)), []);
  await context.close();
});

test('the side column stands beside the board as long as both fit, then below it', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const { page } = await signedIn(context, '/partien/4711');
  const rows = [
    // [window width, height, side column beside the board]
    [1280, 800, true],
    [800, 600, true],
    [720, 600, true],
    [600, 700, true],
    [560, 800, false],
    [390, 800, false],
  ];
  const wrong = [];
  for (const [width, height, beside] of rows) {
    await page.setViewportSize({ width, height });
    const box = await page.evaluate(() => {
      const r = (sel) => document.querySelector(sel).getBoundingClientRect();
      const board = r('.board-col vk-board');
      const side = r('.side-col');
      const type = r('.type-row button');
      return { beside: side.left >= board.right && side.top < board.bottom, buttonInside: type.right <= side.right + 0.5 };
    });
    if (box.beside !== beside) wrong.push(`${width}x${height}: beside ${box.beside}, not ${beside}`);
    if (!box.buttonInside) wrong.push(`${width}x${height}: the move button sticks out of the side column`);
  }
  assert.deepEqual(wrong, []);
  await context.close();
});

test('inside the fake shell: a move, the time log, the analysis board with PGN saved and refused', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const shell = await installFakeShell(context, { env: { apiBase: world.standin.url } });
  signInThroughShell(shell);
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
  await page.waitForSelector('#header .bell');
  await open(page, '/partien/4711');

  await drag(page, 'g1', 'f3');
  await page.click('[data-act="send"]');
  await page.waitForFunction(() => !document.querySelector('.confirm'));
  assert.deepEqual((await movesOf(4711)).map((m) => [m.move, m.accepted]), [['06250', true]]);

  // The time log of the game.
  await page.evaluate(async () => (await import('/app/router.js')).navigate('/partien/4711/bedenkzeit'));
  await page.waitForSelector('.tlog-table');
  assert.ok(await page.$('.tlog-cycle'), 'a cycle change');
  assert.ok(await page.$('td.tlog-mismatch'), 'a mismatch');
  assert.ok(await page.$('[data-mismatch-note]'));

  // The analysis board: add a variation, promote it, delete it again; the PGN copied and saved.
  await open(page, '/partien/4711/analyse');
  // The rows as a sighted reader sees them (without the hidden "own move" suffix).
  const rows = () =>
    page.$$eval('.ana-line', (els) =>
      els.map((e) => {
        const c = e.cloneNode(true);
        for (const h of c.querySelectorAll('.sr-only')) h.remove();
        return c.textContent.replace(/\s+/g, ' ').trim();
      }),
    );
  await page.click('[data-nav="back"]');
  await page.fill('#ana-type', 'Nc3');
  await page.press('#ana-type', 'Enter');
  await page.waitForFunction(() => document.querySelectorAll('.ana-line').length === 2);
  assert.deepEqual(await rows(), ['1. e4 e5 2. ♘f3', '(2. ♘c3)']);
  await page.click('[data-act="promote"]');
  await page.waitForFunction(() => /♘c3/.test(document.querySelector('.ana-line')?.textContent ?? ''));
  assert.deepEqual(await rows(), ['1. e4 e5 2. ♘c3', '(2. ♘f3)']);
  await page.click('[data-act="delete"]');
  await page.waitForFunction(() => document.querySelectorAll('.ana-line').length === 1);

  await page.click('[data-act="copy"]');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent === 'PGN kopiert.'));
  await page.click('[data-act="save"]');
  await page.waitForFunction(() => !document.querySelector('[data-act="save"]')?.disabled);
  const saved = shell.commands.filter((c) => c.c === 'save_file');
  assert.equal(saved.length, 1);
  assert.equal(saved[0].a.name, 'veldakorrin-4711.pgn');
  assert.match(saved[0].a.text, /\[White "anna"\][\s\S]*\n\n1\. e4 e5 2\. Nf3 \*\n$/);
  shell.answer('save_file', () => refuse('write'));
  await page.click('[data-act="save"]');
  await page.waitForFunction(() => document.querySelector('#toasts .toast-error')?.textContent === 'Die Datei konnte nicht gespeichert werden.');
  assert.deepEqual(problems, []);
  await context.close();
});

test('the free board starts from the fen of its address', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  await page.goto(world.standin.url + '/testbrett?fen=' + encodeURIComponent('4k3/8/8/8/8/8/4P3/4K3 w - - 0 1') + '&zurueck=/hilfsmittel');
  await page.waitForFunction(() => Object.keys(document.querySelector('#view vk-board')?.pieces ?? {}).length === 3);
  await page.fill('#ana-type', 'e4');
  await page.press('#ana-type', 'Enter');
  await page.waitForSelector('.ana-line');
  assert.match(await page.textContent('.ana-line'), /1\. e4/);
  assert.equal(await page.getAttribute('.analysis a.btn[href="/hilfsmittel"]', 'href'), '/hilfsmittel');
  await context.close();
});
