// The only road to whatever differs between the shells and a browser: the shell's commands through the
// bridge object, device storage, messages and locks between windows, and the OS and input rules.
// A missing bridge member is never an error.

const G = globalThis;
const NATIVE = typeof G.VK_NATIVE === 'object' && G.VK_NATIVE ? G.VK_NATIVE : null;

function member(bridge, name) {
  try {
    const fn = bridge ? bridge[name] : undefined;
    return typeof fn === 'function' ? fn : null;
  } catch {
    return null;
  }
}

function value(bridge, name) {
  try {
    return bridge ? bridge[name] : undefined;
  } catch {
    return undefined;
  }
}

// Calls a bridge member and awaits it; undefined when it is missing, throws or rejects.
async function call(bridge, name, ...args) {
  const fn = member(bridge, name);
  if (!fn) return undefined;
  try {
    return await fn.apply(bridge, args);
  } catch {
    return undefined;
  }
}

// Hands the bridge's promise on unchanged, so that a refusal of the shell reaches the caller.
function pass(bridge, name, ...args) {
  return new Promise((resolve) => resolve(member(bridge, name).apply(bridge, args)));
}

function storageError(message) {
  const err = new Error(message);
  err.code = 'storage';
  return err;
}

// Per bridge: what was last sent, so that each value goes out once per change.
const sent = new WeakMap();
function memoryOf(bridge) {
  if (!sent.has(bridge)) sent.set(bridge, { lang: undefined, busy: undefined, badge: undefined, ready: false });
  return sent.get(bridge);
}

