// The close question in the fake shell: what reaches the shell (shown, the answer, the remembered close
// action) for each way of answering, repeated requests, double clicks, Escape, and a save that hangs.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();
const contexts = [];
afterEach(async () => {
  for (const c of contexts.splice(0)) await c.close().catch(() => {});
});

/** A fresh main window of the fake shell on a page that has registered its close handler. */
async function openPage() {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  contexts.push(context);
  const page = await context.newPage();
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.waitForFunction(() => typeof window.__vkCloseRequest === 'function');
  return { page, shell };
}

const request = (page, id) => page.evaluate((i) => void window.__vkCloseRequest(i), id);
const shellLog = (shell) => shell.commands.filter((m) => /^close_request|^set_shell_setting$/.test(m.c)).map((m) => (m.c === 'close_request_answer' ? `answer ${m.a.id} ${m.a.answer}` : m.c === 'set_shell_setting' ? `save ${m.a.key}=${m.a.value}` : 'shown'));

async function answered(shell, count, timeout = 4000) {
  const end = Date.now() + timeout;
  while (shell.named('close_request_answer').length < count) {
    if (Date.now() > end) assert.fail(`${shell.named('close_request_answer').length} answers, not ${count}: ${shellLog(shell)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  await new Promise((r) => setTimeout(r, 150)); // nothing more may follow
}

describe('the close question', () => {
  test('its content, focus on "Quit", and "shown" at once', async () => {
    const { page, shell } = await openPage();
    await request(page, 1);
    await page.waitForSelector('dialog.close-ask[open]');
    await shell.waitFor('close_request_shown');
    const d = await page.evaluate(() => {
      const dlg = document.querySelector('dialog.close-ask');
      return {
        title: dlg.querySelector('#close-ask-t').textContent,
        labelled: dlg.getAttribute('aria-labelledby'),
        remember: dlg.querySelector('.close-remember [data-close-remember]').checked,
        buttons: [...dlg.querySelectorAll('.dialog-buttons button')].map((b) => `${b.value}:${b.textContent}`),
        focused: document.activeElement?.value,
        text: dlg.querySelector('#close-ask-d').textContent,
      };
    });
    assert.deepEqual({ ...d, text: undefined }, {
      title: 'Close veldaKorrin',
      labelled: 'close-ask-t',
      remember: false,
      buttons: ['quit:Quit', 'tray:Keep running in the notification area', 'cancel:Cancel'],
      focused: 'quit',
      text: undefined,
    });
    assert.match(d.text, /notification area/);
    assert.doesNotMatch(d.text, /clock|bottom right/);
    await page.click('dialog.close-ask button[value="quit"]');
    await answered(shell, 1);
    assert.deepEqual(shellLog(shell), ['shown', 'answer 1 quit']);
  });

  const rows = [
    ['remember + tray: the close action is saved before the answer', true, 'tray', ['shown', 'save closeAction=tray', 'answer 1 tray']],
    ['remember + cancel saves nothing', true, 'cancel', ['shown', 'answer 1 cancel']],
    ['tray without remember saves nothing', false, 'tray', ['shown', 'answer 1 tray']],
  ];
  for (const [name, remember, choice, expected] of rows) {
    test(name, async () => {
      const { page, shell } = await openPage();
      await request(page, 1);
      await page.waitForSelector('dialog.close-ask[open]');
      if (remember) await page.check('[data-close-remember]');
      await page.click(`dialog.close-ask button[value="${choice}"]`);
      await answered(shell, 1);
      assert.deepEqual(shellLog(shell), expected);
      assert.equal(shell.settings.closeAction, expected.includes('save closeAction=tray') ? 'tray' : 'ask');
      assert.equal(await page.locator('dialog.close-ask').count(), 0);
      });
  }

  test('Escape answers "cancel"; a second Escape adds nothing', async () => {
    const { page, shell } = await openPage();
    await request(page, 1);
    await page.waitForSelector('dialog.close-ask[open]');
    await page.check('[data-close-remember]');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await answered(shell, 1);
    assert.deepEqual(shellLog(shell), ['shown', 'answer 1 cancel']);
  });

  test('a second request while the question is open joins it: one dialog, "shown" again, one answer for both', async () => {
    const { page, shell } = await openPage();
    await request(page, 1);
    await page.waitForSelector('dialog.close-ask[open]');
    await page.focus('dialog.close-ask button[value="cancel"]');
    await request(page, 2);
    await page.waitForFunction(() => document.activeElement?.value === 'quit');
    assert.equal(await page.locator('dialog.close-ask').count(), 1);
    await page.click('dialog.close-ask button[value="tray"]');
    await answered(shell, 2);
    assert.deepEqual(shellLog(shell).sort(), ['answer 1 tray', 'answer 2 tray', 'shown', 'shown']);
  });

  test('a double click answers once', async () => {
    const { page, shell } = await openPage();
    await request(page, 1);
    await page.waitForSelector('dialog.close-ask[open]');
    await page.dblclick('dialog.close-ask button[value="quit"]');
    await answered(shell, 1);
    assert.deepEqual(shellLog(shell), ['shown', 'answer 1 quit']);
  });

  test('a save that never settles still lets the answer go out after about 2 s', async () => {
    const { page, shell } = await openPage();
    shell.answer('set_shell_setting', () => new Promise(() => {}));
    await request(page, 1);
    await page.waitForSelector('dialog.close-ask[open]');
    await page.check('[data-close-remember]');
    const clicked = Date.now();
    await page.click('dialog.close-ask button[value="tray"]');
    await answered(shell, 1, 4000);
    const took = Date.now() - clicked;
    assert.ok(took > 1500 && took < 3500, `${took} ms`);
    assert.deepEqual(shellLog(shell), ['shown', 'save closeAction=tray', 'answer 1 tray']);
  });
});

describe('the close question without a tray icon', () => {
  test('offers quit and cancel with the line why; once a host is back, the next question offers the tray again', async () => {
    const { page, shell } = await openPage();
    await shell.setTray(page, false);
    await shell.requestClose(page, 1);
    await page.waitForSelector('dialog.close-ask[open]');
    await shell.waitFor('close_request_shown');
    const seen = () =>
      page.evaluate(() => {
        const dlg = document.querySelector('dialog.close-ask');
        return {
          buttons: [...dlg.querySelectorAll('.dialog-buttons button')].map((b) => b.value),
          text: dlg.querySelector('#close-ask-d').textContent,
        };
      });
    assert.deepEqual(await seen(), {
      buttons: ['quit', 'cancel'],
      text: 'Your desktop shows no notification area, so veldaKorrin cannot keep running there.',
    });
    await page.check('[data-close-remember]');
    await page.click('dialog.close-ask button[value="cancel"]');
    await answered(shell, 1);
    assert.deepEqual(shellLog(shell), ['shown', 'answer 1 cancel']);

    await shell.setTray(page, true);
    await shell.requestClose(page, 2);
    await page.waitForSelector('dialog.close-ask[open]');
    assert.deepEqual((await seen()).buttons, ['quit', 'tray', 'cancel']);
    await page.click('dialog.close-ask button[value="tray"]');
    await answered(shell, 2);
    assert.deepEqual(shellLog(shell), ['shown', 'answer 1 cancel', 'shown', 'answer 2 tray']);
  });
});
