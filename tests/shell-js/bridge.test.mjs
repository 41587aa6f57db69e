import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { composeInitScript } from '../../tools/fakeshell/initscript.mjs';
import {
  MAIN_ENV,
  SECONDARY_ENV,
  SECRET,
  RawAnswer,
  deferred,
  openPage,
  refuse,
  settle,
} from './page.mjs';

const VALUES = ['apiBase', 'clientId', 'redirectUri', 'appVersion', 'website', 'appUrl', 'authBrowser', 'windowRole',
  'windowKey', 'shellName', 'shellVersion', 'shellSettings'];
const FUNCTIONS = ['getShellSetting', 'setShellSetting', 'checkForUpdates', 'setLanguage', 'onUpdateAborted', 'openAuth',
  'cancelAuth', 'onAuthRedirect', 'openExternal', 'notify', 'onNotificationClick', 'openWindow', 'openInMain',
  'onNavigate', 'setTitle', 'secureGet', 'secureSet', 'secureRemove', 'saveFile'];

// Copies a value out of the page's realm so that deepEqual compares content, not prototypes.
const plain = (value) => structuredClone(value);
const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));

describe('bridge object', () => {
  const roles = [
    { name: 'main window', env: MAIN_ENV, extra: ['onCloseRequest', 'closeRequestShown', 'trayAvailable', 'onTrayChange'] },
    { name: 'secondary window', env: SECONDARY_ENV, extra: [] },
    { name: 'main window without closeRequest', env: { ...MAIN_ENV, closeRequest: false }, extra: [] },
    { name: 'secondary window with closeRequest', env: { ...SECONDARY_ENV, closeRequest: true }, extra: [] },
    { name: 'main window, apple and zahlung on', env: { ...MAIN_ENV, apple: true, zahlung: true },
      extra: ['appleSignIn', 'onCloseRequest', 'closeRequestShown', 'trayAvailable', 'onTrayChange', 'openPayment'] },
    { name: 'environment that is no object', env: null, extra: [] },
  ];
  for (const { name, env, extra } of roles) {
    test(`members of a ${name}, in order`, () => {
      const { native } = openPage({ env });
      assert.deepEqual(Object.keys(native), [...VALUES, ...FUNCTIONS, ...extra]);
      for (const key of [...FUNCTIONS, ...extra]) assert.equal(typeof native[key], 'function', key);
    });
  }

  test('environment values are copied; the role decides windowRole and windowKey', () => {
    const main = openPage().native;
    for (const key of ['apiBase', 'clientId', 'redirectUri', 'appVersion', 'website', 'appUrl', 'shellName', 'shellVersion']) {
      assert.equal(main[key], MAIN_ENV[key], key);
    }
    assert.equal(main.windowRole, 'main');
    assert.ok(Object.hasOwn(main, 'windowKey'));
    assert.equal(main.windowKey, undefined);
    for (const key of ['webappCommit', 'env', 'zahlung', 'apple', 'closeRequest']) assert.ok(!(key in main), key);

    const secondary = openPage({ env: SECONDARY_ENV }).native;
    assert.equal(secondary.windowRole, 'secondary');
    assert.equal(secondary.windowKey, 'brett7');
  });

  test('only the exact role "secondary" makes a secondary window', () => {
    for (const windowRole of ['Secondary', 'secondary ', 'zweites', undefined]) {
      const { native } = openPage({ env: { ...MAIN_ENV, windowRole, windowKey: 'k' } });
      assert.equal(native.windowRole, 'main', String(windowRole));
      assert.equal(native.windowKey, undefined);
    }
  });

  test('authBrowser is a non-empty string or null', () => {
    const cases = [['Firefox', 'Firefox'], ['', null], [null, null], [undefined, null], [0, null], [['Brave'], null]];
    for (const [given, expected] of cases) {
      assert.equal(openPage({ env: { ...MAIN_ENV, authBrowser: given } }).native.authBrowser, expected, String(given));
    }
  });

  test('shellSettings is a frozen copy, or a frozen empty list', () => {
    const env = { ...MAIN_ENV, shellSettings: ['closeAction', 'autostart'] };
    const page = openPage({ env });
    page.run("__VK_SHELL__.shellSettings.push('language')");
    assert.deepEqual(plain(page.native.shellSettings), ['closeAction', 'autostart']);
    assert.ok(Object.isFrozen(page.native.shellSettings));
    for (const shellSettings of ['closeAction', null, { 0: 'closeAction' }]) {
      const { native } = openPage({ env: { ...MAIN_ENV, shellSettings } });
      assert.deepEqual(plain(native.shellSettings), []);
      assert.ok(Object.isFrozen(native.shellSettings));
    }
  });

  test('the page cannot reassign, extend or change what the shell defined', () => {
    const page = openPage();
    const attempts = [
      'VK_NATIVE = {}',
      'window.VK_NATIVE = {}',
      'VK_NATIVE.notify = () => true',
      'VK_NATIVE.extra = 1',
      'delete VK_NATIVE.notify',
      "VK_NATIVE.shellSettings.push('language')",
      'VK_NATIVE.shellSettings[0] = "x"',
      '__VK_SHELL__ = {}',
      '__VK_SHELL__.windowRole = "secondary"',
      '__vkShellPing = () => {}',
      '__vkCloseRequest = () => {}',
      '__vkUpdateAborted = () => {}',
      '__vkTrayChanged = () => {}',
    ];
    for (const code of attempts) {
      assert.throws(() => page.run(`'use strict'; ${code}`), { name: 'TypeError' }, code);
    }
    for (const name of ['VK_NATIVE', '__VK_SHELL__', '__vkShellPing']) {
      assert.equal(page.run(`delete window.${name}; typeof window.${name}`), name === '__vkShellPing' ? 'function' : 'object');
    }
    assert.equal(page.native.windowRole, 'main');
    assert.deepEqual(plain(page.native.shellSettings), ['closeAction', 'autostart']);

    const descriptor = (name) => Object.getOwnPropertyDescriptor(page.win, name);
    assert.deepEqual({ ...descriptor('__VK_SHELL__'), value: undefined },
      { value: undefined, writable: false, enumerable: false, configurable: false });
    assert.ok(Object.isFrozen(page.win.__VK_SHELL__));
    assert.deepEqual({ ...descriptor('VK_NATIVE'), value: undefined },
      { value: undefined, writable: false, enumerable: true, configurable: false });
    assert.ok(Object.isFrozen(page.native));
    for (const name of ['__vkShellPing', '__vkCloseRequest', '__vkUpdateAborted', '__vkTrayChanged']) {
      assert.equal(typeof descriptor(name).value, 'function', name);
      assert.equal(descriptor(name).writable, false, name);
      assert.equal(descriptor(name).configurable, false, name);
    }
  });

  test('the script adds exactly the shell globals to the page', () => {
    const page = openPage();
    const added = Object.getOwnPropertyNames(page.win).filter((name) => !page.globalsBefore.includes(name));
    assert.deepEqual(added.sort(), ['VK_NATIVE', '__VK_SHELL__', '__vkCloseRequest', '__vkShellPing', '__vkTrayChanged', '__vkUpdateAborted']);
  });
});