function sendOnce(bridge, slot, name, v) {
  if (!bridge || !member(bridge, name)) return false;
  const mem = memoryOf(bridge);
  if (mem[slot] === v) return false;
  mem[slot] = v;
  call(bridge, name, v);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Bridge and windows

export const isNative = NATIVE !== null;

export function onNative(name, handler, bridge = NATIVE) {
  const fn = member(bridge, name);
  if (!fn) return false;
  try {
    fn.call(bridge, handler);
    return true;
  } catch {
    return false;
  }
}

export const isSecondary = value(NATIVE, 'windowRole') === 'secondary';
export const canOpenWindow = !!(member(NATIVE, 'openWindow') && member(NATIVE, 'openInMain'));

export async function openWindow(path, { key, title } = {}) {
  if (!member(NATIVE, 'openWindow')) return true;
  const r = await call(NATIVE, 'openWindow', path, { key, title });
  return r !== false && r !== undefined;
}

export function openInMain(path) {
  return call(NATIVE, 'openInMain', path);
}

export function setWindowTitle(title) {
  if (member(NATIVE, 'setTitle')) call(NATIVE, 'setTitle', String(title));
}

export function setNativeLanguage(lang, bridge = NATIVE) {
  return sendOnce(bridge, 'lang', 'setLanguage', lang);
}

export const canNotify = !!member(NATIVE, 'notify');

export async function notify(title, text, target) {
  return (await call(NATIVE, 'notify', String(title), String(text), target || '/')) === true;
}

export const canOpenExternal = !!member(NATIVE, 'openExternal');

const BROWSER_OPENABLE = new Set(['http:', 'https:', 'mailto:']);

export function openExternal(url) {
  if (member(NATIVE, 'openExternal')) return pass(NATIVE, 'openExternal', url);
  try {
    // Only web and mail addresses leave the page; javascript:, data: and the like never do.
    const u = new URL(String(url));
    if (BROWSER_OPENABLE.has(u.protocol)) G.open?.(u.href, '_blank', 'noopener');
  } catch {
    // Not an address: nothing to open.
  }
  return Promise.resolve(null);
}

export function shellInfo(bridge = NATIVE) {
  const name = value(bridge, 'shellName');
  if (typeof name !== 'string' || name.trim() === '') return null;
  const version = value(bridge, 'shellVersion');
  return {
    name: name.trim().slice(0, 40),
    version: typeof version === 'string' ? version.trim().slice(0, 20) : '',
  };
}

const SHELL_SETTING_KEYS = ['closeAction', 'autostart'];

export function shellSettingKeys(bridge = NATIVE) {
  const offered = value(bridge, 'shellSettings');
  if (!Array.isArray(offered) || !member(bridge, 'getShellSetting') || !member(bridge, 'setShellSetting')) return [];
  return SHELL_SETTING_KEYS.filter((k) => offered.includes(k));
}

export function getShellSetting(key, bridge = NATIVE) {
  return call(bridge, 'getShellSetting', key);
}

export async function setShellSetting(key, v, bridge = NATIVE) {
  try {
    const r = await member(bridge, 'setShellSetting').call(bridge, key, v);
    if (r && typeof r === 'object' && r.ok === false) {
      const reason = r.reason == null ? '' : String(r.reason);
      return { ok: false, reason: reason || 'error' };
    }
    return { ok: true };
  } catch {
    return { ok: false, reason: 'error' };
  }
}

export const canCheckUpdates = !!member(NATIVE, 'checkForUpdates');
const UPDATE_ANSWERS = ['none', 'later', 'installing', 'error', 'busy', 'unavailable'];

export async function checkForUpdates(bridge = NATIVE) {
  const r = await call(bridge, 'checkForUpdates');
  return UPDATE_ANSWERS.includes(r) ? r : 'error';
}

export function onUpdateAborted(handler, bridge = NATIVE) {
  return onNative('onUpdateAborted', handler, bridge);
}

export function onCloseRequest(handler, bridge = NATIVE) {
  if (!member(bridge, 'closeRequestShown')) return false;
  return onNative('onCloseRequest', handler, bridge);
}

export function closeRequestShown(bridge = NATIVE) {
  // Not awaited: when the shell refuses, it ends the program after its own deadline.
  call(bridge, 'closeRequestShown');
}

// ---------------------------------------------------------------------------------------------------
// Sign-in

let authHandler = null;

export function setAuthRedirect(handler) {
  authHandler = handler;
  return onNative('onAuthRedirect', handler);
}

export async function openLogin(url, opts) {
  if (member(NATIVE, 'openAuth')) {
    const r = await (opts === undefined ? call(NATIVE, 'openAuth', url) : call(NATIVE, 'openAuth', url, opts));
    if (typeof r === 'string' && r !== '' && typeof authHandler === 'function') authHandler(r);
    return r;
  }
  G.location?.assign(url);
  return null;
}

export function authBrowser() {
  const b = value(NATIVE, 'authBrowser');
  if (typeof b !== 'string' || b.trim() === '') return null;
  return b.trim().slice(0, 40);
}

export function authInTab(bridge = NATIVE) {
  const os = nativeOs(bridge);
  return os === 'win' || os === 'linux';
}

export const canCancelAuth = !!member(NATIVE, 'cancelAuth');

export async function cancelAuth() {
  return (await call(NATIVE, 'cancelAuth')) === true;
}

export const canAppleSignIn = !!member(NATIVE, 'appleSignIn');

export function appleSignIn({ nonce } = {}) {
  if (!member(NATIVE, 'appleSignIn')) return Promise.resolve(null);
  return pass(NATIVE, 'appleSignIn', { nonce }).then((r) => (r && typeof r === 'object' ? r : null));
}

// ---------------------------------------------------------------------------------------------------
// Operating system and input

const OSES = ['mac', 'win', 'linux', 'ios', 'android'];

export function nativeOs(bridge = NATIVE) {
  if (!bridge) return null;
  const os = value(bridge, 'os');
  if (typeof os === 'string' && OSES.includes(os.trim().toLowerCase())) return os.trim().toLowerCase();
  const v = value(bridge, 'appVersion');
  if (typeof v !== 'string') return null;
  const prefix = v.split('-')[0].toLowerCase();
  return OSES.includes(prefix) ? prefix : null;
}

export function isMobileShell(bridge = NATIVE) {
  const os = nativeOs(bridge);
  return os === 'ios' || os === 'android';
}

export function isMacLike(bridge = NATIVE, nav = G.navigator) {
  if (bridge) {
    const os = nativeOs(bridge);
    // A shell that says nothing about its system is one of the older Mac builds.
    return os === null ? true : os === 'mac' || os === 'ios';
  }
  let platform = '';
  try {
    platform = nav?.userAgentData?.platform || nav?.platform || '';
  } catch {
    platform = '';
  }
  return /mac/i.test(String(platform));
}

const MAC_LIKE = isMacLike(NATIVE);

export function isMacRightClick(e, macLike = MAC_LIKE) {
  return !!(macLike && e?.ctrlKey);
}

export function wantsNewWindow(e, macLike = MAC_LIKE) {
  if (!e) return false;
  return macLike ? !!(e.metaKey && !e.ctrlKey) : !!(e.metaKey || e.ctrlKey);
}

export function wantsScrollLock(bridge = NATIVE, win = G) {
  if (isMobileShell(bridge)) return true;
  if (bridge) return false;
  try {
    const standalone = win.navigator?.standalone === true || !!win.matchMedia?.('(display-mode: standalone)').matches;
    return standalone && !!win.matchMedia?.('(pointer: coarse)').matches;
  } catch {
    return false;
  }
}

export function keyboardInset(innerHeight, visualViewport) {
  if (!visualViewport || !(visualViewport.height > 0)) return 0;
  const covered = Math.round(innerHeight - (visualViewport.height + (visualViewport.offsetTop || 0)));
  return covered > 80 ? covered : 0;
}

export function osParam(bridge = NATIVE) {
  const os = nativeOs(bridge);
  return os === 'ios' || os === 'android' ? { os } : {};
}

export function bridgeVersion(bridge = NATIVE) {
  const v = value(bridge, 'bridgeVersion');
  return Number.isInteger(v) && v > 0 ? v : 0;
}

// ---------------------------------------------------------------------------------------------------
// Storage

const PREFIX = 'vk.';

function localStore() {
  try {
    return G.localStorage ?? null;
  } catch {
    return null;
  }
}

export const prefs = {
  get(key, fallback = null) {
    try {
      const raw = localStore().getItem(PREFIX + key);
      return raw === null ? fallback : JSON.parse(raw);
    } catch {
      return fallback;
    }
  },
  // Answers whether the value was stored: a full page storage refuses quietly otherwise.
  set(key, v) {
    try {
      localStore().setItem(PREFIX + key, JSON.stringify(v));
      return true;
    } catch {
      // Private window or full storage: the preference lives as long as nothing reads it.
      return false;
    }
  },
  remove(key) {
    try {
      localStore().removeItem(PREFIX + key);
    } catch {
      // Nothing to do.
    }
  },
};

// Inside a shell the token set must never fall back to page storage: without the shell's members the
// secure store refuses. Page storage serves a plain browser only.
export const secure = {
  get(key) {
    if (member(NATIVE, 'secureGet')) return pass(NATIVE, 'secureGet', key);
    if (NATIVE) return Promise.reject(storageError('secure store unavailable'));
    return Promise.resolve(prefs.get('secure.' + key, null));
  },
  set(key, v) {
    if (member(NATIVE, 'secureSet')) return pass(NATIVE, 'secureSet', key, v);
    if (NATIVE) return Promise.reject(storageError('secure store unavailable'));
    prefs.set('secure.' + key, v);
    return Promise.resolve();
  },
  remove(key) {
    if (member(NATIVE, 'secureRemove')) return pass(NATIVE, 'secureRemove', key);
    if (NATIVE) return Promise.reject(storageError('secure store unavailable'));
    prefs.remove('secure.' + key);
    return Promise.resolve();
  },
};

// Key-value store for larger device data: the mobile bridge's store, else IndexedDB with an in-memory
// map that takes the writes IndexedDB refused.
const DB_NAME = 'veldakorrin';
const OBJECT_STORE = 'kv';
const FAILED = Symbol('failed');
const memory = new Map();
let connection = null;

function forget(db) {
  if (connection && connection.db === db) connection = null;
}

function openDb() {
  if (connection) return connection.promise;
  let factory = null;
  try {
    factory = G.indexedDB ?? null;
  } catch {
    factory = null;
  }
  if (!factory) return Promise.resolve(null);
  const entry = { db: null, promise: null };
  entry.promise = new Promise((resolve) => {
    let req;
    try {
      req = factory.open(DB_NAME, 1);
    } catch {
      resolve(null);
      return;
    }
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(OBJECT_STORE)) db.createObjectStore(OBJECT_STORE);
    };
    req.onsuccess = () => {
      const db = req.result;
      entry.db = db;
      db.onclose = () => forget(db);
      db.onversionchange = () => {
        try {
          db.close();
        } finally {
          forget(db);
        }
      };
      resolve(db);
    };
    req.onerror = () => resolve(null);
  }).then((db) => {
    // A failed open leaves no connection behind: the next access tries again.
    if (!db && connection === entry) connection = null;
    return db;
  });
  connection = entry;
  return entry.promise;
}

