// Live events in Chromium (anna's account speaks German) against the stand-in's real stream, inside the fake shell: the notice of a
// focused window, the shell's notification of an unfocused one and its click, the relay to a secondary
// window, the stream's end at sign-out, a 429 and the recovery after it.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, until, watchPage } from './harness.mjs';

const world = standinAndChromium();
const contexts = [];
afterEach(async () => {
  for (const c of contexts.splice(0)) await c.close().catch(() => {});
  world.standin.faults.clear();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  await standinSet(world.standin, 'live', { close: true });
});

async function openStreams(nick, count, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const { streams } = await standinGet(world.standin, 'live');
    const mine = streams.filter((s) => s.member === nick);
    if (mine.length === count) return mine;
    if (Date.now() > end) assert.fail(`${nick}: ${mine.length} open streams, not ${count}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** A main window of the fake shell with anna signed in and her stream open. */
async function annaInShell(context) {
  const page = await context.newPage();
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  signInThroughShell(shell);
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
  await page.waitForSelector('#header .bell');
  await openStreams('anna', 1);
  return { shell, page, problems };
}

const fromBert = (over = {}) => standinSet(world.standin, 'live', { to: 'anna', type: 'zug', gameId: 4711, triggeredBy: 'bert', ...over });
const goInApp = (page, path) => page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
const setFocus = (page, focused) => page.evaluate((f) => (document.hasFocus = () => f), focused);

test('an event from bert: a notice while focused, the shell’s notification while not, a click that lands on the game', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  contexts.push(context);
  const { shell, page, problems } = await annaInShell(context);

  await setFocus(page, true);
  await fromBert();
  const notice = await page.waitForSelector('.toast:has-text("Neuer Zug in Partie 4711")');
  assert.equal(await notice.$eval('button', (b) => b.textContent), 'Ansehen');
  assert.deepEqual(shell.named('notify'), [], 'a focused window shows no desktop notification');
  await notice.$eval('button', (b) => b.click());
  await page.waitForURL(world.standin.url + '/partien/4711');

  await goInApp(page, '/');
  await page.waitForSelector('#view [data-view="home"]');
  await setFocus(page, false);
  await fromBert({ type: 'nachricht', gameId: null });
  await fromBert();
  await until(() => shell.named('notify').length >= 2, 'both notifications');
  assert.deepEqual(
    shell.named('notify').map((m) => m.a),
    [
      { title: 'veldaKorrin', text: 'Neue Nachricht', target: '/nachrichten' },
      { title: 'veldaKorrin', text: 'Neuer Zug in Partie 4711', target: '/partien/4711' },
    ],
  );
  assert.equal(await page.locator('.toast').count(), 0, 'no notice beside the notification');

  await shell.push(page, 'click', '/partien/4711');
  await page.waitForURL(world.standin.url + '/partien/4711');

  // The member's own action announces nothing.
  await goInApp(page, '/');
  const before = shell.named('notify').length;
  await fromBert({ triggeredBy: 'anna', gameId: 4712 });
  await fromBert({ type: 'partieende', gameId: 4713 });
  await page.waitForFunction(() => true);
  // The events come in order: once the game's end is notified, anna's own event has been heard too.
  await until(() => shell.named('notify').length > before, 'the notification of the game end');
  assert.deepEqual(shell.named('notify').slice(before).map((m) => m.a.text), ['Partie 4713 ist beendet']);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a secondary window gets each game event over the channel and opens no stream; sign-out ends the stream', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  contexts.push(context);
  const { page } = await annaInShell(context);

  const second = await context.newPage();
  await installFakeShell(second, { env: { apiBase: world.standin.url, windowRole: 'secondary', windowKey: 'partie-4711', closeRequest: false } });
  await second.goto(world.standin.url + '/partien/4711');
  await second.waitForSelector('#view [data-view]');
  await second.evaluate(async () => {
    const { store } = await import('/app/store.js');
    window.__events = [];
    store.on('game-event', (ev) => window.__events.push(ev.type + ' ' + ev.gameId));
  });
  await fromBert({ type: 'remis_angebot' });
  await second.waitForFunction(() => window.__events.length === 1);
  assert.deepEqual(await second.evaluate(() => window.__events), ['remis_angebot 4711']);
  await openStreams('anna', 1);

  await page.evaluate(async () => (await import('/app/auth.js')).logout());
  await openStreams('anna', 0, 5000);
  await new Promise((r) => setTimeout(r, 2500));
  await openStreams('anna', 0, 0);
  await context.close();
});

test('a 429 pauses the stream for a minute; the next connection opens it again', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  contexts.push(context);
  await context.clock.install();
  const { page } = await annaInShell(context);
  world.standin.faults.add({ path: '/api/notifications/stream', status: 429, retryAfter: 60, times: 1 });
  await standinSet(world.standin, 'live', { close: true });
  await openStreams('anna', 0);
  const refused = page.waitForResponse((r) => r.url().endsWith('/api/notifications/stream') && r.status() === 429);
  await page.clock.runFor(2100);
  await refused;
  await page.clock.runFor(30000);
  await new Promise((r) => setTimeout(r, 300));
  await openStreams('anna', 0, 0);
  await page.clock.runFor(30500);
  await openStreams('anna', 1);
  await fromBert({ type: 'partie_neu', gameId: 4799 });
  await page.waitForSelector('.toast:has-text("Neue Partie 4799")');
  await context.close();
});