describe('commands on the wire', () => {
  test('every command carries the window secret, the name and one argument object', async () => {
    const page = openPage();
    await page.native.getShellSetting('closeAction');
    await page.native.checkForUpdates();
    assert.deepEqual(page.sent, [
      { k: SECRET, c: 'get_shell_setting', a: { key: 'closeAction' } },
      { k: SECRET, c: 'check_for_updates', a: {} },
    ]);
  });

  // Each row: the call, the command it must send and its argument object as the shell reads it.
  const mapping = [
    ['getShellSetting(7)', (n) => n.getShellSetting(7), 'get_shell_setting', { key: '7' }],
    ['setShellSetting with a value', (n) => n.setShellSetting('autostart', true), 'set_shell_setting', { key: 'autostart', value: true }],
    ['setShellSetting passes objects as they are', (n) => n.setShellSetting('closeAction', { a: [1] }), 'set_shell_setting',
      { key: 'closeAction', value: { a: [1] } }],
    ['checkForUpdates', (n) => n.checkForUpdates(), 'check_for_updates', {}],
    ['setLanguage', (n) => n.setLanguage('fr'), 'set_language', { lang: 'fr' }],
    ['setLanguage without a language', (n) => n.setLanguage(), 'set_language', { lang: '' }],
    ['openAuth without options', (n) => n.openAuth('https://app.vk.test/oauth/authorize'), 'open_auth',
      { url: 'https://app.vk.test/oauth/authorize', via: 'system' }],
    ['openAuth via fenster', (n) => n.openAuth('u', { via: 'fenster' }), 'open_auth', { url: 'u', via: 'fenster' }],
    ['openAuth via Fenster', (n) => n.openAuth('u', { via: 'Fenster' }), 'open_auth', { url: 'u', via: 'system' }],
    ['openAuth via something else', (n) => n.openAuth('u', { via: 'popup' }), 'open_auth', { url: 'u', via: 'system' }],
    ['cancelAuth', (n) => n.cancelAuth(), 'cancel_auth', {}],
    ['openExternal', (n) => n.openExternal('https://www.vk.test/hilfe'), 'open_external', { url: 'https://www.vk.test/hilfe' }],
    ['notify with a target', (n) => n.notify('veldaKorrin', 'Zug in Partie 4', '/partie/4'), 'notify',
      { title: 'veldaKorrin', text: 'Zug in Partie 4', target: '/partie/4' }],
    ['notify with an empty target', (n) => n.notify('t', 'x', ''), 'notify', { title: 't', text: 'x', target: '/' }],
    ['notify without a target', (n) => n.notify('t', 'x'), 'notify', { title: 't', text: 'x', target: '/' }],
    ['notify with target null', (n) => n.notify('t', 'x', null), 'notify', { title: 't', text: 'x', target: '/' }],
    ['notify turns values into text', (n) => n.notify(1, null, 2), 'notify', { title: '1', text: 'null', target: '2' }],
    ['openWindow without options', (n) => n.openWindow('/partie/4'), 'open_window', { path: '/partie/4', key: '', title: null }],
    ['openWindow with key and title', (n) => n.openWindow('/partie/4', { key: 'p4', title: 'Partie 4' }), 'open_window',
      { path: '/partie/4', key: 'p4', title: 'Partie 4' }],
    ['openWindow with falsy key and title', (n) => n.openWindow('/a', { key: 0, title: '' }), 'open_window',
      { path: '/a', key: '', title: null }],
    ['openInMain', (n) => n.openInMain('/partien'), 'open_in_main', { path: '/partien' }],
    ['setTitle', (n) => n.setTitle('Partie 4'), 'set_title', { title: 'Partie 4' }],
    ['setTitle without a title', (n) => n.setTitle(), 'set_title', { title: '' }],
    ['secureGet', (n) => n.secureGet('tokens'), 'secure_get', { key: 'tokens' }],
    ['secureSet an object', (n) => n.secureSet('tokens', { accessToken: 'a', expiresAt: 5 }), 'secure_set',
      { key: 'tokens', value: '{"accessToken":"a","expiresAt":5}' }],
    ['secureSet a text', (n) => n.secureSet('k', 'x'), 'secure_set', { key: 'k', value: '"x"' }],
    ['secureSet undefined', (n) => n.secureSet('k', undefined), 'secure_set', { key: 'k', value: 'null' }],
    ['secureSet null', (n) => n.secureSet('k', null), 'secure_set', { key: 'k', value: 'null' }],
    ['secureRemove', (n) => n.secureRemove('tokens'), 'secure_remove', { key: 'tokens' }],
    ['saveFile', (n) => n.saveFile({ name: 'partie.pgn', text: '1. e4' }), 'save_file', { name: 'partie.pgn', text: '1. e4' }],
    ['saveFile with nothing given', (n) => n.saveFile({}), 'save_file', { name: '', text: '' }],
    ['closeRequestShown', (n) => n.closeRequestShown(), 'close_request_shown', {}],
  ];
  for (const [name, call, command, args] of mapping) {
    test(`${name} sends ${command}`, async () => {
      const page = openPage();
      await outcome(call(page.native));
      assert.deepEqual(page.sent, [{ k: SECRET, c: command, a: args }]);
    });
  }

  test('conditional members send their commands', async () => {
    const page = openPage({ env: { ...MAIN_ENV, apple: true, zahlung: true } });
    await outcome(page.native.appleSignIn({ nonce: 'n1' }));
    await outcome(page.native.appleSignIn());
    await outcome(page.native.openPayment('https://pay.vk.test/x', { returnPrefix: '/zahlung' }));
    await outcome(page.native.openPayment('https://pay.vk.test/x'));
    assert.deepEqual(page.sent.map(({ c, a }) => ({ c, a })), [
      { c: 'apple_sign_in', a: { nonce: 'n1' } },
      { c: 'apple_sign_in', a: { nonce: '' } },
      { c: 'open_payment', a: { url: 'https://pay.vk.test/x', returnPrefix: '/zahlung' } },
      { c: 'open_payment', a: { url: 'https://pay.vk.test/x', returnPrefix: '' } },
    ]);
  });
});