// One transaction, and once more on a fresh connection when it fails.
async function transact(mode, op) {
  for (let attempt = 0; attempt < 2; attempt++) {
    const db = await openDb();
    if (!db) return FAILED;
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(OBJECT_STORE, mode);
        const req = op(tx.objectStore(OBJECT_STORE));
        tx.oncomplete = () => resolve(req.result);
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
    } catch {
      try {
        db.close();
      } catch {
        // Already closed.
      }
      forget(db);
    }
  }
  return FAILED;
}

function mobileStore(name) {
  return member(NATIVE, name);
}

export const store = {
  async get(key) {
    if (mobileStore('storeGet')) return pass(NATIVE, 'storeGet', key);
    if (memory.has(key)) return memory.get(key);
    const r = await transact('readonly', (s) => s.get(key));
    if (memory.has(key)) return memory.get(key);
    return r === FAILED ? undefined : r;
  },
  async set(key, v) {
    if (mobileStore('storeSet')) return pass(NATIVE, 'storeSet', key, v);
    memory.set(key, v);
    const r = await transact('readwrite', (s) => s.put(v, key));
    if (r !== FAILED && memory.get(key) === v) memory.delete(key);
  },
  async remove(key) {
    if (mobileStore('storeRemove')) return pass(NATIVE, 'storeRemove', key);
    memory.delete(key);
    await transact('readwrite', (s) => s.delete(key));
  },
  async clear() {
    if (mobileStore('storeClear')) return pass(NATIVE, 'storeClear');
    memory.clear();
    await transact('readwrite', (s) => s.clear());
  },
};

