// The piece set in force on every page, in Chromium against the stand-in: a list of games loaded first shows the
// chosen set on its mini boards from the first drawing (a member's account choice and a guest's device choice),
// a switch by the settings or by the live event reaches them without a visit to a game, and a set whose sprite
// cannot be loaded leaves the default set's pieces on the game board and the mini boards.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, until, watchPage } from './harness.mjs';

const world = standinAndChromium();
const LIST = '/partien?f=running';
const spriteUrl = (pieces) => (pieces === 'tessary' ? '/vendor/pieces/tessary.svg' : `/vendor/pieces/${pieces}/sprite.svg`);
const goInApp = (page, path) => page.evaluate(async (p) => (await import('/app/router.js')).navigate(p), path);

// Notes the first mini board's references as it is drawn, and which sprites the page asks for.
async function watchPieces(page) {
  await page.addInitScript(() => {
    new MutationObserver((records, observer) => {
      const mini = document.querySelector('svg.mini-board');
      if (!mini) return;
      observer.disconnect();
      window.__firstRefs = [...mini.querySelectorAll('use')].map((u) => u.getAttribute('href'));
    }).observe(document, { childList: true, subtree: true });
  });
  const asked = [];
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith('/vendor/pieces/') && path.endsWith('.svg')) asked.push(path);
  });
  return asked;
}

/**
 * Waits until the holder holds exactly what the given set's sprite makes of it and every piece of the view's
 * boards and mini boards refers to one of its symbols and takes room; else fails with what the page shows.
 */
