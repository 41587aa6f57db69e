// The settings page in the fake shell, as anna: the close action and autostart reach the shell and show what
// it holds, a piece set is saved to her account, and a language switch redraws the page and tells the shell.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
let context = null;
after(async () => {
  await context?.close().catch(() => {});
});

const goInApp = (page, path) => page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);

test('settings in the desktop shell: close action, autostart, piece set and language', async () => {
  context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  signInThroughShell(shell);
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
  await page.waitForSelector('#header .bell');

  await goInApp(page, '/menue/einstellungen');
  await page.waitForSelector('[data-card="shell"] input[name="closeAction"][value="ask"]:checked');
  assert.equal(await page.textContent('#header h1, #header .title'), 'Einstellungen');

  await page.check('input[name="closeAction"][value="tray"]');
  await shell.waitFor('set_shell_setting');
  await page.waitForSelector('[data-card="shell"] input[name="closeAction"][value="tray"]:checked:not([disabled])');
  assert.equal(shell.settings.closeAction, 'tray');

  await page.check('#shell-autostart');
  await page.waitForFunction(() => document.querySelector('#shell-autostart')?.checked && !document.querySelector('#shell-autostart').disabled);
  assert.equal(shell.settings.autostart, true);
  assert.deepEqual(
    shell.named('set_shell_setting').map((m) => `${m.a.key}=${m.a.value}`),
    ['closeAction=tray', 'autostart=true'],
  );

  // Board sync is on for the stand-in: the set goes to anna's account.
  await page.waitForSelector('#board-set-fein');
  await page.check('#board-set-fein');
  await page.waitForSelector('#board-set-fein:checked:not([disabled])');
  const boards = await standinGet(world.standin, 'board');
  assert.equal(boards.anna.pieceSet, 'fein');

  const before = shell.named('set_language').length;
  await page.check('#pref-lang-en');
  await page.waitForFunction(() => document.querySelector('[data-card="shell"] h2')?.textContent === 'Desktop app');
  assert.equal(await page.textContent('#header h1, #header .title'), 'Settings');
  assert.equal(shell.named('set_language').slice(before).at(-1)?.a.lang, 'en');
  assert.equal(await page.isChecked('#pref-lang-en'), true);
  assert.deepEqual(problems, []);
});

test('the desktop card without a tray icon: "tray" is not choosable and the card says why, until a host comes', async () => {
  const own = await world.browser.newContext({ locale: 'de-DE' });
  try {
    const page = await own.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    shell.tray = false;
    shell.settings.closeAction = 'tray';
    const problems = await watchPage(page);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await goInApp(page, '/menue/einstellungen');
    await page.waitForSelector('[data-card="shell"] input[name="closeAction"][value="tray"]:checked[disabled]');
    assert.equal(
      await page.textContent('[data-card="shell"] [data-no-tray]'),
      'Ihre Arbeitsumgebung zeigt keinen Infobereich an: Statt dort weiterzulaufen, wird das Fenster minimiert.',
    );
    assert.equal(await page.textContent('#shell-autostart-hint'), 'Ohne Infobereich startet veldaKorrin dann mit geöffnetem Fenster.');
    await page.check('input[name="closeAction"][value="quit"]');
    await page.waitForSelector('[data-card="shell"] input[name="closeAction"][value="quit"]:checked:not([disabled])');
    assert.equal(shell.settings.closeAction, 'quit');

    await shell.setTray(page, true);
    await page.waitForSelector('[data-card="shell"] input[name="closeAction"][value="tray"]:not([disabled])');
    assert.equal(await page.locator('[data-card="shell"] [data-no-tray]').count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await own.close().catch(() => {});
  }
});

test('the arrow keys walk the language and the appearance radios: the focus stays on the chosen one through the redraw', async () => {
  const own = await world.browser.newContext({ locale: 'de-DE' });
  try {
    const page = await own.newPage();
    await installFakeShell(page, { env: { apiBase: world.standin.url } });
    const problems = await watchPage(page);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await goInApp(page, '/menue/einstellungen');
    await page.waitForSelector('[data-card="shell"]');
    // [group, the values in order]: each Down chooses the next; the language redraws the whole page on the way.
    const groups = [
      ['lang', ['de', 'en', 'fr', 'es', 'it', 'ru']],
      ['theme', ['auto', 'light', 'dark']],
    ];
    for (const [name, values] of groups) {
      await page.focus(`#pref-${name}-${values[0]}`);
      for (const value of values.slice(1)) {
        // Marks what stands now, so that a redraw shows as new elements.
        await page.evaluate(() => document.querySelectorAll('#view input').forEach((i) => (i.dataset.before = '')));
        await page.keyboard.press('ArrowDown');
        await page.waitForFunction(
          ([name, value]) => {
            const a = document.activeElement;
            const done = !document.getElementById('view').hasAttribute('aria-busy');
            return done && a?.id === `pref-${name}-${value}` && a.checked && (name !== 'lang' || document.documentElement.lang === value);
          },
          [name, value],
        );
        if (name === 'lang') {
          assert.equal(await page.evaluate(() => 'before' in document.activeElement.dataset), false, `the page was drawn anew for ${value}`);
        }
      }
    }
    assert.equal(await page.textContent('#header h1, #header .title'), 'Настройки');
    assert.deepEqual(problems, []);
  } finally {
    await own.close().catch(() => {});
  }
});