export const kv = store;

// ---------------------------------------------------------------------------------------------------
// Between windows

const channel = (() => {
  try {
    if (typeof G.BroadcastChannel !== 'function') return null;
    const ch = new G.BroadcastChannel('vk');
    ch.unref?.(); // Node: an open channel must not keep a test process alive.
    return ch;
  } catch {
    return null;
  }
})();

export function broadcast(msg) {
  try {
    channel?.postMessage(msg);
  } catch {
    // Not cloneable: nothing is sent.
  }
}

export function onBroadcast(handler) {
  if (!channel) return () => {};
  const listener = (ev) => {
    const d = ev.data;
    if (d && typeof d === 'object' && typeof d.type === 'string') handler(d);
  };
  channel.addEventListener('message', listener);
  return () => channel.removeEventListener('message', listener);
}

// fn learns whether another holder came first ({waited}): whatever that holder wrote to page storage
// may reach this page a moment after the lock does.
export async function withLock(name, fn) {
  const locks = G.navigator?.locks;
  if (!locks || typeof locks.request !== 'function') return fn({ waited: false });
  let ran = false;
  const value = await locks.request(name, { mode: 'exclusive', ifAvailable: true }, (lock) => {
    if (!lock) return undefined;
    ran = true;
    return fn({ waited: false });
  });
  if (ran) return value;
  return locks.request(name, { mode: 'exclusive' }, () => fn({ waited: true }));
}

