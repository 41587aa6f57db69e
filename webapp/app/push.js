// The page's notification road and its subscription on the service. In the desktop shells the shell
// shows notifications itself from the live stream ("native"): nothing is registered, and sign-out only
// clears two preferences. Web Push (a browser with a service worker) and device push (the mobile shells'
// pushRegister) register with the service and keep per-device settings there.

import { api as defaultApi } from './api.js';
import { getLang } from './i18n.js';
import * as platform from './platform.js';
import { deviceId, deviceLabel, readDeviceId, websiteTwin } from './pushdevice.js';
import { deviceTimeZone } from './menu/pushprefs.js';

const G = globalThis;
const WEB_PATH = '/api/push/subscriptions';
const KEY_TTL = 3600000;
const DETACH_WAIT = 1000;
const SUBSCRIBE_WAIT = 20000;
const INSTALLING_WAIT = 10000;
const READY_WAIT = 2000;

export const devicePath = (pushPlatform) => (pushPlatform === 'fcm' ? '/api/push/fcm' : '/api/push/apns');

function appleMobile(nav) {
  const ua = String(nav?.userAgent ?? '');
  return /iPhone|iPad|iPod/.test(ua) || (nav?.platform === 'MacIntel' && Number(nav?.maxTouchPoints) > 1);
}

function installedApp(env) {
  try {
    return env.navigator?.standalone === true || !!env.matchMedia?.('(display-mode: standalone)').matches;
  } catch {
    return false;
  }
}

function bridgeHas(env, name) {
  try {
    return typeof env.VK_NATIVE?.[name] === 'function';
  } catch {
    return false;
  }
}

/** The road of this page, first match wins: apns, native, the iPhone notes or unsupported, denied, ok. */
export function support(env = G) {
  if (bridgeHas(env, 'pushRegister')) return 'apns';
  if (bridgeHas(env, 'notify')) return 'native';
  const nav = env.navigator;
  const apple = appleMobile(nav);
  const facilities = !!nav && 'serviceWorker' in nav && !!env.PushManager && !!env.Notification;
  if (!facilities) return apple ? (installedApp(env) ? 'ios-update' : 'ios-install') : 'unsupported';
  if (apple && !installedApp(env)) return 'ios-install';
  if (env.Notification.permission === 'denied') return 'denied';
  return 'ok';
}

/** The VAPID key in base64url as the bytes PushManager.subscribe takes. */
export function keyToBytes(key) {
  const b64 = String(key).replace(/-/g, '+').replace(/_/g, '/');
  const padded = b64 + '='.repeat((4 - (b64.length % 4)) % 4);
  const bin = G.atob(padded);
  return Uint8Array.from(bin, (c) => c.charCodeAt(0));
}

/** A refused browser subscription is "denied"; anything else "failed". */
export function subscribeError(err) {
  return err?.name === 'NotAllowedError' ? 'denied' : 'failed';
}

/** The Android shell has texts of its own where it differs from the other device roads. */
export function androidText(key, os = platform.nativeOs()) {
  return os === 'android' ? key + 'Android' : key;
}

/** The text of a device-push result. */
export function deviceTextKey(result, os = platform.nativeOs()) {
  return result === 'denied' ? androidText('push.deniedDevice', os) : 'push.result.' + result;
}

function within(promise, ms, timer) {
  return new Promise((resolve, reject) => {
    const cancel = timer(ms, () => resolve(undefined));
    Promise.resolve(promise).then(
      (v) => {
        cancel();
        resolve(v);
      },
      (e) => {
        cancel();
        reject(e);
      },
    );
  });
}

function defaultTimer(ms, fn) {
  const id = setTimeout(fn, ms);
  return () => clearTimeout(id);
}

const utcDay = (ms) => new Date(ms).toISOString().slice(0, 10);

function quietNow({ prefs, timeZone }) {
  const q = prefs.get('pushQuiet', null);
  return q && typeof q === 'object' ? { start: q.start, end: q.end, timeZone: timeZone() } : null;
}

function notSubscribed() {
  return Object.assign(new Error('not_subscribed'), { code: 'not_subscribed' });
}

