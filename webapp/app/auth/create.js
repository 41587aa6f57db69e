// One sign-in client over its surroundings, composed of its pieces: the token set, the token
// endpoint, the sign-in flow, sign-in inside a shell, renewal and sign-out. The page uses the
// instance in auth.js; tests build their own with a fake clock, fetch, store, lock and tab storage.

import { API_BASE, API_FEATURES, APP_HEADERS, CLIENT_ID, REDIRECT_URI, SCOPES } from '../config.js';
import * as platform from '../platform.js';
import { safeStorage } from '../platform/storage.js';
import { nativeSignIn } from './native-signin.js';
import { renewal } from './renewal.js';
import { signInFlow } from './signin-flow.js';
import { signOut } from './signout.js';
import { tokenEndpoint } from './token-endpoint.js';
import { tokenSet } from './tokens.js';

const G = globalThis;

function documentLang() {
  try {
    return G.document?.documentElement?.lang || 'de';
  } catch {
    return 'de';
  }
}

function isLocalHost() {
  try {
    const h = G.location?.hostname ?? '';
    return h === 'localhost' || h === '127.0.0.1' || h === '[::1]';
  } catch {
    return false;
  }
}

function pageOrigin() {
  try {
    return G.location?.origin ?? '';
  } catch {
    return '';
  }
}

// Runs fn after ms milliseconds; answers a function that cancels it.
function defaultTimer(ms, fn) {
  const id = setTimeout(fn, ms);
  return () => clearTimeout(id);
}

export function createAuth(deps = {}) {
  const {
    fetch = (...a) => G.fetch(...a),
    now = () => Date.now(),
    timer = defaultTimer,
    secure = platform.secure,
    kv = platform.kv,
    prefs = platform.prefs,
    session = platform.tabStorage,
    broadcast = platform.broadcast,
    withLock = platform.withLock,
    openLogin = platform.openLogin,
    appleSignIn = platform.appleSignIn,
    canAppleSignIn = platform.canAppleSignIn,
    native = platform.isNative,
    online = () => G.navigator?.onLine !== false,
    localHost = isLocalHost,
    leave = (url) => G.location.assign(url),
    lang = documentLang,
    origin = pageOrigin,
    features = API_FEATURES,
    apiBase = API_BASE,
    clientId = CLIENT_ID,
    redirectUri = REDIRECT_URI,
    scopes = SCOPES,
    headers = APP_HEADERS,
    log = (...a) => console.error(...a),
    chooser,
  } = deps;

  // Without tab storage the callback fails with "state": the member simply tries again.
  const tab = safeStorage(session);
  const tokens = tokenSet({ secure, prefs, broadcast, now, timer, log });
  const tokenRequest = tokenEndpoint({ fetch, apiBase, clientId, headers });
  const flow = signInFlow({
    tokens,
    tokenRequest,
    tab,
    prefs,
    native,
    openLogin,
    lang,
    apiBase,
    clientId,
    redirectUri,
    scopes,
    chooser,
  });
  const shellSignIn = nativeSignIn({ tokens, tokenRequest, tab, login: flow.login, appleSignIn, canAppleSignIn, scopes });
  const renew = renewal({ tokens, tokenRequest, withLock, now });
  const out = signOut({
    tokens,
    kv,
    prefs,
    broadcast,
    fetch,
    timer,
    now,
    native,
    online,
    localHost,
    leave,
    lang,
    origin,
    features,
    apiBase,
    clientId,
    headers,
    log,
  });

  return {
    login: flow.login,
    setLoginChooser: flow.setLoginChooser,
    withWay: flow.withWay,
    authorisationUrl: flow.authorisationUrl,
    awaitsCallback: flow.awaitsCallback,
    handleCallback: flow.handleCallback,
    accessToken: renew.accessToken,
    currentToken: tokens.currentToken,
    isLoggedIn: tokens.isLoggedIn,
    loadTokens: tokens.loadTokens,
    clear: tokens.clear,
    invalidate: tokens.invalidate,
    unblock: renew.unblock,
    freshLogin: flow.freshLogin,
    resetLogin: flow.resetLogin,
    logout: out.logout,
    appleLogin: shellSignIn.appleLogin,
    finishNativeOnboarding: shellSignIn.finishNativeOnboarding,
    rememberNativeNext: shellSignIn.rememberNativeNext,
    nativeNext: shellSignIn.nativeNext,
  };
}