// ---------------------------------------------------------------------------------------------------
// Device functions

export async function share({ title, text, url } = {}) {
  if (member(NATIVE, 'share')) return pass(NATIVE, 'share', { title, text, url });
  const nav = G.navigator;
  if (typeof nav?.share === 'function') {
    try {
      await nav.share({ title, text, url });
      return true;
    } catch {
      return false;
    }
  }
  return (await copyText(url)) ? 'copied' : false;
}

export async function copyText(text) {
  if (member(NATIVE, 'copyText')) return pass(NATIVE, 'copyText', text);
  try {
    await G.navigator.clipboard.writeText(String(text));
    return true;
  } catch {
    // Fall back to the document's copy command below.
  }
  try {
    const doc = G.document;
    const field = doc.createElement('textarea');
    field.value = String(text);
    field.readOnly = true;
    field.style.position = 'fixed';
    field.style.opacity = '0';
    doc.body.appendChild(field);
    field.select();
    const ok = doc.execCommand('copy');
    field.remove();
    return !!ok;
  } catch {
    return false;
  }
}

export function saveText(name, text, type = 'text/plain') {
  if (member(NATIVE, 'saveFile')) return pass(NATIVE, 'saveFile', { name, text });
  const doc = G.document;
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = doc.createElement('a');
  a.href = url;
  a.download = name;
  a.rel = 'noopener';
  doc.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  return Promise.resolve(true);
}

export function vibrate(ms = 15) {
  if (member(NATIVE, 'vibrate')) {
    call(NATIVE, 'vibrate', ms);
    return;
  }
  try {
    G.navigator?.vibrate?.(ms);
  } catch {
    // No vibration here.
  }
}

// ---------------------------------------------------------------------------------------------------
// Members of the mobile and Mac shells (absent in the desktop shells of Windows and Linux)

export function onBackButton(handler) {
  return onNative('onBack', () => {
    try {
      return handler() === true;
    } catch {
      return false;
    }
  });
}

export const canReportBusy = !!member(NATIVE, 'setBusy');

export function setNativeBusy(busy) {
  return sendOnce(NATIVE, 'busy', 'setBusy', !!busy);
}

export function nativeAppReady() {
  if (!NATIVE || !member(NATIVE, 'appReady')) return false;
  const mem = memoryOf(NATIVE);
  if (mem.ready) return false;
  mem.ready = true;
  call(NATIVE, 'appReady');
  return true;
}

export function onUpdateReady(handler) {
  return onNative('onUpdateReady', handler);
}

export function webPackage(bridge = NATIVE) {
  const p = value(bridge, 'webPackage');
  if (!p || typeof p !== 'object') return null;
  const m = typeof p.version === 'string' ? /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})$/.exec(p.version) : null;
  if (!m || (p.source !== 'bundle' && p.source !== 'update')) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  const at = new Date(Date.UTC(y, mo - 1, d, h, mi, s));
  const same =
    at.getUTCFullYear() === y &&
    at.getUTCMonth() === mo - 1 &&
    at.getUTCDate() === d &&
    at.getUTCHours() === h &&
    at.getUTCMinutes() === mi &&
    at.getUTCSeconds() === s;
  return same ? { at, source: p.source } : null;
}

export const canApns = !!member(NATIVE, 'pushRegister');

export function deviceRegistration(r, bridge = NATIVE) {
  if (!r || typeof r !== 'object') return null;
  const key = r.key;
  const keyId = r.keyId;
  if (typeof key !== 'string' || !/^[A-Za-z0-9+/_-]{42,43}={0,2}$/.test(key)) return null;
  if (typeof keyId !== 'string' || !/^[A-Za-z0-9._-]{1,64}$/.test(keyId)) return null;
  const fcm = r.platform === 'fcm' || (nativeOs(bridge) === 'android' && r.environment == null);
  if (fcm) {
    if (typeof r.token !== 'string' || !/^[A-Za-z0-9_:-]{32,500}$/.test(r.token)) return null;
    return { platform: 'fcm', token: r.token, key, keyId };
  }
  const token = r.token;
  if (typeof token !== 'string' || !/^[0-9a-fA-F]{64,200}$/.test(token) || token.length % 2 !== 0) return null;
  if (r.environment !== 'sandbox' && r.environment !== 'production') return null;
  return { platform: 'apns', token: token.toLowerCase(), key, keyId, environment: r.environment };
}

