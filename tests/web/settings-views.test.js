// The settings page in jsdom: the desktop card against a scripted shell (failed and half-done saves, the
// update check's answers over the page's lifetime, secondary windows) and the board card while a save runs.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();
globalThis.HTMLElement ??= win.HTMLElement;

const { t } = await import('../../webapp/app/i18n.js');
const { API_FEATURES } = await import('../../webapp/app/config.js');
const { createShellCard } = await import('../../webapp/app/menu/settings/shell-card.js');
const { mountBoardCard } = await import('../../webapp/app/menu/settings/board-card.js');
const boardStyle = await import('../../webapp/app/boardstyle.js');
const { mountPushCard } = await import('../../webapp/app/menu/settings/push-card.js');

async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
}

/** A shell of the Linux kind whose answers a test changes; every call is logged. */
function fakeShell(over = {}) {
  const log = [];
  const values = { closeAction: 'ask', autostart: false };
  const shell = {
    log,
    values,
    isNative: true,
    isSecondary: false,
    canCheckUpdates: true,
    nativeOs: () => null,
    webPackage: () => null,
    shellInfo: () => ({ name: 'veldaKorrin', version: '0.8.4' }),
    shellSettingKeys: () => ['closeAction', 'autostart'],
    async getShellSetting(key) {
      log.push(`get ${key}`);
      return values[key];
    },
    async setShellSetting(key, value) {
      log.push(`set ${key}=${value}`);
      return shell.setAnswer(key, value);
    },
    setAnswer(key, value) {
      values[key] = value;
      return { ok: true };
    },
    checkForUpdates: async () => 'none',
    aborted: null,
    onUpdateAborted(fn) {
      shell.aborted = fn;
      return true;
    },
    ...over,
  };
  return shell;
}

function slot() {
  const el = win.document.createElement('div');
  win.document.body.append(el);
  return el;
}

function change(el, selector, checked = true) {
  const input = el.querySelector(selector);
  input.checked = checked;
  input.dispatchEvent(new win.Event('change', { bubbles: true }));
}

describe('the desktop card', () => {
  test('a failed save shows shell.saveFailed as an alert and the value the shell holds', async () => {
    const shell = fakeShell({ setAnswer: () => ({ ok: false, reason: 'error' }) });
    const el = slot();
    await createShellCard(shell).mount(el);
    change(el, 'input[name="closeAction"][value="tray"]');
    await settle();
    assert.deepEqual(shell.log, ['get closeAction', 'get autostart', 'set closeAction=tray', 'get closeAction', 'get autostart']);
    assert.equal(el.querySelector('input[name="closeAction"]:checked').value, 'ask');
    const msg = el.querySelector('[data-msg="closeAction"]');
    assert.equal(msg.getAttribute('role'), 'alert');
    assert.equal(msg.textContent, t('shell.saveFailed'));
    assert.equal(el.querySelector('[data-msg="autostart"]').hidden, true);
  });

  test('"approval" is a status under the switch, which shows the value the shell holds', async () => {
    const shell = fakeShell({
      setAnswer(key, value) {
        shell.values[key] = value;
        return { ok: false, reason: 'approval' };
      },
    });
    const el = slot();
    await createShellCard(shell).mount(el);
    change(el, '#shell-autostart');
    assert.equal(el.querySelector('#shell-autostart').disabled, true, 'the switch waits for the shell');
    await settle();
    assert.equal(el.querySelector('#shell-autostart').checked, true);
    const msg = el.querySelector('[data-msg="autostart"]');
    assert.equal(msg.getAttribute('role'), 'status');
    assert.equal(msg.textContent, t('shell.approval'));
  });

  test('a stored close action of another kind and an autostart of the text "true" show the defaults', async () => {
    const shell = fakeShell();
    Object.assign(shell.values, { closeAction: 'Tray', autostart: 'true' });
    const el = slot();
    await createShellCard(shell).mount(el);
    assert.equal(el.querySelector('input[name="closeAction"]:checked').value, 'ask');
    assert.equal(el.querySelector('#shell-autostart').checked, false);
  });

  test('"unavailable" takes the button away, also when the page is opened again', async () => {
    const shell = fakeShell({ checkForUpdates: async () => 'unavailable' });
    const card = createShellCard(shell);
    const first = slot();
    await card.mount(first);
    first.querySelector('[data-update]').click();
    await settle();
    assert.equal(first.querySelector('[data-update]'), null);
    assert.ok(first.querySelector('[data-card="shell"]'), 'the rest of the card stays');
    const again = slot();
    await card.mount(again);
    assert.equal(again.querySelector('[data-update]'), null);
  });

  test('the update button: busy while checking, waiting while installing, back after an abort', async () => {
    let answer;
    const shell = fakeShell({ checkForUpdates: () => new Promise((r) => (answer = r)) });
    const el = slot();
    await createShellCard(shell).mount(el);
    const button = () => el.querySelector('[data-update]');
    const status = () => el.querySelector('[data-update-status]').textContent;
    shell.aborted?.(); // an abort before any check changes nothing
    button().click();
    await settle();
    assert.deepEqual([button().textContent, button().disabled, status()], [t('shell.updatesBusy'), true, t('shell.updatesBusy')]);
    answer('installing');
    await settle();
    assert.deepEqual([button().textContent, button().disabled], [t('shell.updatesInstalling'), true]);
    shell.aborted();
    assert.deepEqual([button().textContent, button().disabled, button().getAttribute('aria-busy'), status()], [t('shell.updates'), false, null, '']);
  });

  test('without a tray icon "tray" cannot be chosen and the card says why; the shell\'s word brings it back', async () => {
    let trayChanged = null;
    const shell = fakeShell({
      tray: false,
      async trayAvailable() {
        shell.log.push('tray?');
        return shell.tray;
      },
      onTrayChange(fn) {
        trayChanged = fn;
        return true;
      },
    });
    shell.values.closeAction = 'tray';
    const el = slot();
    let current = true;
    await createShellCard(shell).mount(el, { isCurrent: () => current });
    const tray = () => el.querySelector('input[name="closeAction"][value="tray"]');
    const note = () => el.querySelector('[data-no-tray]');
    assert.deepEqual(shell.log, ['get closeAction', 'get autostart', 'tray?']);
    assert.deepEqual([tray().checked, tray().disabled], [true, true], 'a stored "tray" shows, but cannot be chosen again');
    assert.equal(tray().getAttribute('aria-describedby'), note().id);
    assert.equal(note().textContent, t('shell.noTray'));
    assert.equal(el.querySelector('#shell-autostart-hint').textContent, t('shell.autostartWindow'));
    for (const v of ['ask', 'quit']) assert.equal(el.querySelector(`input[value="${v}"]`).disabled, false, v);

    shell.tray = true;
    trayChanged();
    await settle();
    assert.deepEqual([tray().checked, tray().disabled, note()], [true, false, null]);
    assert.equal(el.querySelector('#shell-autostart-hint').textContent, t('shell.autostartTray'));

    current = false;
    shell.log.length = 0;
    trayChanged();
    await settle();
    assert.deepEqual(shell.log, [], 'a card no longer on screen does not ask again');
  });

  test('no card in a secondary window, nor in a browser; a shell with nothing to offer shows none either', async () => {
    const rows = [
      ['secondary window', { isSecondary: true }],
      ['browser', { isNative: false }],
      ['nothing offered', { shellInfo: () => null, shellSettingKeys: () => [], canCheckUpdates: false }],
    ];
    for (const [name, over] of rows) {
      const shell = fakeShell(over);
      const el = slot();
      await createShellCard(shell).mount(el);
      assert.equal(el.querySelector('[data-card="shell"]'), null, name);
      assert.deepEqual(shell.log, [], `${name}: the shell is not asked`);
    }
  });
});

