// Push registration through the mobile shells (APNs and FCM).

import { call, member } from './bridge.js';
import { nativeOs } from './system.js';

export function pushOf(native) {
  function deviceRegistration(r, bridge = native) {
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

  return {
    canApns: !!member(native, 'pushRegister'),
    deviceRegistration,
    pushRegister: async () => deviceRegistration(await call(native, 'pushRegister')),
    nativePushPlatform: () => (nativeOs(native) === 'android' ? 'fcm' : 'apns'),
    pushUnregister() {
      call(native, 'pushUnregister');
    },
  };
}
