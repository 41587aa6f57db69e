// The operating system below the page and the input rules that follow from it.

import { value } from './bridge.js';

const OSES = ['mac', 'win', 'linux', 'ios', 'android'];

/** The system a shell runs on ('mac', 'win', 'linux', 'ios', 'android'), or null. */
export function nativeOs(bridge) {
  if (!bridge) return null;
  const os = value(bridge, 'os');
  if (typeof os === 'string' && OSES.includes(os.trim().toLowerCase())) return os.trim().toLowerCase();
  const v = value(bridge, 'appVersion');
  if (typeof v !== 'string') return null;
  const prefix = v.split('-')[0].toLowerCase();
  return OSES.includes(prefix) ? prefix : null;
}

export function keyboardInset(innerHeight, visualViewport) {
  if (!visualViewport || !(visualViewport.height > 0)) return 0;
  const covered = Math.round(innerHeight - (visualViewport.height + (visualViewport.offsetTop || 0)));
  return covered > 80 ? covered : 0;
}

export function systemOf(native, G = globalThis) {
  const ofBridge = (bridge = native) => nativeOs(bridge);

  function isMobileShell(bridge = native) {
    const os = nativeOs(bridge);
    return os === 'ios' || os === 'android';
  }

  function isMacLike(bridge = native, nav = G.navigator) {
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

  const MAC_LIKE = isMacLike(native);

  return {
    nativeOs: ofBridge,
    isMobileShell,
    isMacLike,

    isMacRightClick: (e, macLike = MAC_LIKE) => !!(macLike && e?.ctrlKey),

    wantsNewWindow(e, macLike = MAC_LIKE) {
      if (!e) return false;
      return macLike ? !!(e.metaKey && !e.ctrlKey) : !!(e.metaKey || e.ctrlKey);
    },

    wantsScrollLock(bridge = native, win = G) {
      if (isMobileShell(bridge)) return true;
      if (bridge) return false;
      try {
        const standalone = win.navigator?.standalone === true || !!win.matchMedia?.('(display-mode: standalone)').matches;
        return standalone && !!win.matchMedia?.('(pointer: coarse)').matches;
      } catch {
        return false;
      }
    },

    keyboardInset,

    osParam(bridge = native) {
      const os = nativeOs(bridge);
      return os === 'ios' || os === 'android' ? { os } : {};
    },

    bridgeVersion(bridge = native) {
      const v = value(bridge, 'bridgeVersion');
      return Number.isInteger(v) && v > 0 ? v : 0;
    },
  };
}