async function expectSet(page, pieces, where) {
  const want = await page.evaluate(async (url) => {
    // The sprite module alone: the board module would plug nothing in, but the page should not need it.
    const { inlineSprite } = await import('/app/ui/board/sprite.js');
    const scratch = document.implementation.createHTMLDocument('');
    inlineSprite(await (await fetch(url)).text(), scratch);
    return scratch.getElementById('vk-pieces').outerHTML;
  }, spriteUrl(pieces));
  const shown = (w) => {
    const uses = [...document.querySelectorAll('#view svg.mini-board use, #view vk-board use')];
    const astray = uses.map((u) => u.getAttribute('href')).filter((h) => !/^#vkp-[wb][kqrbnp]$/.test(h) || !document.getElementById(h.slice(1)));
    const empty = uses.filter((u) => u.getBoundingClientRect().width === 0).length;
    const holder = document.getElementById('vk-pieces');
    const set = !holder ? 'none' : holder.outerHTML === w ? 'wanted' : `another (wk ${holder.querySelector('#vkp-wk')?.getAttribute('viewBox')})`;
    return { set, pieces: uses.length, astray: [...new Set(astray)], empty };
  };
  try {
    await page.waitForFunction((w) => {
      const uses = [...document.querySelectorAll('#view svg.mini-board use, #view vk-board use')];
      return (
        document.getElementById('vk-pieces')?.outerHTML === w &&
        uses.length > 0 &&
        uses.every((u) => /^#vkp-[wb][kqrbnp]$/.test(u.getAttribute('href')) && u.getBoundingClientRect().width > 0)
      );
    }, want, { timeout: 15000 });
  } catch {
    // The comparison below names what differs.
  }
  const got = await page.evaluate(shown, want);
  assert.deepEqual({ ...got, pieces: got.pieces > 0 }, { set: 'wanted', pieces: true, astray: [], empty: 0 }, `${where}: the pieces of ${pieces}`);
}

// The first mini board of a load referred to the chosen set from the start, never to the default sprite file.
async function expectFirstDrawing(page, pieces, where) {
  await page.waitForFunction(() => Array.isArray(window.__firstRefs));
  const refs = await page.evaluate(() => window.__firstRefs);
  const prefix = spriteUrl(pieces) + '#';
  assert.ok(refs.length > 0, `${where}: the first mini board shows pieces`);
  assert.deepEqual(refs.filter((h) => !h.startsWith(prefix) && !h.startsWith('#vkp-')), [], `${where}: the first mini board refers to ${pieces}`);
}

async function signIn(page, to) {
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async (path) => (await import('/app/auth.js')).login(path), to).catch(() => {});
  await page.waitForSelector('#header .bell');
  await page.waitForURL(world.standin.url + to);
}

describe('the chosen piece set on a list of games loaded first', () => {
  test("a guest's device choice, then a switch in the settings", async () => {
    const context = await world.browser.newContext({ locale: 'de-DE', viewport: { width: 1000, height: 900 } });
    try {
      await context.addInitScript(() => {
        if (!localStorage.getItem('vk.boardStyle')) localStorage.setItem('vk.boardStyle', '{"pieceSet":"fein"}');
      });
      const page = await context.newPage();
      const problems = await watchPage(page);
      const asked = await watchPieces(page);
      await page.goto(world.standin.url + LIST);
      await page.waitForSelector('#view svg.mini-board');
      await expectSet(page, 'fein', 'first load');
      assert.ok(asked.includes(spriteUrl('fein')), 'the set is asked for');

      // Loaded again, the remembered look is in force before anything is drawn: the default set is not asked for.
      asked.length = 0;
      await page.reload();
      await page.waitForSelector('#view svg.mini-board');
      await expectFirstDrawing(page, 'fein', 'second load');
      await expectSet(page, 'fein', 'second load');
      assert.deepEqual(asked.filter((p) => p !== spriteUrl('fein')), [], 'only the chosen set is asked for');

      await goInApp(page, '/menue/einstellungen');
      await page.check('#board-set-regenbogen');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-figuren') === 'regenbogen');
      await goInApp(page, LIST);
      await page.waitForSelector('#view svg.mini-board');
      await expectSet(page, 'regenbogen', 'after the switch in the settings');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a member's account choice, then a switch by the live event and one in the settings", async () => {
    await standinSet(world.standin, 'board', { nick: 'anna', pieceSet: 'standard' });
    await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
    const context = await world.browser.newContext({ locale: 'de-DE', viewport: { width: 1000, height: 900 } });
    try {
      const page = await context.newPage();
      const problems = await watchPage(page);
      await watchPieces(page);
      const failed = [];
      page.on('response', (r) => {
        if (!r.ok() && new URL(r.url()).pathname.startsWith('/vendor/')) failed.push(r.url());
      });
      await signIn(page, LIST);
      await page.waitForSelector('#view svg.mini-board');
      await expectSet(page, 'standard', 'after the sign-in');

      await page.goto(world.standin.url + LIST);
      await page.waitForSelector('#view svg.mini-board');
      await expectFirstDrawing(page, 'standard', 'loaded directly');
      await expectSet(page, 'standard', 'loaded directly');

      // The live event reaches the boards already drawn: the same elements show the new set.
      await until(async () => (await standinGet(world.standin, 'live')).streams.some((s) => s.member === 'anna'), "anna's live stream");
      await page.evaluate(() => {
        window.__drawn = [...document.querySelectorAll('#view svg.mini-board')];
      });
      await standinSet(world.standin, 'live', { to: 'anna', event: 'board-settings', data: { pieceSet: 'edel' } });
      await expectSet(page, 'edel', 'after the live event');
      assert.equal(await page.evaluate(() => window.__drawn.every((svg) => svg.isConnected)), true, 'the mini boards were not drawn again');

      await goInApp(page, '/menue/einstellungen');
      await page.check('#board-set-fein');
      await page.waitForSelector('#board-set-fein:checked:not([disabled])');
      await goInApp(page, LIST);
      await page.waitForSelector('#view svg.mini-board');
      await expectSet(page, 'fein', 'after the switch in the settings');
      // The settings page asks the stand-in for a push key it does not know yet: a 404 outside the pieces.
      assert.deepEqual(problems.filter((p) => !/Failed to load resource.*404/.test(p)), []);
      assert.deepEqual(failed, []);
    } finally {
      await context.close();
      await standinSet(world.standin, 'oauth', { autoLogin: null });
      await standinSet(world.standin, 'board', { nick: 'anna', pieceSet: null });
    }
  });
});

describe('a chosen set whose sprite cannot be loaded on the first load', () => {
  const rows = [
    ['answering 404', { status: 404, contentType: 'text/plain', body: 'not found' }],
    ['answering an HTML page with status 200', { status: 200, contentType: 'text/html', body: '<!doctype html><html><body><p>Startseite</p></body></html>' }],
  ];
  for (const [why, answer] of rows) {
    test(`shows the default set on the game board and the mini boards (${why})`, async () => {
      await standinSet(world.standin, 'board', { nick: 'anna', pieceSet: 'edel' });
      await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
      const context = await world.browser.newContext({ locale: 'de-DE', viewport: { width: 1000, height: 900 } });
      try {
        await context.route('**/vendor/pieces/edel/sprite.svg', (route) => route.fulfill(answer));
        const page = await context.newPage();
        const problems = await watchPage(page);
        await signIn(page, '/partien/4711');
        await page.reload();
        await page.waitForSelector('#view vk-board');
        assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-figuren')), 'edel');
        await expectSet(page, 'tessary', 'the game board');
        await goInApp(page, LIST);
        await page.waitForSelector('#view svg.mini-board');
        await expectSet(page, 'tessary', 'the mini boards');
        assert.deepEqual(problems.filter((p) => !/Failed to load resource.*404/.test(p)), []);
      } finally {
        await context.close();
        await standinSet(world.standin, 'oauth', { autoLogin: null });
        await standinSet(world.standin, 'board', { nick: 'anna', pieceSet: null });
      }
    });
  }
});