describe('replies and refusals', () => {
  // Each row: the call, the command's scripted reply and what the member must give the page.
  const ok = (value) => () => value;
  const replies = [
    ['getShellSetting', (n) => n.getShellSetting('closeAction'), 'get_shell_setting', ok('tray'), { value: 'tray' }],
    ['getShellSetting refused', (n) => n.getShellSetting('language'), 'get_shell_setting',
      refuse('unbekannte Einstellung: language'), { error: 'unbekannte Einstellung: language' }],
    ['setShellSetting', (n) => n.setShellSetting('autostart', true), 'set_shell_setting', ok({ ok: true }), { value: { ok: true } }],
    ['setShellSetting with reason', (n) => n.setShellSetting('autostart', true), 'set_shell_setting',
      ok({ ok: false, reason: 'write' }), { value: { ok: false, reason: 'write' } }],
    ['setShellSetting answered null', (n) => n.setShellSetting('autostart', true), 'set_shell_setting', ok(null),
      { value: { ok: false, reason: 'error' } }],
    ['setShellSetting answered text', (n) => n.setShellSetting('autostart', true), 'set_shell_setting', ok('ok'),
      { value: { ok: false, reason: 'error' } }],
    ['setShellSetting refused', (n) => n.setShellSetting('autostart', 'ja'), 'set_shell_setting',
      refuse('ungültiger Wert für autostart: "ja"'), { error: 'ungültiger Wert für autostart: "ja"' }],
    ['checkForUpdates', (n) => n.checkForUpdates(), 'check_for_updates', ok('none'), { value: 'none' }],
    ['checkForUpdates answered null', (n) => n.checkForUpdates(), 'check_for_updates', ok(null), { value: 'null' }],
    ['setLanguage', (n) => n.setLanguage('fr'), 'set_language', ok('fr'), { value: 'fr' }],
    ['setLanguage refused', (n) => n.setLanguage('xx'), 'set_language', refuse('language'), { value: null }],
    ['openAuth', (n) => n.openAuth('u'), 'open_auth', ok('veldakorrin://oauth/callback?code=c'),
      { value: 'veldakorrin://oauth/callback?code=c' }],
    ['openAuth ended without result', (n) => n.openAuth('u'), 'open_auth', ok(null), { value: null }],
    ['openAuth answered empty', (n) => n.openAuth('u'), 'open_auth', ok(''), { value: null }],
    ['openAuth refused', (n) => n.openAuth('u'), 'open_auth', refuse('not an auth url'), { error: 'not an auth url' }],
    ['cancelAuth', (n) => n.cancelAuth(), 'cancel_auth', ok(true), { value: true }],
    ['cancelAuth answered non-boolean', (n) => n.cancelAuth(), 'cancel_auth', ok('true'), { value: false }],
    ['openExternal', (n) => n.openExternal('mailto:a@vk.test'), 'open_external', ok(true), { value: true }],
    ['openExternal refused', (n) => n.openExternal('ftp://vk.test'), 'open_external', refuse('scheme'), { error: 'scheme' }],
    ['notify', (n) => n.notify('t', 'x'), 'notify', ok(true), { value: true }],
    ['notify without toasts', (n) => n.notify('t', 'x'), 'notify', ok(false), { value: false }],
    ['notify refused', (n) => n.notify('t', 'x'), 'notify', refuse('missing field `title`'), { value: false }],
    ['openWindow', (n) => n.openWindow('/a', { key: 'a' }), 'open_window', ok(true), { value: true }],
    ['openWindow refused', (n) => n.openWindow('/a', { key: 'a' }), 'open_window', refuse('window'), { value: false }],
    ['openInMain', (n) => n.openInMain('/a'), 'open_in_main', ok(true), { value: true }],
    ['openInMain bad path', (n) => n.openInMain('//a'), 'open_in_main', ok(false), { value: false }],
    ['setTitle', (n) => n.setTitle('x'), 'set_title', ok(null), { value: undefined }],
    ['secureGet', (n) => n.secureGet('tokens'), 'secure_get', ok('{"accessToken":"a"}'), { value: { accessToken: 'a' } }],
    ['secureGet of nothing stored', (n) => n.secureGet('tokens'), 'secure_get', ok(null), { value: null }],
    ['secureGet of a text that is no JSON', (n) => n.secureGet('tokens'), 'secure_get', ok('{kaputt'), { value: null }],
    ['secureGet refused', (n) => n.secureGet('tokens'), 'secure_get', refuse('keychain'), { error: 'keychain' }],
    ['secureSet', (n) => n.secureSet('k', 1), 'secure_set', ok(null), { value: undefined }],
    ['secureSet refused', (n) => n.secureSet('k', 1), 'secure_set', refuse('too large'), { error: 'too large' }],
    ['secureRemove refused', (n) => n.secureRemove('k'), 'secure_remove', refuse('keychain'), { error: 'keychain' }],
    ['saveFile', (n) => n.saveFile({ name: 'a', text: 'b' }), 'save_file', ok(true), { value: true }],
    ['saveFile cancelled', (n) => n.saveFile({ name: 'a', text: 'b' }), 'save_file', ok(false), { value: false }],
    ['saveFile refused', (n) => n.saveFile({ name: 'a', text: 'b' }), 'save_file', refuse('write'), { error: 'write' }],
    ['closeRequestShown refused', (n) => n.closeRequestShown(), 'close_request_shown', refuse('keine Rückfrage offen'),
      { error: 'keine Rückfrage offen' }],
  ];
  for (const [name, call, command, script, expected] of replies) {
    test(name, async () => {
      const page = openPage({ replies: { [command]: script } });
      const got = await outcome(call(page.native));
      // A refusal reaches the page as the plain text, not wrapped in an Error.
      assert.deepEqual(plain(got), expected);
    });
  }

  test('without the transport setLanguage, notify and openWindow fall back, the rest reject "Bridge nicht bereit"', async () => {
    for (const transport of ['missing', 'without postMessage']) {
      const page = transport === 'missing' ? openPage({ transport: false }) : openPage({ postMessage: 'not a function' });
      const n = page.native;
      assert.equal(await n.setLanguage('de'), null);
      assert.equal(await n.notify('t', 'x'), false);
      assert.equal(await n.openWindow('/a', { key: 'a' }), false);
      const rejecting = [
        () => n.getShellSetting('closeAction'), () => n.setShellSetting('autostart', true), () => n.checkForUpdates(),
        () => n.openAuth('u'), () => n.cancelAuth(), () => n.openExternal('https://vk.test'), () => n.openInMain('/'),
        () => n.setTitle('x'), () => n.secureGet('k'), () => n.secureSet('k', 1), () => n.secureRemove('k'),
        () => n.saveFile({ name: 'a', text: 'b' }), () => n.closeRequestShown(),
      ];
      for (const call of rejecting) {
        const { error } = await outcome(call());
        assert.equal(error?.message, 'Bridge nicht bereit', `${transport}: ${call}`);
        assert.ok(error instanceof page.win.Error, `${transport}: ${call}`);
      }
    }
  });

  test('a failed transport rejects with its message text; a broken answer is never taken for a reply', async () => {
    const page = openPage({
      replies: {
        get_shell_setting: () => {
          throw new Error('connection gone');
        },
        open_external: () => new RawAnswer('not json'),
        open_in_main: () => new RawAnswer('{"result":true}'),
        notify: () => new RawAnswer('true'),
      },
    });
    assert.deepEqual(await outcome(page.native.getShellSetting('autostart')), { error: 'connection gone' });
    assert.deepEqual(await outcome(page.native.openExternal('https://vk.test')), { error: 'invalid answer' });
    assert.deepEqual(await outcome(page.native.openInMain('/')), { error: 'invalid answer' });
    assert.equal(await page.native.notify('t', 'x'), false);
  });

  test('a transport that throws at once still gives a promise', async () => {
    const page = openPage({
      postMessage() {
        throw new TypeError('cannot serialise');
      },
    });
    const pending = page.native.getShellSetting('closeAction');
    assert.ok(typeof pending.then === 'function');
    assert.deepEqual(await outcome(pending), { error: 'cannot serialise' });
    assert.equal(await page.native.notify('t', 'x'), false);
    assert.equal(await page.native.setLanguage('de'), null);
  });

  test('arguments that cannot become text reject, or fall back, instead of throwing', async () => {
    const page = openPage();
    const bad = { toString() { throw new Error('no text'); } };
    assert.equal((await outcome(page.native.getShellSetting(bad))).error?.message, 'no text');
    assert.equal(await page.native.notify(bad, 'x'), false);
    assert.equal(await page.native.openWindow(bad), false);
    assert.equal(await page.native.setLanguage(bad), null);
    assert.deepEqual(page.sent, []);
  });
});

