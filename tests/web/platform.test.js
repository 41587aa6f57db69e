import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { IDBFactory } from 'fake-indexeddb';
import { MemoryStorage } from './fixtures/auth-world.mjs';
import { eachRow } from './fixtures/rows.mjs';

let instance = 0;
// A fresh copy of the platform layer, loaded as a page with this bridge (null: a plain browser) would load it.
async function platformWith(bridge) {
  const saved = globalThis.VK_NATIVE;
  globalThis.VK_NATIVE = bridge;
  try {
    return await import(`../../webapp/app/platform.js?case=${++instance}`);
  } finally {
    globalThis.VK_NATIVE = saved;
  }
}

function withGlobal(name, value, fn) {
  const had = Object.hasOwn(globalThis, name);
  const saved = globalThis[name];
  Object.defineProperty(globalThis, name, { value, configurable: true, writable: true });
  const restore = () => {
    if (had) Object.defineProperty(globalThis, name, { value: saved, configurable: true, writable: true });
    else delete globalThis[name];
  };
  let result;
  try {
    result = fn();
  } catch (err) {
    restore();
    throw err;
  }
  if (result && typeof result.then === 'function') return result.finally(restore);
  restore();
  return result;
}

const LINUX = 'linux-0.8.4-0e4f';

describe('bridge members behind the call wrapper', () => {
  test('a member that is missing, throws or rejects', async () => {
    const throwing = () => {
      throw new Error('x');
    };
    const rejecting = async () => {
      throw 'window';
    };
    const rows = [
      ['missing', {}],
      ['throws', { getShellSetting: throwing, notify: throwing, openWindow: throwing, openInMain: throwing, checkForUpdates: throwing, cancelAuth: throwing, setShellSetting: throwing }],
      ['rejects', { getShellSetting: rejecting, notify: rejecting, openWindow: rejecting, openInMain: rejecting, checkForUpdates: rejecting, cancelAuth: rejecting, setShellSetting: rejecting }],
    ];
    await eachRow(rows, async ([name, members]) => {
      const p = await platformWith({ appVersion: LINUX, ...members });
      assert.equal(await p.getShellSetting('closeAction'), undefined, name);
      assert.equal(await p.notify('t', 'x'), false, name);
      assert.equal(await p.openInMain('/'), undefined, name);
      assert.equal(await p.checkForUpdates(), 'error', name);
      assert.equal(await p.cancelAuth(), false, name);
      assert.deepEqual(await p.setShellSetting('autostart', true), { ok: false, reason: 'error' }, name);
      // Without the member a window counts as opened; a failing member does not.
      assert.equal(await p.openWindow('/partien/1', { key: 'partie-1' }), name === 'missing', name);
    });
  });

  test('answers of the shell', async () => {
    const sent = [];
    const p = await platformWith({
      appVersion: LINUX,
      notify: async (...a) => (sent.push(['notify', ...a]), true),
      openWindow: async () => false,
      checkForUpdates: async () => 'surprise',
      setShellSetting: async (k) => (k === 'a' ? { ok: false, reason: '' } : k === 'b' ? { ok: false, reason: 'nope' } : null),
      shellName: '  veldaKorrin  ',
      shellVersion: 7,
      shellSettings: ['autostart', 'closeAction', 'other'],
      getShellSetting: async () => 'ask',
    });
    assert.equal(await p.notify('T', 'x'), true);
    assert.deepEqual(sent, [['notify', 'T', 'x', '/']]);
    assert.equal(await p.openWindow('/x', {}), false);
    assert.equal(await p.checkForUpdates(), 'error');
    assert.deepEqual(await p.setShellSetting('a', 1), { ok: false, reason: 'error' });
    assert.deepEqual(await p.setShellSetting('b', 1), { ok: false, reason: 'nope' });
    assert.deepEqual(await p.setShellSetting('c', 1), { ok: true });
    assert.deepEqual(p.shellInfo(), { name: 'veldaKorrin', version: '' });
    assert.deepEqual(p.shellSettingKeys(), ['closeAction', 'autostart']);
    assert.deepEqual(p.shellSettingKeys({ shellSettings: ['closeAction'] }), [], 'without both members');
    assert.equal(p.shellInfo({ shellName: '  ' }), null);
  });

  test('onNative, close request and capabilities', async () => {
    const registered = [];
    const bridge = { appVersion: LINUX, onNavigate: (h) => registered.push(h), onCloseRequest: (h) => registered.push(h) };
    const p = await platformWith(bridge);
    const h = () => {};
    assert.equal(p.onNative('onNavigate', h), true);
    assert.equal(p.onNative('onMissing', h), false);
    assert.equal(p.onNative('onNavigate', h, null), false);
    assert.equal(p.onCloseRequest(h), false, 'only a main window with closeRequestShown');
    const asked = [];
    assert.equal(p.onCloseRequest((request) => asked.push(request), { ...bridge, closeRequestShown: () => {} }), true);
    assert.equal(p.onNative('onThrow', h, { onThrow: () => { throw new Error('x'); } }), false);
    assert.equal(registered.length, 2);
    assert.equal(registered[0], h);
    // The shell's request reaches the handler as {tray}: only the shell's false keeps the tray out.
    for (const request of [{ tray: false }, { tray: true }, undefined, {}]) registered[1](request);
    assert.deepEqual(asked, [{ tray: false }, { tray: true }, { tray: true }, { tray: true }]);
    assert.equal(p.isNative, true);
    assert.equal(p.isSecondary, false);
    assert.equal(p.canOpenWindow, false);
    assert.equal(p.canNotify, false);
    assert.equal(p.authInTab(), true);
    assert.equal(p.isMacLike(), false);
  });

  test('whether the tray can be offered, and its changes', async () => {
    const p = await platformWith(null);
    const rows = [
      ['the shell says no tray', { trayAvailable: async () => false }, false],
      ['the shell says tray', { trayAvailable: async () => true }, true],
      ['a shell without the member', {}, true],
      ['a refusal', { trayAvailable: async () => { throw 'refused'; } }, true],
      ['no shell', null, true],
    ];
    for (const [name, bridge, expected] of rows) assert.equal(await p.trayAvailable(bridge), expected, name);
    const heard = [];
    const h = () => {};
    assert.equal(p.onTrayChange(h, { onTrayChange: (handler) => heard.push(handler) }), true);
    assert.equal(p.onTrayChange(h, {}), false);
    assert.deepEqual(heard, [h]);
  });

  test('setNativeLanguage sends each change once per bridge', async () => {
    const sent = [];
    const bridge = { setLanguage: async (l) => (sent.push(l), l) };
    const p = await platformWith(null);
    const calls = [['de', true], ['de', false], ['en', true], ['de', true]].map(([l, expected]) => [p.setNativeLanguage(l, bridge), expected]);
    eachRow(calls, ([got, expected]) => {
      assert.equal(got, expected);
    });
    assert.deepEqual(sent, ['de', 'en', 'de']);
    assert.equal(p.setNativeLanguage('de', { setLanguage: async () => { throw 'x'; } }), true, 'a failure is ignored');
    assert.equal(p.setNativeLanguage('de', {}), false);
  });

  test('openLogin hands a URL to the redirect handler, never null', async () => {
    let answer = null;
    const bridge = { appVersion: LINUX, openAuth: async (...args) => (bridge.args = args, answer), onAuthRedirect: () => {} };
    const p = await platformWith(bridge);
    const got = [];
    assert.equal(p.setAuthRedirect((u) => got.push(u)), true);
    assert.equal(await p.openLogin('https://a/oauth/auth', { via: 'system' }), null);
    assert.deepEqual(bridge.args, ['https://a/oauth/auth', { via: 'system' }]);
    await p.openLogin('https://a/oauth/auth');
    assert.deepEqual(bridge.args, ['https://a/oauth/auth'], 'no options object without opts');
    answer = 'veldakorrin://oauth/callback?code=1&state=2';
    assert.equal(await p.openLogin('https://a/oauth/auth'), answer);
    assert.deepEqual(got, [answer]);
    bridge.openAuth = async () => {
      throw 'browser';
    };
    await assert.rejects(p.openLogin('https://a/oauth/auth', { via: 'system' }), (e) => e === 'browser', 'a refusal reaches the sign-in page');
    assert.deepEqual(got, [answer]);
  });
});

