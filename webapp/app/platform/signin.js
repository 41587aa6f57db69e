// The shell's part of signing in: where the sign-in page opens, its answer, and the system's own
// sign-in with Apple.

import { call, member, onNative, pass, value } from './bridge.js';
import { nativeOs } from './system.js';

export function signInOf(native, G = globalThis) {
  let authHandler = null;

  return {
    setAuthRedirect(handler) {
      authHandler = handler;
      return onNative('onAuthRedirect', handler, native);
    },

    // A refusal of the shell (no browser, no sign-in window) rejects: the sign-in page says so.
    async openLogin(url, opts) {
      if (member(native, 'openAuth')) {
        const r = await (opts === undefined ? pass(native, 'openAuth', url) : pass(native, 'openAuth', url, opts));
        if (typeof r === 'string' && r !== '' && typeof authHandler === 'function') authHandler(r);
        return r;
      }
      G.location?.assign(url);
      return null;
    },

    authBrowser() {
      const b = value(native, 'authBrowser');
      if (typeof b !== 'string' || b.trim() === '') return null;
      return b.trim().slice(0, 40);
    },

    authInTab(bridge = native) {
      const os = nativeOs(bridge);
      return os === 'win' || os === 'linux';
    },

    canCancelAuth: !!member(native, 'cancelAuth'),

    async cancelAuth() {
      return (await call(native, 'cancelAuth')) === true;
    },

    canAppleSignIn: !!member(native, 'appleSignIn'),

    appleSignIn({ nonce } = {}) {
      if (!member(native, 'appleSignIn')) return Promise.resolve(null);
      return pass(native, 'appleSignIn', { nonce }).then((r) => (r && typeof r === 'object' ? r : null));
    },
  };
}