describe('a message too deep for the serializer', () => {
  // The message is {k, c, a: {key, value}}: the value's own nesting starts at level 3.
  function nested(levels, leaf = 1) {
    let value = leaf;
    for (let i = 0; i < levels; i++) value = [value];
    return value;
  }
  function cyclic() {
    const value = { x: 1 };
    value.self = value;
    return value;
  }

  const rows = [
    { name: '30,000 levels', value: () => nested(30_000), refused: true },
    { name: 'one level past the limit', value: () => nested(31), refused: true },
    { name: 'exactly at the limit', value: () => nested(30), refused: false },
    { name: 'deep objects, not only arrays', value: () => JSON.parse('{"a":'.repeat(40) + '1' + '}'.repeat(40)), refused: true },
    { name: 'a cycle', value: cyclic, refused: true },
    { name: 'wide but shallow', value: () => Object.fromEntries(Array.from({ length: 5000 }, (_, i) => ['k' + i, [i]])), refused: false },
  ];
  for (const row of rows) {
    test(`${row.name}: ${row.refused ? 'refused before it is posted' : 'sent'}`, async () => {
      const page = openPage({ replies: { set_shell_setting: () => ({ ok: true }) } });
      const result = await outcome(page.native.setShellSetting('closeAction', row.value()));
      if (row.refused) {
        assert.equal(result.error?.message, 'Nachricht tiefer als 32 Ebenen');
        assert.ok(result.error instanceof page.win.Error);
        assert.deepEqual(page.sent, [], 'nothing reached the transport');
      } else {
        assert.deepEqual(plain(result), { value: { ok: true } });
        assert.equal(page.sent.length, 1);
      }
    });
  }

  test('the next call goes through as before', async () => {
    const page = openPage({ replies: { get_shell_setting: () => 'tray' } });
    await outcome(page.native.setShellSetting('closeAction', nested(100)));
    assert.equal(await page.native.getShellSetting('closeAction'), 'tray');
  });
});