/** The device-push road of the mobile shells: the token the shell registered and where it lives. */
function deviceRegistration(ctx) {
  const { prefs, api, pushRegister, lang, road } = ctx;

  function apnsToken() {
    const token = prefs.get('apnsToken', null);
    return typeof token === 'string' && token !== '' ? token : null;
  }

  function deviceOf() {
    if (road() === 'apns') {
      const token = apnsToken();
      return token ? { path: devicePath(prefs.get('pushPlatform', null)), query: { token } } : null;
    }
    return null;
  }

  async function registerDevice() {
    const r = await pushRegister();
    if (!r) return 'denied';
    const body = { token: r.token, key: r.key, keyId: r.keyId, lang: lang() };
    if (r.environment) body.environment = r.environment;
    const quiet = quietNow(ctx);
    if (quiet) body.quiet = quiet;
    const path = devicePath(r.platform);
    try {
      await api('POST', path, { body });
    } catch (err) {
      if (err?.code === 'push_disabled') return 'disabled';
      throw err;
    }
    const old = apnsToken();
    const oldPath = devicePath(prefs.get('pushPlatform', null));
    prefs.set('apnsToken', r.token);
    prefs.set('pushPlatform', r.platform);
    if (old && old !== r.token) api('DELETE', oldPath, { query: { token: old } }).catch(() => {});
    prefs.set('push', true);
    return 'ok';
  }

  function detachApns() {
    const token = apnsToken();
    const path = devicePath(prefs.get('pushPlatform', null));
    prefs.set('apnsToken', null);
    prefs.set('pushPlatform', null);
    return token ? { token, path } : null;
  }

  return { apnsToken, deviceOf, registerDevice, detachApns };
}

/** The Web Push road: the server's key, the service worker's subscription and its registration. */
function webSubscription(ctx) {
  const { env, prefs, api, now, timer, lang, doc, host } = ctx;
  let keyCache = null; // {at, key}

  async function serverKey() {
    if (keyCache && now() - keyCache.at < KEY_TTL) return keyCache.key;
    try {
      const r = await api('GET', '/api/push/vapid-key', { auth: false, ttl: 0 });
      const key = typeof r?.publicKey === 'string' && r.publicKey !== '' ? r.publicKey : null;
      keyCache = { at: now(), key };
      return key;
    } catch {
      return null;
    }
  }

  async function workerRegistration() {
    const sw = env.navigator?.serviceWorker;
    if (!sw) return null;
    let reg = sw.getRegistration ? await within(sw.getRegistration().catch(() => undefined), READY_WAIT, timer) : undefined;
    // One being installed gets longer; a shell never has one.
    if (!reg?.active && sw.ready) reg = await within(sw.ready, reg?.installing ? INSTALLING_WAIT : READY_WAIT, timer);
    return reg?.pushManager ? reg : null;
  }

  async function registerWeb({ permission, subscription = null }) {
    const key = await serverKey();
    if (!key) return 'disabled';
    const granted = (await permission) === 'granted';
    if (!granted) return 'denied';
    const reg = await workerRegistration();
    if (!reg) throw Object.assign(new Error('sw_not_ready'), { code: 'sw_not_ready' });
    let sub = subscription ?? (await reg.pushManager.getSubscription());
    if (!sub) {
      try {
        sub = await within(
          reg.pushManager.subscribe({ userVisibleOnly: true, applicationServerKey: keyToBytes(key) }),
          SUBSCRIBE_WAIT,
          timer,
        );
      } catch (err) {
        return subscribeError(err);
      }
      if (!sub) return 'failed';
    }
    const json = sub.toJSON();
    const body = { endpoint: json.endpoint, keys: json.keys, lang: lang() };
    const id = deviceId(doc, host());
    if (id) body.device = deviceLabel(env.navigator?.userAgent, id);
    const quiet = quietNow(ctx);
    if (quiet) body.quiet = quiet;
    await api('POST', WEB_PATH, { body });
    prefs.set('push', true);
    return 'ok';
  }

  async function subscription(wait) {
    const sw = env.navigator?.serviceWorker;
    if (!sw?.getRegistration) return null;
    const reg = await within(sw.getRegistration().catch(() => undefined), wait, timer);
    if (!reg?.pushManager) return null;
    return (await within(reg.pushManager.getSubscription().catch(() => null), wait, timer)) ?? null;
  }

  return { serverKey, registerWeb, subscription };
}