export async function pushRegister() {
  return deviceRegistration(await call(NATIVE, 'pushRegister'));
}

export function nativePushPlatform() {
  return nativeOs() === 'android' ? 'fcm' : 'apns';
}

export function pushUnregister() {
  call(NATIVE, 'pushUnregister');
}

export function setNativeBadge(n) {
  const count = Math.max(0, Math.floor(Number(n) || 0));
  return sendOnce(NATIVE, 'badge', 'setBadge', count);
}

export function canIap(bridge = NATIVE) {
  return value(bridge, 'iap') === true && !!member(bridge, 'iapPurchase');
}

const PRODUCT_ID = /^[A-Za-z0-9._-]{1,200}$/;
const PERIOD_UNITS = ['day', 'week', 'month', 'year'];

export async function iapProducts(ids) {
  const wanted = Array.isArray(ids) ? ids : [];
  const r = await call(NATIVE, 'iapProducts', { productIds: wanted });
  if (!Array.isArray(r)) return null;
  return r
    .filter(
      (p) =>
        p &&
        typeof p.productId === 'string' &&
        PRODUCT_ID.test(p.productId) &&
        wanted.includes(p.productId) &&
        typeof p.displayPrice === 'string' &&
        p.displayPrice.trim() !== '',
    )
    .map((p) => ({
      productId: p.productId,
      displayName: String(p.displayName ?? '').slice(0, 100),
      displayPrice: p.displayPrice.trim().slice(0, 40),
      periodUnit: PERIOD_UNITS.includes(p.periodUnit) ? p.periodUnit : null,
      periodValue: Number.isInteger(p.periodValue) && p.periodValue > 0 ? p.periodValue : null,
    }));
}

export function validTransaction(t) {
  return !!(
    t &&
    typeof t === 'object' &&
    typeof t.signedTransaction === 'string' &&
    t.signedTransaction.length <= 20000 &&
    /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/.test(t.signedTransaction) &&
    typeof t.transactionId === 'string' &&
    /^\d{1,30}$/.test(t.transactionId)
  );
}

export async function iapPurchase(id, appAccountToken) {
  if (!member(NATIVE, 'iapPurchase')) return { status: 'failed', error: 'unavailable' };
  const r = await call(NATIVE, 'iapPurchase', { productId: id, appAccountToken });
  const status = r && typeof r === 'object' ? r.status : undefined;
  if (status === 'success') {
    return validTransaction(r)
      ? { status, signedTransaction: r.signedTransaction, transactionId: r.transactionId }
      : { status: 'failed', error: 'invalid_transaction' };
  }
  if (status === 'pending' || status === 'cancelled') return { status };
  return { status: 'failed', error: String(r?.error ?? 'error').slice(0, 200) };
}

export async function iapRestore() {
  const r = await call(NATIVE, 'iapRestore');
  if (!r || typeof r !== 'object') return null;
  const list = Array.isArray(r.signedTransactions) ? r.signedTransactions : [];
  return { signedTransactions: list.filter(validTransaction), cancelled: r.error === 'cancelled' };
}

export async function iapFinish(ids) {
  const valid = (Array.isArray(ids) ? ids : []).filter((id) => typeof id === 'string' && /^\d{1,30}$/.test(id));
  if (!valid.length || !member(NATIVE, 'iapFinish')) return false;
  await call(NATIVE, 'iapFinish', { transactionIds: valid });
  return true;
}

export async function iapManage() {
  if (!member(NATIVE, 'iapManage')) return false;
  return (await call(NATIVE, 'iapManage')) ?? false;
}

export function onIapTransaction(handler) {
  return onNative('onIapTransaction', (t) => {
    if (validTransaction(t)) handler(t);
  });
}