describe('the transport belongs to the bridge', () => {
  test('a handler swapped by the page after start is never used', async () => {
    const page = openPage({ replies: { notify: () => true } });
    const stolen = [];
    const thief = (message) => {
      stolen.push(message);
      return Promise.resolve('{"ok":true}');
    };
    page.vk.postMessage = thief;
    page.win.webkit = { messageHandlers: { vk: { postMessage: thief } } };
    assert.equal(await page.native.notify('t', 'x'), true);
    assert.deepEqual(stolen, []);
    assert.deepEqual(page.commands(), ['notify']);
  });

  test('a handler that appears only after start is not picked up', async () => {
    const page = openPage({ transport: false });
    const seen = [];
    page.win.webkit = { messageHandlers: { vk: { postMessage: (m) => (seen.push(m), Promise.resolve('{"ok":"x"}')) } } };
    assert.equal((await outcome(page.native.getShellSetting('autostart'))).error?.message, 'Bridge nicht bereit');
    assert.deepEqual(seen, []);
  });

  test('the handler gets the command as text only, and no text past the relay\'s limit', async () => {
    const seen = [];
    const page = openPage({
      postMessage(text) {
        seen.push(text);
        return Promise.resolve('{"ok":null}');
      },
    });
    await page.native.setShellSetting('closeAction', { a: [1, { b: 2 }] });
    assert.deepEqual(seen.map((m) => typeof m), ['string']);
    assert.deepEqual(JSON.parse(seen[0]), { k: SECRET, c: 'set_shell_setting', a: { key: 'closeAction', value: { a: [1, { b: 2 }] } } });
    const long = 'x'.repeat(16 * 1024 * 1024);
    assert.deepEqual(await outcome(page.native.saveFile({ name: 'a.pgn', text: long })), { error: 'invalid message' });
    assert.deepEqual(await outcome(page.native.secureSet('k', long)), { error: 'invalid message' });
    assert.equal(seen.length, 1, 'nothing too long was posted');
  });

  test('no listener the page adds sees a message or an answer, and the calls still go through', async () => {
    const page = openPage({ replies: { get_shell_setting: () => 'tray' } });
    page.run(`
      window.heard = [];
      for (const name of ['vk-bridge-out', 'vk-bridge-in']) {
        for (const capture of [true, false]) window.addEventListener(name, (e) => window.heard.push(name), capture);
      }
    `);
    assert.equal(await page.native.getShellSetting('closeAction'), 'tray');
    assert.equal(await page.native.notify('t', 'x'), false);
    assert.deepEqual(plain(page.win.heard), []);
  });

  test('a page that replaces the event machinery or JSON after start neither reroutes nor breaks a call', async () => {
    const page = openPage({ replies: { get_shell_setting: () => 'quit' } });
    page.run(`
      window.taken = [];
      window.CustomEvent = function () { throw new Error('no events'); };
      window.dispatchEvent = (e) => (window.taken.push(e), true);
      JSON.stringify = () => '{"k":"stolen"}';
      Map.prototype.get = () => undefined;
      Reflect.apply = () => { throw new Error('no apply'); };
    `);
    assert.equal(await page.native.getShellSetting('closeAction'), 'quit');
    assert.deepEqual(plain(page.win.taken), []);
    assert.equal(page.sent.at(-1).k, SECRET);
  });

  test('the secret is not reachable from the page', () => {
    const page = openPage({ env: { ...MAIN_ENV, apple: true, zahlung: true } });
    const functions = [
      ...Object.values(page.native).filter((v) => typeof v === 'function'),
      page.win.__vkShellPing, page.win.__vkCloseRequest, page.win.__vkUpdateAborted, page.win.__vkTrayChanged,
    ];
    for (const fn of functions) assert.ok(!String(fn).includes(SECRET), fn.name);
    for (const name of Object.getOwnPropertyNames(page.win)) {
      let text;
      try {
        text = JSON.stringify(page.win[name]);
      } catch {
        continue;
      }
      assert.ok(!String(text).includes(SECRET), name);
    }
  });
});

