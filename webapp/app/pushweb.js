// The Web Push road of a browser with a service worker: the service's key, the worker's subscription and
// its registration with the service.

import { deviceId, deviceLabel } from './pushdevice.js';

const G = globalThis;

export const WEB_PATH = '/api/push/subscriptions';
export const READY_WAIT = 2000;
const KEY_TTL = 3600000;
const SUBSCRIBE_WAIT = 20000;
const INSTALLING_WAIT = 10000;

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

/** The Web Push road: the server's key, the service worker's subscription and its registration. */
export function webSubscription({ env, prefs, api, now, timer, lang, doc, host, quiet: quietNow }) {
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
    const quiet = quietNow();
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
