// What the desktop shell tells about itself and offers beside the page: its name and version, its own
// settings, the program update, the close request, and whether the desktop shows its tray icon.

import { call, member, onNative, value } from './bridge.js';

const SHELL_SETTING_KEYS = ['closeAction', 'autostart'];
const UPDATE_ANSWERS = ['none', 'later', 'installing', 'error', 'busy', 'unavailable'];

export function shellOf(native) {
  return {
    shellInfo(bridge = native) {
      const name = value(bridge, 'shellName');
      if (typeof name !== 'string' || name.trim() === '') return null;
      const version = value(bridge, 'shellVersion');
      return {
        name: name.trim().slice(0, 40),
        version: typeof version === 'string' ? version.trim().slice(0, 20) : '',
      };
    },

    shellSettingKeys(bridge = native) {
      const offered = value(bridge, 'shellSettings');
      if (!Array.isArray(offered) || !member(bridge, 'getShellSetting') || !member(bridge, 'setShellSetting')) return [];
      return SHELL_SETTING_KEYS.filter((k) => offered.includes(k));
    },

    getShellSetting: (key, bridge = native) => call(bridge, 'getShellSetting', key),

    async setShellSetting(key, v, bridge = native) {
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
    },

    canCheckUpdates: !!member(native, 'checkForUpdates'),

    async checkForUpdates(bridge = native) {
      const r = await call(bridge, 'checkForUpdates');
      return UPDATE_ANSWERS.includes(r) ? r : 'error';
    },

    onUpdateAborted: (handler, bridge = native) => onNative('onUpdateAborted', handler, bridge),

    /** `handler(request)` answers the shell's close request; `request.tray` false: the tray is not to be offered. */
    onCloseRequest(handler, bridge = native) {
      if (!member(bridge, 'closeRequestShown')) return false;
      return onNative('onCloseRequest', (request) => handler({ tray: request?.tray !== false }), bridge);
    },

    /** Whether "keep running in the tray" can be offered: false only when the shell says its icon is not shown. */
    async trayAvailable(bridge = native) {
      return (await call(bridge, 'trayAvailable')) !== false;
    },

    /** The shell's word that the tray came or went; ask trayAvailable again. */
    onTrayChange: (handler, bridge = native) => onNative('onTrayChange', handler, bridge),

    closeRequestShown(bridge = native) {
      // Not awaited: when the shell refuses, it ends the program after its own deadline.
      call(bridge, 'closeRequestShown');
    },
  };
}