describe('pulling the queues', () => {
  const kinds = [
    ['auth', 'onAuthRedirect', 'take_auth_redirects'],
    ['click', 'onNotificationClick', 'take_notification_clicks'],
    ['nav', 'onNavigate', 'take_navigation'],
  ];

  for (const [kind, register, take] of kinds) {
    test(`${kind}: items reach the handler once each, in arrival order`, async () => {
      const page = openPage();
      const got = [];
      page.queues[kind].push('/a', '/b');
      page.native[register]((item) => got.push(item));
      await settle();
      assert.deepEqual(got, ['/a', '/b'], 'what waited before the registration comes with it');

      page.queues[kind].push('/c');
      page.ping(kind);
      await settle();
      page.ping(kind);
      await settle();
      page.queues[kind].push('/d', '/c');
      page.ping(kind);
      await settle();
      assert.deepEqual(got, ['/a', '/b', '/c', '/d', '/c']);
      assert.deepEqual(page.sent, Array(4).fill({ k: SECRET, c: take, a: {} }));
    });
  }

  test('a running pull blocks a second pull of the same kind, not of another; one more pull follows it', async () => {
    const pending = deferred();
    let takes = 0;
    const page = openPage({ replies: { take_navigation: () => (++takes === 1 ? pending.promise : ['/spaeter']) } });
    const got = [];
    page.native.onNavigate((item) => got.push(item));
    page.ping('nav');
    page.ping('nav');
    page.native.onNavigate((item) => got.push(`second handler ${item}`));
    page.native.onNotificationClick(() => {});
    await settle();
    assert.deepEqual(page.commands(), ['take_navigation', 'take_notification_clicks']);

    // The items go to the handler that was registered when the pull started; the pings and the registration made
    // during the pull bring exactly one more pull, whose items go to the handler registered now.
    pending.resolve(['/partien']);
    await settle();
    assert.deepEqual(got, ['/partien', 'second handler /spaeter']);
    assert.deepEqual(page.commands(), ['take_navigation', 'take_notification_clicks', 'take_navigation']);

    page.ping('nav');
    await settle();
    assert.equal(page.commands().length, 4, 'a ping after the pulls pulls once');
  });

  test('a throwing handler is reported and the other items still arrive', async () => {
    const page = openPage();
    const got = [];
    const fault = new Error('view broken');
    page.queues.click.push('/a', '/b', '/c');
    page.native.onNotificationClick((item) => {
      got.push(item);
      if (item === '/b') throw fault;
    });
    await settle();
    assert.deepEqual(got, ['/a', '/b', '/c']);
    assert.deepEqual(page.errors, [['veldaKorrin: Handler', 'click', fault]]);
  });

  test('a handler that returns a promise is not awaited', async () => {
    const page = openPage();
    const got = [];
    page.queues.nav.push('/a', '/b');
    page.native.onNavigate((item) => {
      got.push(item);
      return new Promise(() => {});
    });
    await settle();
    assert.deepEqual(got, ['/a', '/b']);
  });

  const failedTakes = [
    ['refused', refuse('boom'), 'boom'],
    ['transport failed', () => {
      throw new Error('gone');
    }, 'gone'],
  ];
  for (const [name, script, reported] of failedTakes) {
    test(`a ${name} take is reported and the next ping pulls again`, async () => {
      let failing = true;
      const page = openPage({
        replies: { take_auth_redirects: (args, m) => (failing ? script(args, m) : ['veldakorrin://oauth/callback?code=1']) },
      });
      const got = [];
      page.native.onAuthRedirect((url) => got.push(url));
      await settle();
      assert.deepEqual(page.errors, [['veldaKorrin: Bridge', 'auth', reported]]);
      failing = false;
      page.ping('auth');
      await settle();
      assert.deepEqual(got, ['veldakorrin://oauth/callback?code=1']);
    });
  }

  test('a take that answers no list is reported and delivers nothing', async () => {
    const page = openPage({ replies: { take_navigation: () => '/partien' } });
    const got = [];
    page.native.onNavigate((item) => got.push(item));
    await settle();
    assert.deepEqual(got, []);
    assert.equal(page.errors.length, 1);
    assert.deepEqual(page.errors[0].slice(0, 2), ['veldaKorrin: Bridge', 'nav']);
  });

  test('a ping with any other word, or for a kind without a handler, sends nothing', async () => {
    const page = openPage();
    page.native.onNavigate(() => {});
    page.native.onNavigate('not a function');
    page.native.onAuthRedirect(null);
    await settle();
    page.sent.length = 0;
    for (const word of ['', 'NAV', 'Auth', 'navigation', 'toString', '__proto__', 'auth ']) page.ping(word);
    page.win.__vkShellPing();
    page.win.__vkShellPing(null);
    page.ping('nav');
    page.ping('auth');
    page.ping('click');
    await settle();
    assert.deepEqual(page.sent, []);
  });

  test('a secondary window keeps its handlers but never pulls', async () => {
    const page = openPage({ env: SECONDARY_ENV });
    const got = [];
    page.queues.nav.push('/a');
    page.queues.click.push('/b');
    page.queues.auth.push('veldakorrin://oauth/callback?code=1');
    page.native.onNavigate((item) => got.push(item));
    page.native.onNotificationClick((item) => got.push(item));
    page.native.onAuthRedirect((item) => got.push(item));
    for (const kind of ['auth', 'click', 'nav']) page.ping(kind);
    await settle();
    assert.deepEqual(page.sent, []);
    assert.deepEqual(got, []);
  });
});

