// Members of the mobile and Mac shells (absent in the desktop shells of Windows and Linux): the back
// key, the busy mark, the ready signal, the web package an update brought, the badge.

import { call, member, memoryOf, onNative, sendOnce, value } from './bridge.js';

const PACKAGE_VERSION = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})$/;

export function mobileOf(native) {
  return {
    onBackButton(handler) {
      return onNative(
        'onBack',
        () => {
          try {
            return handler() === true;
          } catch {
            return false;
          }
        },
        native,
      );
    },

    canReportBusy: !!member(native, 'setBusy'),

    setNativeBusy: (busy) => sendOnce(native, 'busy', 'setBusy', !!busy),

    nativeAppReady() {
      if (!native || !member(native, 'appReady')) return false;
      const mem = memoryOf(native);
      if (mem.ready) return false;
      mem.ready = true;
      call(native, 'appReady');
      return true;
    },

    onUpdateReady: (handler) => onNative('onUpdateReady', handler, native),

    webPackage(bridge = native) {
      const p = value(bridge, 'webPackage');
      if (!p || typeof p !== 'object') return null;
      const m = typeof p.version === 'string' ? PACKAGE_VERSION.exec(p.version) : null;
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
    },

    setNativeBadge(n) {
      const count = Math.max(0, Math.floor(Number(n) || 0));
      return sendOnce(native, 'badge', 'setBadge', count);
    },
  };
}