describe('operating system and input', () => {
  test('nativeOs', async () => {
    const { nativeOs } = await platformWith(null);
    const rows = [
      [{ appVersion: 'linux-0.8.4-0e4f8' }, 'linux'],
      [{ appVersion: 'win-0.8.4-0e4f865' }, 'win'],
      [{ appVersion: 'WIN-x' }, 'win'],
      [{ appVersion: 'Linux' }, 'linux'],
      [{ appVersion: 'linuxx-1' }, null],
      [{ appVersion: 'web-1.0' }, null],
      [{ appVersion: '' }, null],
      [{ appVersion: 12 }, null],
      [{ os: ' iOS ', appVersion: 'win-1' }, 'ios'],
      [{ os: 'beos', appVersion: 'mac-2' }, 'mac'],
      [{}, null],
      [null, null],
    ];
    eachRow(rows, ([bridge, expected]) => {
      assert.equal(nativeOs(bridge), expected, JSON.stringify(bridge));
    });
  });

  test('Mac-like and the modifier rules', async () => {
    const p = await platformWith(null);
    assert.equal(p.isMacLike({ appVersion: 'odd' }), true, 'a shell without OS information is Mac-like');
    assert.equal(p.isMacLike({ appVersion: LINUX }), false);
    assert.equal(p.isMacLike({ os: 'ios' }), true);
    assert.equal(p.isMacLike(null, { platform: 'MacIntel' }), true);
    assert.equal(p.isMacLike(null, { userAgentData: { platform: 'macOS' }, platform: 'Linux' }), true);
    assert.equal(p.isMacLike(null, { platform: 'Linux x86_64' }), false);
    assert.equal(p.isMacLike(null, undefined), false);

    const rows = [
      // [event, macLike, new window, Mac right click]
      [{ ctrlKey: true }, false, true, false],
      [{ metaKey: true }, false, true, false],
      [{ shiftKey: true }, false, false, false],
      [{}, false, false, false],
      [{ metaKey: true }, true, true, false],
      [{ metaKey: true, ctrlKey: true }, true, false, true],
      [{ ctrlKey: true }, true, false, true],
    ];
    eachRow(rows, ([e, mac, newWindow, rightClick]) => {
      assert.equal(p.wantsNewWindow(e, mac), newWindow, `new window ${JSON.stringify(e)} mac=${mac}`);
      assert.equal(p.isMacRightClick(e, mac), rightClick, `right click ${JSON.stringify(e)} mac=${mac}`);
    });
    const linux = await platformWith({ appVersion: LINUX });
    assert.equal(linux.wantsNewWindow({ ctrlKey: true }), true, 'Ctrl-click in the Linux shell');
  });

  test('keyboardInset, osParam, bridgeVersion, scroll lock', async () => {
    const p = await platformWith(null);
    assert.equal(p.keyboardInset(800, { height: 720, offsetTop: 0 }), 0);
    assert.equal(p.keyboardInset(800, { height: 719, offsetTop: 0 }), 81);
    assert.equal(p.keyboardInset(800, { height: 600.4, offsetTop: 10 }), 190);
    assert.equal(p.keyboardInset(800, { height: 0 }), 0);
    assert.equal(p.keyboardInset(800, null), 0);
    assert.deepEqual(p.osParam({ os: 'android' }), { os: 'android' });
    assert.deepEqual(p.osParam({ appVersion: LINUX }), {});
    assert.equal(p.bridgeVersion({ bridgeVersion: 3 }), 3);
    assert.equal(p.bridgeVersion({ bridgeVersion: 1.5 }), 0);
    assert.equal(p.wantsScrollLock({ os: 'ios' }), true);
    assert.equal(p.wantsScrollLock({ appVersion: LINUX }), false);
    const touchApp = { navigator: { standalone: true }, matchMedia: (q) => ({ matches: q === '(pointer: coarse)' }) };
    assert.equal(p.wantsScrollLock(null, touchApp), true);
    assert.equal(p.wantsScrollLock(null, { navigator: {}, matchMedia: () => ({ matches: false }) }), false);
  });
});