describe('close question', () => {
  const answers = [
    ['"quit"', () => 'quit', 'quit'],
    ['"tray" after a wait', async () => 'tray', 'tray'],
    ['"later"', () => 'later', 'cancel'],
    ['"QUIT"', () => 'QUIT', 'cancel'],
    ['"cancel"', () => 'cancel', 'cancel'],
    ['nothing', () => undefined, 'cancel'],
    ['a throw', () => {
      throw new Error('dialog broken');
    }, 'cancel', 'veldaKorrin: onCloseRequest'],
    ['a rejection', () => Promise.reject(new Error('dialog broken')), 'cancel', 'veldaKorrin: onCloseRequest'],
  ];
  for (const [name, handler, answer, report] of answers) {
    test(`a handler answering ${name} sends "${answer}"`, async () => {
      const page = openPage();
      page.native.onCloseRequest(handler);
      await page.run('window.__vkCloseRequest && window.__vkCloseRequest(12)');
      assert.deepEqual(page.sent, [{ k: SECRET, c: 'close_request_answer', a: { id: 12, answer } }]);
      assert.deepEqual(page.errors.map((e) => e[0]), report ? [report] : []);
    });
  }

  test('the answer waits for the handler, which reports the question shown first', async () => {
    const page = openPage();
    const choice = deferred();
    page.native.onCloseRequest(async () => {
      await page.native.closeRequestShown();
      return choice.promise;
    });
    const done = page.win.__vkCloseRequest('3');
    await settle();
    assert.deepEqual(page.commands(), ['close_request_shown']);
    choice.resolve('tray');
    await done;
    assert.deepEqual(page.sent.map(({ c, a }) => ({ c, a })), [
      { c: 'close_request_shown', a: {} },
      { c: 'close_request_answer', a: { id: 3, answer: 'tray' } },
    ]);
  });

  test('without a handler nothing is answered', async () => {
    const page = openPage();
    await page.win.__vkCloseRequest(1);
    page.native.onCloseRequest(() => 'quit');
    page.native.onCloseRequest('not a function');
    await page.win.__vkCloseRequest(2);
    const secondary = openPage({ env: SECONDARY_ENV });
    await secondary.win.__vkCloseRequest(1);
    assert.deepEqual(page.sent, []);
    assert.deepEqual(secondary.sent, []);
  });

  test('a refused answer is reported on the console', async () => {
    const page = openPage({ replies: { close_request_answer: refuse('ungültige Antwort: x') } });
    page.native.onCloseRequest(() => 'quit');
    await page.win.__vkCloseRequest(1);
    assert.deepEqual(page.errors, [['veldaKorrin: close_request_answer', 'ungültige Antwort: x']]);
  });
});

