// Sign-in with OAuth 2 authorisation code and PKCE (S256) as a public client, the token set in the
// secure store, a valid access token for the API client with renewal before expiry (one renewal at a
// time across all windows), and sign-out. The pieces live under auth/; this module holds the page's
// one client and keeps it in step with the other windows.

import { createAuth } from './auth/create.js';
import { TOKENS_KEY } from './auth/tokens.js';
import { hook } from './hooks.js';
import * as platform from './platform.js';

export { createAuth } from './auth/create.js';
export { decodeJwt, pkceChallenge } from './auth/encoding.js';
export { AuthError, isFatalTokenError } from './auth/errors.js';
export { appleFields } from './auth/native-signin.js';
export { redirectSearch } from './auth/redirect.js';

const G = globalThis;

const auth = createAuth({ chooser: hook('loginChooser') });

export const login = auth.login;
export const setLoginChooser = auth.setLoginChooser;
export const withWay = auth.withWay;
export const awaitsCallback = auth.awaitsCallback;
export const handleCallback = auth.handleCallback;
export const accessToken = auth.accessToken;
export const currentToken = auth.currentToken;
export const isLoggedIn = auth.isLoggedIn;
export const loadTokens = auth.loadTokens;
export const clear = auth.clear;
export const freshLogin = auth.freshLogin;
export const resetLogin = auth.resetLogin;
export const logout = auth.logout;
export const appleLogin = auth.appleLogin;
export const finishNativeOnboarding = auth.finishNativeOnboarding;
export const rememberNativeNext = auth.rememberNativeNext;
export const nativeNext = auth.nativeNext;

// Other windows announce every change of the set; the credential store of a shell raises no storage event.
platform.onBroadcast((msg) => {
  if (msg.type === 'tokens') auth.invalidate();
});
try {
  G.addEventListener?.('storage', (e) => {
    if (e.key === null || e.key === 'vk.secure.' + TOKENS_KEY) auth.invalidate();
  });
  G.addEventListener?.('online', () => auth.unblock());
} catch {
  // No window (tests in Node).
}