describe('storage', () => {
  test('page storage under "vk.", and a storage that throws is swallowed', async () => {
    const p = await platformWith(null);
    const storage = new MemoryStorage();
    await withGlobal('localStorage', storage, () => {
      p.prefs.set('theme', 'dark');
      assert.equal(storage.getItem('vk.theme'), '"dark"');
      assert.equal(p.prefs.get('theme'), 'dark');
      storage.setItem('vk.broken', '{');
      assert.equal(p.prefs.get('broken', 'fb'), 'fb');
      assert.equal(p.prefs.get('missing'), null);
      p.prefs.remove('theme');
      assert.equal(storage.getItem('vk.theme'), null);
    });
    const throwing = {
      getItem() {
        throw new Error('SecurityError');
      },
      setItem() {
        throw new Error('QuotaExceededError');
      },
      removeItem() {
        throw new Error('SecurityError');
      },
    };
    await withGlobal('localStorage', throwing, () => {
      assert.equal(p.prefs.get('lang', 'en'), 'en');
      assert.doesNotThrow(() => p.prefs.set('lang', 'de'));
      assert.doesNotThrow(() => p.prefs.remove('lang'));
    });
    await withGlobal('localStorage', undefined, () => assert.equal(p.prefs.get('lang', 'x'), 'x'));
  });

  test('preference keys and the changes another window makes', async () => {
    const { createPlatform } = await platformWith(null);
    const { memoryStorage } = await import('./fixtures/view-context.mjs');
    const listeners = new Set();
    const g = {
      localStorage: memoryStorage({ 'vk.a': '1', other: '2', 'vk.b.c': '"x"' }),
      addEventListener: (type, fn) => type === 'storage' && listeners.add(fn),
      removeEventListener: (type, fn) => listeners.delete(fn),
    };
    const p = createPlatform(null, g);
    assert.deepEqual(p.prefs.keys().sort(), ['a', 'b.c'], 'only the preferences, without their prefix');
    assert.deepEqual(createPlatform(null, { get localStorage() { throw new Error('SecurityError'); } }).prefs.keys(), []);

    const heard = [];
    const off = p.prefs.onOtherWindowChange((change) => heard.push(change));
    const rows = [
      [{ key: 'vk.tree', newValue: '{"n":1}' }, { key: 'tree', value: { n: 1 } }, 'stored'],
      [{ key: 'vk.tree', newValue: null }, { key: 'tree', value: null }, 'removed'],
      [{ key: 'vk.tree', newValue: '{' }, undefined, 'no JSON: not reported'],
      [{ key: 'tree', newValue: '1' }, undefined, 'not a preference'],
      [{ key: null, newValue: null }, undefined, 'the whole storage cleared'],
    ];
    eachRow(rows, ([event, want, why]) => {
      heard.length = 0;
      for (const fn of listeners) fn(event);
      assert.deepEqual(heard[0], want, why);
    });
    off();
    assert.equal(listeners.size, 0, 'the unsubscribe removes the listener');
  });

  test('secure store: browser page storage, shell members, and a shell without them refuses', async () => {
    const storage = new MemoryStorage();
    await withGlobal('localStorage', storage, async () => {
      const browser = await platformWith(null);
      await browser.secure.set('tokens', { accessToken: 'a' });
      assert.equal(storage.getItem('vk.secure.tokens'), '{"accessToken":"a"}');
      assert.deepEqual(await browser.secure.get('tokens'), { accessToken: 'a' });
      await browser.secure.remove('tokens');
      assert.equal(await browser.secure.get('tokens'), null);

      const kept = new Map();
      const shell = await platformWith({
        appVersion: LINUX,
        secureGet: async (k) => kept.get(k) ?? null,
        secureSet: async (k, v) => {
          if (v === 'too big') throw 'too large';
          kept.set(k, v);
        },
        secureRemove: async (k) => kept.delete(k),
      });
      await shell.secure.set('tokens', { refreshToken: 'r' });
      assert.deepEqual(await shell.secure.get('tokens'), { refreshToken: 'r' });
      await assert.rejects(shell.secure.set('tokens', 'too big'), (e) => e === 'too large');
      assert.equal(storage.map.size, 0, 'nothing reaches page storage in the shell');

      const bare = await platformWith({ appVersion: LINUX });
      await eachRow([() => bare.secure.get('tokens'), () => bare.secure.set('tokens', { a: 1 }), () => bare.secure.remove('tokens')], async (op) => {
        await assert.rejects(op(), (e) => e.code === 'storage');
      });
      assert.equal(storage.map.size, 0, 'no fallback to page storage inside the shell');
    });
  });

  test('kv over a working IndexedDB', async () => {
    const factory = new IDBFactory();
    await withGlobal('indexedDB', factory, async () => {
      const p = await platformWith(null);
      assert.equal(await p.kv.get('moveQueue'), undefined);
      await p.kv.set('moveQueue', [{ id: 1 }]);
      await p.kv.set('api:u:/api/x', { a: 1 });
      assert.deepEqual(await p.kv.get('moveQueue'), [{ id: 1 }]);
      // Another page of the origin sees it: it lies in the database, not in this page's memory.
      const other = await platformWith(null);
      assert.deepEqual(await other.kv.get('moveQueue'), [{ id: 1 }]);
      await p.kv.remove('moveQueue');
      assert.equal(await other.kv.get('moveQueue'), undefined);
      await p.kv.clear();
      assert.equal(await other.kv.get('api:u:/api/x'), undefined);
      assert.equal(p.store, p.kv);
    });
  });

  test('kv with a failing IndexedDB: memory copy and exactly one retry on a fresh connection', async () => {
    const failing = failingFactory({ failures: Infinity });
    await withGlobal('indexedDB', failing, async () => {
      const p = await platformWith(null);
      await p.kv.set('moveQueue', ['e2e4']);
      assert.equal(failing.opens, 2, 'one fresh connection for the single retry');
      assert.equal(failing.transactions, 2);
      assert.equal(failing.closed, 2, 'a failed transaction closes its connection');
      assert.deepEqual(await p.kv.get('moveQueue'), ['e2e4']);
      await p.kv.set('other', 1);
      assert.equal(await p.kv.get('other'), 1);
      await p.kv.clear();
      assert.equal(await p.kv.get('moveQueue'), undefined);
      assert.equal(await p.kv.get('other'), undefined);
    });

    const once = failingFactory({ failures: 1, backing: new IDBFactory() });
    await withGlobal('indexedDB', once, async () => {
      const p = await platformWith(null);
      await p.kv.set('k', 'v');
      assert.equal(once.opens, 2);
      const reader = await platformWith(null);
      assert.equal(await reader.kv.get('k'), 'v', 'the retry wrote to the database');
    });

    const unopenable = {
      open() {
        throw new Error('blocked');
      },
    };
    await withGlobal('indexedDB', unopenable, async () => {
      const p = await platformWith(null);
      await p.kv.set('k', 2);
      assert.equal(await p.kv.get('k'), 2);
    });
  });
});