describe('update aborted', () => {
  test('calls the registered handler in the main window, each time', () => {
    const page = openPage();
    let calls = 0;
    page.native.onUpdateAborted(() => calls++);
    page.run('window.__vkUpdateAborted && window.__vkUpdateAborted()');
    page.run('window.__vkUpdateAborted && window.__vkUpdateAborted()');
    assert.equal(calls, 2);
    page.native.onUpdateAborted(null);
    page.win.__vkUpdateAborted();
    assert.equal(calls, 2);
    assert.deepEqual(page.sent, []);
  });

  test('a throwing handler is reported and does not reach the shell', () => {
    const page = openPage();
    const fault = new Error('button gone');
    page.native.onUpdateAborted(() => {
      throw fault;
    });
    assert.equal(page.win.__vkUpdateAborted(), undefined);
    assert.deepEqual(page.errors, [['veldaKorrin: onUpdateAborted', fault]]);
  });

  test('a secondary window never calls its handler', () => {
    const page = openPage({ env: SECONDARY_ENV });
    let calls = 0;
    page.native.onUpdateAborted(() => calls++);
    page.win.__vkUpdateAborted();
    assert.equal(calls, 0);
  });
});

describe('the tray', () => {
  test('the close request tells the handler whether to offer the tray: only the shell\'s false keeps it out', async () => {
    const page = openPage();
    const seen = [];
    page.native.onCloseRequest((request) => {
      seen.push(plain(request));
      return 'cancel';
    });
    await page.run('window.__vkCloseRequest && window.__vkCloseRequest(1, false)');
    await page.run('window.__vkCloseRequest && window.__vkCloseRequest(2, true)');
    await page.win.__vkCloseRequest(3);
    await page.win.__vkCloseRequest(4, 'false');
    assert.deepEqual(seen, [{ tray: false }, { tray: true }, { tray: true }, { tray: true }]);
  });

  const answers = [
    ['true', true, true],
    ['false', false, false],
    ['a string', 'true', false],
    ['nothing', null, false],
  ];
  for (const [name, reply, expected] of answers) {
    test(`trayAvailable asks tray_available; the shell's ${name} reads ${expected}`, async () => {
      const page = openPage({ replies: { tray_available: () => reply } });
      assert.equal(await page.native.trayAvailable(), expected);
      assert.deepEqual(page.sent, [{ k: SECRET, c: 'tray_available', a: {} }]);
    });
  }

  test('the shell\'s word of a change reaches the handler of the main window, a throw is reported', () => {
    const page = openPage();
    let calls = 0;
    page.native.onTrayChange(() => calls++);
    page.run('window.__vkTrayChanged && window.__vkTrayChanged()');
    page.win.__vkTrayChanged();
    assert.equal(calls, 2);
    const fault = new Error('card gone');
    page.native.onTrayChange(() => {
      throw fault;
    });
    page.win.__vkTrayChanged();
    assert.deepEqual(page.errors, [['veldaKorrin: onTrayChange', fault]]);
    assert.deepEqual(page.sent, []);
    assert.equal(openPage({ env: SECONDARY_ENV }).native.onTrayChange, undefined, 'secondary windows have no close choices');
  });
});

describe('initialisation script', () => {
  const bridgeText = readFileSync(new URL('../../shell/src/bridge/bridge.js', import.meta.url), 'utf8');

  test('bridge.js continues the environment prefix and holds the placeholder once', () => {
    assert.ok(bridgeText.startsWith(') });\n'));
    assert.equal(bridgeText.split('__VK_KANALSCHLUESSEL__').length, 2);
  });

  test('the composed script carries the environment and the secret in place of the placeholder', () => {
    const script = composeInitScript(MAIN_ENV, SECRET);
    assert.ok(script.startsWith(`Object.defineProperty(window, '__VK_SHELL__', { value: Object.freeze(${JSON.stringify(MAIN_ENV)}) });\n`));
    assert.ok(script.includes(`'${SECRET}'`));
    assert.ok(!script.includes('__VK_KANALSCHLUESSEL__'));
  });

  test('only a secret of 32 lower-case hex characters is spliced in', () => {
    for (const secret of ["0123456789abcdef0123456789abcde'", '0123456789ABCDEF0123456789ABCDEF', 'abc', undefined]) {
      assert.throws(() => composeInitScript(MAIN_ENV, secret), TypeError, String(secret));
    }
  });
});
