// The program's windows: their role, opening further windows, the title, the language the shell
// shows, system notifications and addresses that leave for the system's browser.

import { call, member, onNative, pass, sendOnce, value } from './bridge.js';

const BROWSER_OPENABLE = new Set(['http:', 'https:', 'mailto:']);

export function windowsOf(native, G = globalThis) {
  return {
    isNative: native !== null,
    onNative: (name, handler, bridge = native) => onNative(name, handler, bridge),
    isSecondary: value(native, 'windowRole') === 'secondary',
    canOpenWindow: !!(member(native, 'openWindow') && member(native, 'openInMain')),

    async openWindow(path, { key, title } = {}) {
      if (!member(native, 'openWindow')) return true;
      const r = await call(native, 'openWindow', path, { key, title });
      return r !== false && r !== undefined;
    },

    openInMain: (path) => call(native, 'openInMain', path),

    setWindowTitle(title) {
      if (member(native, 'setTitle')) call(native, 'setTitle', String(title));
    },

    setNativeLanguage: (lang, bridge = native) => sendOnce(bridge, 'lang', 'setLanguage', lang),

    canNotify: !!member(native, 'notify'),

    async notify(title, text, target) {
      return (await call(native, 'notify', String(title), String(text), target || '/')) === true;
    },

    canOpenExternal: !!member(native, 'openExternal'),

    openExternal(url) {
      if (member(native, 'openExternal')) return pass(native, 'openExternal', url);
      try {
        // Only web and mail addresses leave the page; javascript:, data: and the like never do.
        const u = new URL(String(url));
        if (BROWSER_OPENABLE.has(u.protocol)) G.open?.(u.href, '_blank', 'noopener');
      } catch {
        // Not an address: nothing to open.
      }
      return Promise.resolve(null);
    },
  };
}