// An IndexedDB whose first `failures` transactions fail; the rest run on `backing` (none: all fail).
function failingFactory({ failures, backing = null }) {
  const f = { opens: 0, transactions: 0, closed: 0 };
  f.open = (name, version) => {
    f.opens++;
    const req = {};
    const real = backing?.open(name, version);
    const finish = (db) => {
      req.result = {
        objectStoreNames: { contains: () => true },
        close: () => {
          f.closed++;
          db?.close();
        },
        transaction(store, mode) {
          f.transactions++;
          if (f.transactions > failures && db) return db.transaction(store, mode);
          const tx = {
            objectStore: () => ({ get: () => ({}), put: () => ({}), delete: () => ({}), clear: () => ({}) }),
          };
          setTimeout(() => {
            tx.onerror?.();
            tx.onabort?.();
          }, 0);
          return tx;
        },
      };
      req.onsuccess();
    };
    if (real) {
      real.onupgradeneeded = () => real.result.createObjectStore('kv');
      real.onsuccess = () => finish(real.result);
    } else {
      setTimeout(() => finish(null), 0);
    }
    return req;
  };
  return f;
}

describe('between windows', () => {
  test('messages without a string type never reach a handler', async () => {
    const p = await platformWith(null);
    const got = [];
    const off = p.onBroadcast((d) => got.push(d));
    const sender = new BroadcastChannel('vk');
    for (const msg of [{ type: 1 }, { ev: {} }, 'tokens', null, [1], { type: 'tokens' }, { type: '' }]) sender.postMessage(msg);
    // The channel keeps the order: once the last message is in, every earlier one has been handled.
    for (let waited = 0; got.length < 2 && waited < 2000; waited += 10) await new Promise((r) => setTimeout(r, 10));
    off();
    sender.postMessage({ type: 'login' });
    await new Promise((r) => setTimeout(r, 50));
    sender.close();
    assert.deepEqual(got, [{ type: 'tokens' }, { type: '' }]);
    assert.doesNotThrow(() => p.broadcast({ type: 'x', fn: () => {} }), 'an uncloneable message is dropped');
  });

  test('withLock runs the work without Web Locks', async () => {
    const p = await platformWith(null);
    assert.equal(await p.withLock('vk-token-refresh', async () => 7), 7);
  });
});