/** The per-device settings kept on the service, for whichever road this page registered on. */
function devicePreferences(ctx, device, web) {
  const { prefs, api, road } = ctx;

  async function deviceQuery() {
    if (road() === 'apns') return device.deviceOf();
    const sub = await web.subscription(READY_WAIT);
    return sub ? { path: WEB_PATH, query: { endpoint: sub.endpoint } } : null;
  }

  async function disable() {
    const found = await deviceQuery().catch(() => null);
    prefs.set('push', false);
    prefs.set('pushQuiet', null);
    if (!found) return;
    await api('DELETE', found.path, { query: found.query }).catch(() => {});
    if (road() !== 'apns') (await web.subscription(READY_WAIT))?.unsubscribe?.().catch(() => {});
  }

  async function current() {
    const found = await deviceQuery();
    if (!found) return null;
    try {
      const r = await api('GET', found.path + '/current', { query: found.query, fresh: true, ttl: 0 });
      return r && typeof r === 'object' ? r : null;
    } catch (err) {
      if (err?.code === 'not_subscribed') return null;
      throw err;
    }
  }

  async function patch(change) {
    const found = await deviceQuery();
    if (!found) throw notSubscribed();
    return api('PATCH', found.path, { body: { ...found.query, ...change } });
  }

  const setTypes = (types) => patch({ types });
  const setPreview = (preview) => patch({ preview: !!preview });
  async function setQuiet(quiet) {
    const r = await patch({ quiet: quiet ? { ...quiet } : null });
    prefs.set('pushQuiet', quiet ? { start: quiet.start, end: quiet.end } : null);
    return r;
  }

  async function sendTest() {
    const found = await deviceQuery();
    if (!found) throw notSubscribed();
    await api('POST', '/api/push/test', { body: { ...found.query } });
    return 'sent';
  }

  return { disable, current, setTypes, setQuiet, setPreview, sendTest };
}

export function createPush(deps = {}) {
  const {
    env = G,
    prefs = platform.prefs,
    api = defaultApi,
    pushRegister = platform.pushRegister,
    nativePushPlatform = platform.nativePushPlatform,
    now = () => Date.now(),
    timer = defaultTimer,
    lang = () => getLang(),
    timeZone = () => deviceTimeZone(),
    doc = G.document,
    host = () => G.location?.hostname,
  } = deps;

  const road = () => support(env);
  const ctx = { env, prefs, api, pushRegister, nativePushPlatform, now, timer, lang, timeZone, doc, host, road };
  const device = deviceRegistration(ctx);
  const web = webSubscription(ctx);
  const settings = devicePreferences(ctx, device, web);

  /** Switches notifications on: "ok", "denied", "disabled" or "failed" (or throws an API error or sw_not_ready). */
  async function enable({ permission } = {}) {
    const r = road();
    if (r === 'apns') return device.registerDevice();
    if (r !== 'ok') return r === 'denied' ? 'denied' : 'failed';
    const asked = permission ?? env.Notification?.requestPermission?.();
    return web.registerWeb({ permission: asked });
  }

  /** Called whenever a member is set: a subscription that is on registers again once a (UTC) day. */
  async function sync() {
    const r = road();
    if ((r !== 'apns' && r !== 'ok') || prefs.get('push', false) !== true) return;
    const today = utcDay(now());
    if (prefs.get('pushSynced', null) === today) return;
    try {
      let result;
      if (r === 'apns') result = await device.registerDevice();
      else if (env.Notification?.permission === 'granted') result = await web.registerWeb({ permission: 'granted' });
      if (result === 'ok') prefs.set('pushSynced', today);
    } catch {
      // The next start tries again.
    }
  }

  /** At sign-out, before the sign-in client's logout: the Web Push endpoint to delete there, or null. */
  async function detach() {
    prefs.set('push', false);
    prefs.set('pushQuiet', null);
    if (road() === 'native') return null;
    try {
      const sub = await web.subscription(DETACH_WAIT);
      if (!sub) return null;
      const endpoint = sub.endpoint ?? null;
      sub.unsubscribe?.().catch(() => {});
      return endpoint;
    } catch {
      return null;
    }
  }

  /** Whether the public web site holds a Web Push subscription of this same browser. */
  async function websiteDuplicate() {
    if (road() !== 'ok' || prefs.get('push', false) !== true) return false;
    try {
      const id = readDeviceId(doc?.cookie);
      if (!id) return false;
      const r = await api('GET', WEB_PATH, { fresh: true, ttl: 0 });
      return websiteTwin(r?.subscriptions, id);
    } catch {
      return false;
    }
  }

  return {
    support: () => road(),
    sync,
    detach,
    detachApns: device.detachApns,
    enable,
    ...settings,
    serverKey: web.serverKey,
    websiteDuplicate,
    apnsToken: device.apnsToken,
  };
}

const push = createPush();

export const sync = push.sync;
export const detach = push.detach;
export const detachApns = push.detachApns;
export const enable = push.enable;
export const disable = push.disable;
export const current = push.current;
export const setTypes = push.setTypes;
export const setQuiet = push.setQuiet;
export const setPreview = push.setPreview;
export const sendTest = push.sendTest;
export const serverKey = push.serverKey;
export const websiteDuplicate = push.websiteDuplicate;
export const apnsToken = push.apnsToken;