// The page's one board style keeps the account's choice in the page's preferences: that global stays here.
describe('the board card', () => {
  const SETS = { sets: [{ id: 'fein', pieces: 'fein', light: '#eeeeee', dark: '#888888', name: { de: 'Fein' } }] };
  before(() => {
    globalThis.localStorage = win.localStorage;
  });
  after(() => {
    delete globalThis.localStorage;
  });
  beforeEach(async () => {
    API_FEATURES.boardSync = true;
    boardStyle.configure({ sync: () => true, uid: () => 101, lang: () => 'de' });
    await boardStyle.loadCatalog(async () => Response.json(SETS));
  });

  test('a board style from elsewhere does not redraw the card while a save runs; the answer does', async () => {
    let release;
    const { ctx, net, leave } = viewContext({
      win,
      user: { id: 101, nickname: 'anna' },
      routes: {
        'PATCH /api/me/board-settings': async () => {
          await new Promise((r) => (release = r));
          return { body: { success: true, boardSettings: { pieceSet: 'fein', notation: null } } };
        },
      },
    });
    const el = slot();
    mountBoardCard(el, ctx, { onDeviceChange() {} });
    await settle();
    change(el, '#board-set-fein');
    await settle();
    assert.deepEqual(net.bodies('/api/me/board-settings', 'PATCH'), [{ pieceSet: 'fein' }]);
    const drawn = el.querySelector('[data-card="board"]');
    assert.equal(drawn.getAttribute('aria-busy'), 'true');
    ctx.store.emit('board-style');
    assert.equal(el.querySelector('[data-card="board"]'), drawn, 'not drawn again during the save');
    release();
    await settle();
    assert.notEqual(el.querySelector('[data-card="board"]'), drawn);
    assert.equal(el.querySelector('input[name="pieceSet"]:checked').value, 'fein');
    assert.equal(el.querySelector('[data-card="board"]').getAttribute('aria-busy'), null);
    leave();
  });
});

describe('the notifications card of the desktop shells', () => {
  test('one switch, on by default, that the live stream\'s notifications read at once', async (t) => {
    // The shell's bridge has notify: the road is "native".
    const bridge = { notify() {} };
    globalThis.VK_NATIVE = bridge;
    t.after(() => delete globalThis.VK_NATIVE);
    const { ctx, storage } = viewContext({ win, native: bridge, user: { id: 101, nickname: 'anna' } });
    const el = slot();
    await mountPushCard(el, ctx);
    const input = el.querySelector('#push-native');
    assert.equal(input.checked, true);
    assert.equal(el.querySelectorAll('input').length, 1, 'nothing of the browser road');
    change(el, '#push-native', false);
    assert.equal(storage.local.getItem('vk.nativeNotify'), 'false');
  });
});