describe('browser fallbacks', () => {
  test('openExternal opens only http, https and mailto addresses', async () => {
    const p = await platformWith(null);
    const opened = [];
    await withGlobal('open', (...a) => opened.push(a), async () => {
      await eachRow(['https://example.org/', 'http://example.org/x', 'mailto:a@b.test', 'javascript:alert(1)', 'data:text/html,x', 'file:///etc/passwd', 'vkapp://localhost/', 'not a url'], async (url) => {
        assert.equal(await p.openExternal(url), null, url);
      });
    });
    assert.deepEqual(opened.map((a) => a[0]), ['https://example.org/', 'http://example.org/x', 'mailto:a@b.test']);
    assert.ok(opened.every((a) => a[1] === '_blank' && a[2] === 'noopener'));
  });

  test('the shell member gets every address and its refusal passes on', async () => {
    const p = await platformWith({ appVersion: LINUX, openExternal: async (u) => { if (u.startsWith('ftp')) throw 'scheme'; return true; } });
    assert.equal(await p.openExternal('https://x.test'), true);
    await assert.rejects(p.openExternal('ftp://x.test'), (e) => e === 'scheme');
  });
});

describe('members of the mobile shells', () => {
  test('absent in the desktop shell', async () => {
    const p = await platformWith({ appVersion: LINUX });
    assert.equal(p.onBackButton(() => true), false);
    assert.equal(p.setNativeBusy(true), false);
    assert.equal(p.canReportBusy, false);
    assert.equal(p.nativeAppReady(), false);
    assert.equal(p.webPackage(), null);
    assert.equal(p.canApns, false);
    assert.equal(p.setNativeBadge(3), false);
    assert.equal(p.canIap(), false);
    assert.equal(await p.iapProducts(['a']), null);
    assert.deepEqual(await p.iapPurchase('a', 'b'), { status: 'failed', error: 'unavailable' });
    assert.equal(await p.iapRestore(), null);
    assert.equal(await p.iapFinish(['1']), false);
    assert.equal(await p.iapManage(), false);
    assert.equal(await p.appleSignIn({ nonce: 'n' }), null);
  });

  test('validators', async () => {
    const p = await platformWith({ os: 'android' });
    const key = 'A'.repeat(43);
    assert.deepEqual(p.deviceRegistration({ token: 'a:b_c-'.repeat(6), key, keyId: 'k.1' }), { platform: 'fcm', token: 'a:b_c-'.repeat(6), key, keyId: 'k.1' });
    assert.equal(p.deviceRegistration({ token: 'short', key, keyId: 'k' }), null);
    const apns = { platform: 'apns', token: 'AB'.repeat(32), key: 'A'.repeat(42) + '==', keyId: 'k', environment: 'sandbox' };
    assert.deepEqual(p.deviceRegistration(apns), { platform: 'apns', token: 'ab'.repeat(32), key: apns.key, keyId: 'k', environment: 'sandbox' });
    assert.equal(p.deviceRegistration({ ...apns, token: 'a'.repeat(65) }), null, 'odd length');
    assert.equal(p.deviceRegistration({ ...apns, environment: 'dev' }), null);
    assert.equal(p.deviceRegistration({ ...apns, key: 'A'.repeat(41) }), null);
    assert.equal(p.webPackage({ webPackage: { version: '20260229120000', source: 'bundle' } }), null, 'no 29 February in 2026');
    assert.deepEqual(p.webPackage({ webPackage: { version: '20260301120000', source: 'update' } }), { at: new Date('2026-03-01T12:00:00Z'), source: 'update' });
    assert.equal(p.validTransaction({ signedTransaction: 'a.b.c', transactionId: '12' }), true);
    assert.equal(p.validTransaction({ signedTransaction: 'a.b', transactionId: '12' }), false);
    assert.equal(p.validTransaction({ signedTransaction: 'a.b.c', transactionId: '1'.repeat(31) }), false);
  });
});
