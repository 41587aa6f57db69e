// The page's notification road and its subscription on the service. In the desktop shells the shell
// shows notifications itself from the live stream ("native"): nothing is registered, and sign-out only
// clears two preferences. Web Push (a browser with a service worker) and device push (the mobile shells'
// pushRegister) register with the service and keep per-device settings there.

import { api as defaultApi } from './api.js';
import { getLang } from './i18n.js';
import * as platform from './platform.js';
import { readDeviceId, websiteTwin } from './pushdevice.js';
import { READY_WAIT, WEB_PATH, webSubscription } from './pushweb.js';
import { deviceTimeZone } from './menu/pushprefs.js';

const G = globalThis;
const DETACH_WAIT = 1000;

export { keyToBytes, subscribeError } from './pushweb.js';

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

/** The Android shell has texts of its own where it differs from the other device roads. */
export function androidText(key, os = platform.nativeOs()) {
  return os === 'android' ? key + 'Android' : key;
}

/** The text of a device-push result. */
export function deviceTextKey(result, os = platform.nativeOs()) {
  return result === 'denied' ? androidText('push.deniedDevice', os) : 'push.result.' + result;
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
  const web = webSubscription({ ...ctx, quiet: () => quietNow(ctx) });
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
