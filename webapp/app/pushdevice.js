// The device id that the public web site and the web application share through a cookie on the service's
// registrable domain, and the device label a Web Push subscription carries, so that a browser that holds
// subscriptions of both can be recognised.

import { SITE_DOMAIN } from './config.js';

export const DEVICE_COOKIE = 'vk_geraet';
const MAX_AGE = 400 * 24 * 3600;
const ID = /^[0-9a-f]{16}$/;
const LABEL_UA_MAX = 236;

export function readDeviceId(cookie) {
  for (const part of String(cookie ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq < 0 || part.slice(0, eq).trim() !== DEVICE_COOKIE) continue;
    const v = part.slice(eq + 1).trim();
    if (ID.test(v)) return v;
  }
  return null;
}

export function newDeviceId(random = (a) => globalThis.crypto.getRandomValues(a)) {
  return Array.from(random(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The Set-Cookie text; the Domain attribute only for the registrable domain itself or a subdomain of it. */
export function deviceCookie(id, host, domain = SITE_DOMAIN) {
  const h = String(host ?? '').toLowerCase().replace(/\.$/, '');
  const shared = h === domain || h.endsWith('.' + domain);
  return `${DEVICE_COOKIE}=${id}; Path=/; Max-Age=${MAX_AGE}; SameSite=Lax; Secure${shared ? `; Domain=${domain}` : ''}`;
}

/** This browser's device id: an existing cookie's lifetime is renewed, else a new id is set. Null without cookies. */
export function deviceId(doc = globalThis.document, host = globalThis.location?.hostname) {
  try {
    const id = readDeviceId(doc.cookie) ?? newDeviceId();
    doc.cookie = deviceCookie(id, host);
    return readDeviceId(doc.cookie) === id ? id : null;
  } catch {
    return null;
  }
}

export function deviceLabel(ua, id) {
  const agent = String(ua ?? '').replace(/\s+/g, ' ').trim().slice(0, LABEL_UA_MAX);
  return `${agent} #${id}`;
}

/** The device id at the end of a subscription's device label, or null. */
export function deviceIdOf(device) {
  const m = / #([0-9a-f]{16})$/.exec(String(device ?? ''));
  return m ? m[1] : null;
}

/** Whether the public web site holds a subscription of this same browser. */
export function websiteTwin(subscriptions, id) {
  if (!id || !Array.isArray(subscriptions)) return false;
  return subscriptions.some((s) => s?.origin === 'website' && deviceIdOf(s.device) === id);
}
