// Sign-in with OAuth 2 authorisation code and PKCE (S256) as a public client, the token set in the
// secure store, a valid access token for the API client with renewal before expiry (one renewal at a
// time across all windows), and sign-out.

import { API_BASE, API_FEATURES, APP_HEADERS, CLIENT_ID, REDIRECT_URI, SCOPES } from './config.js';
import { endSessionUrl, exchangeUnavailable } from './loginerror.js';
import * as platform from './platform.js';

const G = globalThis;

const TOKENS = 'tokens';
const FLOW_KEY = 'vk.oauthFlow';
const NEXT_KEY = 'vk.nativeNext';
const LOCK = 'vk-token-refresh';

const RENEW_MARGIN = 30000;
const BLOCK = 15000;
const REPORT_MARGIN = 5000;
const STEP_LIMIT = 3000;
const REQUEST_LIMIT = 5000;
const PUSH_MARGIN = 10000;
const SETTLE_LIMIT = 1000;

const FATAL = new Set(['invalid_grant', 'invalid_client', 'unauthorized_client']);
const EXCHANGE_GRANT = 'urn:ietf:params:oauth:grant-type:token-exchange';
const ONBOARDING_CODE = 'urn:veldakorrin:token-type:onboarding-code';
const ID_TOKEN = 'urn:ietf:params:oauth:token-type:id_token';
const WAYS = new Set(['fenster', 'system']);
const PROVIDERS = new Set(['google', 'amazon', 'apple']);
const DEVICE_PATHS = new Set(['/api/push/apns', '/api/push/fcm']);

/** A sign-in error: code, description, and where known status, returnTo and onboarding. */
export class AuthError extends Error {
  constructor(code, { message = code, description = '', status, returnTo, onboarding } = {}) {
    super(message);
    this.name = 'AuthError';
    this.code = code;
    this.description = description;
    if (status !== undefined) this.status = status;
    if (returnTo !== undefined) this.returnTo = returnTo;
    if (onboarding !== undefined) this.onboarding = onboarding;
  }
}

export function isFatalTokenError(err) {
  return FATAL.has(err?.code);
}

// ---------------------------------------------------------------------------------------------------
// Encoding

function base64url(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomText(n) {
  return base64url(G.crypto.getRandomValues(new Uint8Array(n)));
}

async function sha256(text) {
  return new Uint8Array(await G.crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
}

/** The code challenge of a verifier: base64url of its SHA-256, without padding. */
export async function pkceChallenge(verifier) {
  return base64url(await sha256(verifier));
}

/** The payload of a JWT, or null. The signature is the API's business; the page only reads the nonce. */
export function decodeJwt(token) {
  if (typeof token !== 'string') return null;
  const part = token.split('.')[1];
  if (!part || !/^[A-Za-z0-9_-]+$/.test(part)) return null;
  try {
    const b64 = part.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (part.length % 4)) % 4);
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const payload = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return payload && typeof payload === 'object' && !Array.isArray(payload) ? payload : null;
  } catch {
    return null;
  }
}

function textOf(e) {
  return typeof e === 'string' ? e : String(e?.message ?? e ?? '');
}

/**
 * The query of a URL that belongs to the redirect URI ("?" and the query, "" without one), else null.
 * Trailing slashes and a fragment do not matter; the comparison is otherwise exact.
 */
export function redirectSearch(url, redirectUri = REDIRECT_URI) {
  if (typeof url !== 'string' || typeof redirectUri !== 'string') return null;
  const hash = url.indexOf('#');
  const main = hash >= 0 ? url.slice(0, hash) : url;
  const q = main.indexOf('?');
  const path = (q >= 0 ? main.slice(0, q) : main).replace(/\/+$/, '');
  const target = redirectUri.split('?')[0].split('#')[0].replace(/\/+$/, '');
  if (path !== target) return null;
  const query = q >= 0 ? main.slice(q + 1) : '';
  return query === '' ? '' : '?' + query;
}

function sessionStore() {
  try {
    return G.sessionStorage ?? null;
  } catch {
    return null;
  }
}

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

// ---------------------------------------------------------------------------------------------------

/**
 * One sign-in client over its surroundings. The page uses the instance below; tests build their own
 * with a fake clock, fetch, store, lock and session storage.
 */
export function createAuth(deps = {}) {
  const {
    fetch: fetchFn = (...a) => G.fetch(...a),
    now = () => Date.now(),
    timer = defaultTimer,
    secure = platform.secure,
    kv = platform.kv,
    prefs = platform.prefs,
    session = sessionStore,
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
  } = deps;

  let current = null; // the token set in memory
  let loaded = false; // whether current reflects the store
  let epoch = 0; // changes with every local change, so that a slower read never overwrites it
  let reading = null;
  let renewal = null;
  let blockedUntil = 0;
  let signedOut = 0; // counts clears; a renewal that outlives one must not store its answer
  let notices = 0; // counts changes announced by other windows
  const noticeListeners = new Set();
  let chooser = null;

  function sessionGet(key) {
    try {
      return session()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }
  function sessionSet(key, value) {
    try {
      session()?.setItem(key, value);
    } catch {
      // Without session storage the callback fails with "state": the member simply tries again.
    }
  }
  function sessionRemove(key) {
    try {
      session()?.removeItem(key);
    } catch {
      // Nothing to remove.
    }
  }

  function adopt(set) {
    current = set;
    loaded = true;
    epoch++;
    return set;
  }

  function validSet(v) {
    if (!v || typeof v !== 'object') return null;
    const accessToken = typeof v.accessToken === 'string' && v.accessToken !== '' ? v.accessToken : null;
    const refreshToken = typeof v.refreshToken === 'string' && v.refreshToken !== '' ? v.refreshToken : null;
    if (!accessToken && !refreshToken) return null;
    return {
      accessToken,
      refreshToken,
      idToken: typeof v.idToken === 'string' && v.idToken !== '' ? v.idToken : null,
      expiresAt: Number.isFinite(v.expiresAt) ? v.expiresAt : 0,
    };
  }

  async function readStore() {
    try {
      return validSet(await secure.get(TOKENS));
    } catch (e) {
      throw new AuthError('storage', { message: 'Anmeldung nicht lesbar', description: textOf(e).slice(0, 200) });
    }
  }

  async function load() {
    while (!loaded) {
      if (!reading) {
        const at = epoch;
        reading = readStore()
          .then((set) => {
            if (epoch === at) {
              current = set;
              loaded = true;
            }
          })
          .finally(() => {
            reading = null;
          });
      }
      await reading;
    }
    return current;
  }

  /** The next access reads the store again (another window changed it). */
  function invalidate() {
    loaded = false;
    epoch++;
    notices++;
    for (const fn of [...noticeListeners]) fn();
  }

  async function readStoreOrUndefined() {
    try {
      return await readStore();
    } catch {
      return undefined;
    }
  }

  // Page storage shows another window's write a moment after that window announced it (or released
  // the lock). When a change is to be expected and the store still shows the set this window used,
  // wait at most SETTLE_LIMIT ms, reading again after every announcement, for it to show another.
  async function settledStore(used, expectChange) {
    const same = (s) => !!s && s.refreshToken === used.refreshToken && s.accessToken === used.accessToken;
    let stored = await readStoreOrUndefined();
    if (!expectChange || !same(stored)) return stored;
    let noticed = false;
    let timedOut = false;
    let wake = () => {};
    const onNotice = () => {
      noticed = true;
      wake();
    };
    noticeListeners.add(onNotice);
    const cancel = timer(SETTLE_LIMIT, () => {
      timedOut = true;
      wake();
    });
    try {
      while (!timedOut) {
        if (!noticed) {
          await new Promise((resolve) => {
            wake = resolve;
          });
        }
        noticed = false;
        stored = await readStoreOrUndefined();
        if (!same(stored)) break;
      }
    } finally {
      noticeListeners.delete(onNotice);
      cancel();
    }
    return stored;
  }

  async function tokenRequest(fields) {
    const body = new URLSearchParams({ client_id: clientId });
    for (const [k, v] of Object.entries(fields)) if (v !== undefined && v !== null) body.append(k, String(v));
    let res;
    try {
      res = await fetchFn(apiBase + '/oauth/token', {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
        body: body.toString(),
      });
    } catch {
      throw new AuthError('network');
    }
    let data = null;
    try {
      data = await res.json();
    } catch {
      data = null;
    }
    if (!res.ok) {
      const error = typeof data?.error === 'string' && data.error !== '' ? data.error : null;
      const description = typeof data?.error_description === 'string' ? data.error_description : '';
      const onboarding = typeof data?.vn_onboarding === 'string' && data.vn_onboarding !== '' ? data.vn_onboarding : undefined;
      throw new AuthError(error ?? 'token_error', {
        message: `${error ?? res.status}: ${description}`,
        description,
        status: res.status,
        onboarding,
      });
    }
    // A success without an access token would store a set that can do nothing.
    if (!data || typeof data.access_token !== 'string' || data.access_token === '') {
      throw new AuthError('token_error', { message: `${res.status}: no access token`, status: res.status });
    }
    return data;
  }

  /** Stores the set an answer gives; previous supplies the refresh and ID token the answer lacks. */
  async function storeAnswer(answer, previous) {
    const set = {
      accessToken: answer.access_token,
      refreshToken: nonEmpty(answer.refresh_token) ?? previous?.refreshToken ?? null,
      idToken: nonEmpty(answer.id_token) ?? previous?.idToken ?? null,
      expiresAt: now() + (Number(answer.expires_in) || 0) * 1000,
    };
    adopt(set);
    try {
      await secure.set(TOKENS, set);
    } catch (e) {
      throw new AuthError('storage', { message: 'Anmeldung nicht gespeichert', description: textOf(e).slice(0, 200) });
    }
    broadcast({ type: 'tokens' });
    return set;
  }

  async function clear() {
    adopt(null);
    signedOut++;
    try {
      await secure.remove(TOKENS);
    } finally {
      broadcast({ type: 'tokens' });
    }
  }

  // ---- signing in

  function withWay(url, via, idp) {
    if (!native) return url;
    let u;
    try {
      u = new URL(url);
    } catch {
      return url;
    }
    if (via === 'fenster') u.searchParams.append('vn_ui', 'fenster');
    else if (via === 'system' && PROVIDERS.has(idp)) u.searchParams.append('vn_idp', idp);
    return u.href;
  }

  async function authorisationUrl(returnTo, prompt) {
    const verifier = randomText(48);
    const state = randomText(16);
    const nonce = randomText(16);
    sessionSet(FLOW_KEY, JSON.stringify({ verifier, state, nonce, returnTo }));
    const q = new URLSearchParams();
    q.append('client_id', clientId);
    q.append('response_type', 'code');
    q.append('redirect_uri', redirectUri);
    q.append('scope', scopes);
    q.append('prompt', prompt);
    q.append('state', state);
    q.append('nonce', nonce);
    q.append('code_challenge', await pkceChallenge(verifier));
    q.append('code_challenge_method', 'S256');
    q.append('ui_locales', lang() || 'de');
    return apiBase + '/oauth/auth?' + q.toString();
  }

  async function login(returnTo = '/', { prompt = 'consent', via = null, idp = null } = {}) {
    if (native && via == null && typeof chooser === 'function') {
      chooser(returnTo, prompt);
      return undefined;
    }
    const url = await authorisationUrl(returnTo, prompt);
    const address = withWay(url, via, idp);
    return via != null && WAYS.has(via) ? openLogin(address, { via }) : openLogin(address);
  }

  function readFlow() {
    try {
      const flow = JSON.parse(sessionGet(FLOW_KEY));
      return flow && typeof flow === 'object' ? flow : {};
    } catch {
      return {};
    }
  }

  async function handleCallback(search) {
    const flow = readFlow();
    const returnTo = typeof flow.returnTo === 'string' && flow.returnTo !== '' ? flow.returnTo : '/';
    const q = new URLSearchParams(typeof search === 'string' ? search : '');
    const waiting = typeof flow.state === 'string' && flow.state !== '';
    const stateOk = waiting && q.get('state') === flow.state;
    // A callback for another flow (a forged link, an old one) leaves the waiting flow to its own callback, and
    // none of its words reach the page.
    if (waiting && !stateOk) throw new AuthError('state', { returnTo });
    sessionRemove(FLOW_KEY);
    if (q.has('error')) {
      const code = q.get('error');
      const description = q.get('error_description') ?? '';
      const onboarding = q.get('vn_onboarding');
      if (code === 'onboarding_required' && onboarding) {
        if (!stateOk) throw new AuthError('state', { returnTo });
        throw new AuthError(code, { description, returnTo, onboarding });
      }
      throw new AuthError(code, { description, returnTo });
    }
    if (!stateOk) throw new AuthError('state', { returnTo });
    let answer;
    try {
      answer = await tokenRequest({
        grant_type: 'authorization_code',
        code: q.get('code') ?? '',
        redirect_uri: redirectUri,
        code_verifier: typeof flow.verifier === 'string' ? flow.verifier : '',
      });
    } catch (err) {
      err.returnTo = returnTo;
      if (!err.description) err.description = err.message;
      throw err;
    }
    const claims = decodeJwt(answer.id_token);
    if (claims && claims.nonce !== undefined && claims.nonce !== flow.nonce) {
      throw new AuthError('nonce', { returnTo });
    }
    // A new sign-in starts a new set: nothing of an earlier member's set is carried over.
    await storeAnswer(answer, null);
    return returnTo;
  }

  // ---- the valid access token

  async function renew(used) {
    const usedRefresh = used.refreshToken;
    const clearsBefore = signedOut;
    const noticesBefore = notices;
    try {
      const set = await withLock(LOCK, async ({ waited = false } = {}) => {
        // Another window may have renewed (or signed out) while this one waited for the lock.
        const stored = await settledStore(used, waited || notices !== noticesBefore);
        if (stored === null) return adopt(null);
        if (stored?.refreshToken && stored.refreshToken !== usedRefresh) return adopt(stored);
        let answer;
        try {
          answer = await tokenRequest({ grant_type: 'refresh_token', refresh_token: usedRefresh });
        } catch (err) {
          if (!isFatalTokenError(err)) throw err;
          // A set another window announced meanwhile is never cleared, even when it shows late.
          const again = await settledStore(used, notices !== noticesBefore);
          if (again?.refreshToken && again.refreshToken !== usedRefresh) return adopt(again);
          await clear().catch(() => {});
          throw err;
        }
        if (signedOut !== clearsBefore) return null;
        return storeAnswer(answer, used);
      });
      blockedUntil = 0;
      return set;
    } catch (err) {
      blockedUntil = isFatalTokenError(err) ? 0 : now() + BLOCK;
      throw err;
    }
  }

  async function accessToken(force = false) {
    await load();
    const set = current;
    if (!set) return null;
    if (!force && set.accessToken && set.expiresAt - now() > RENEW_MARGIN) return set.accessToken;
    if (!renewal) {
      if (!set.refreshToken) {
        await clear().catch(() => {});
        return null;
      }
      if (blockedUntil && now() < blockedUntil) throw new AuthError('network');
      renewal = renew(set).finally(() => {
        renewal = null;
      });
    }
    const renewed = await renewal;
    return renewed?.accessToken ?? null;
  }

  // Both read the last known set: a window that was told to read the store again keeps using it meanwhile.
  function currentToken() {
    const set = current;
    return set?.accessToken && set.expiresAt - now() > REPORT_MARGIN ? set.accessToken : null;
  }

  function isLoggedIn() {
    const set = current;
    if (!set) return false;
    return !!(set.refreshToken || (set.accessToken && set.expiresAt > now()));
  }

  /** Reads the store once (later calls are free) and answers isLoggedIn(); a refused read counts as signed out. */
  async function loadTokens() {
    try {
      await load();
    } catch (err) {
      log('tokens', err);
      return false;
    }
    return isLoggedIn();
  }

  // ---- signing out

  // Awaits a step at most STEP_LIMIT ms; a slower step goes on alone and only its failure is logged.
  function limited(promise, what) {
    const step = Promise.resolve(promise).then(
      () => undefined,
      (err) => log('logout', what, err),
    );
    let cancel = () => {};
    const slow = new Promise((resolve) => {
      cancel = timer(STEP_LIMIT, resolve);
    });
    return Promise.race([step, slow]).finally(() => cancel());
  }

  function background(path, init) {
    const ctrl = typeof AbortController === 'function' ? new AbortController() : null;
    const cancel = timer(REQUEST_LIMIT, () => ctrl?.abort());
    // The request may outlive the page only where the API is the page's own origin (never in a shell).
    const keepalive = !native && apiBase === origin();
    Promise.resolve()
      .then(() => fetchFn(apiBase + path, { ...init, keepalive, signal: ctrl?.signal }))
      .catch(() => {})
      .finally(() => cancel());
  }

  function signOutRequests(set, pushEndpoint, device) {
    const bearer = set.accessToken && set.expiresAt - now() > PUSH_MARGIN ? set.accessToken : null;
    const auth = bearer ? { ...headers, Authorization: 'Bearer ' + bearer } : null;
    if (pushEndpoint && auth) {
      background('/api/push/subscriptions?' + new URLSearchParams({ endpoint: String(pushEndpoint) }), {
        method: 'DELETE',
        headers: auth,
      });
    }
    if (device && DEVICE_PATHS.has(device.path) && device.token && auth) {
      background(device.path + '?' + new URLSearchParams({ token: String(device.token) }), { method: 'DELETE', headers: auth });
    }
    if (set.refreshToken) {
      const body = new URLSearchParams({ client_id: clientId, token: set.refreshToken, token_type_hint: 'refresh_token' });
      background('/oauth/token/revocation', {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
        body: body.toString(),
      });
    }
  }

  async function logout({ pushEndpoint = null, device = null } = {}) {
    let set = null;
    try {
      set = await load();
    } catch {
      set = null;
    }
    adopt(null);
    await Promise.all([limited(clear(), 'tokens'), limited(kv.clear(), 'device store')]);
    prefs.set('lastUser', null);
    broadcast({ type: 'logout' });
    if (set) signOutRequests(set, pushEndpoint, device);
    if (!native && !localHost() && online() && features.endSession) {
      leave(endSessionUrl({ apiBase, appOrigin: origin(), idToken: set?.idToken ?? null, clientId, lang: lang() }));
      return true;
    }
    return false;
  }

  async function resetLogin() {
    sessionRemove(FLOW_KEY);
    await clear().catch(() => {});
    prefs.set('lastUser', null);
  }

  async function freshLogin(returnTo = '/') {
    await resetLogin();
    return login(returnTo, { prompt: 'login consent' });
  }

  // ---- shells: token exchange

  function rememberNativeNext(returnTo) {
    sessionSet(NEXT_KEY, String(returnTo ?? '/'));
  }

  function nativeNext() {
    return sessionGet(NEXT_KEY) || '/';
  }

  async function finishNativeOnboarding(nativeCode) {
    const answer = await tokenRequest({
      grant_type: EXCHANGE_GRANT,
      scope: scopes,
      subject_token: nativeCode,
      subject_token_type: ONBOARDING_CODE,
    });
    await storeAnswer(answer, null);
    const next = nativeNext();
    sessionRemove(NEXT_KEY);
    return next;
  }

  async function appleLogin(returnTo = '/') {
    if (!canAppleSignIn) return null;
    const nonce = randomText(32);
    const hashed = [...(await sha256(nonce))].map((b) => b.toString(16).padStart(2, '0')).join('');
    const r = await appleSignIn({ nonce: hashed });
    if (!r) return null;
    let answer;
    try {
      answer = await tokenRequest({ grant_type: EXCHANGE_GRANT, scope: scopes, ...appleFields(r, nonce) });
    } catch (err) {
      if (exchangeUnavailable(err)) {
        await login(returnTo, { via: 'system', idp: 'apple' });
        return null;
      }
      err.returnTo = returnTo;
      throw err;
    }
    await storeAnswer(answer, null);
    return returnTo;
  }

  return {
    login,
    setLoginChooser: (fn) => {
      chooser = typeof fn === 'function' ? fn : null;
    },
    withWay,
    authorisationUrl,
    handleCallback,
    accessToken,
    currentToken,
    isLoggedIn,
    loadTokens,
    clear,
    invalidate,
    unblock: () => {
      blockedUntil = 0;
    },
    freshLogin,
    resetLogin,
    logout,
    appleLogin,
    finishNativeOnboarding,
    rememberNativeNext,
    nativeNext,
  };
}

function nonEmpty(v) {
  return typeof v === 'string' && v !== '' ? v : null;
}

/** The token-exchange fields of a native Apple sign-in; nonce is the raw nonce whose hash went to the shell. */
export function appleFields(r, nonce) {
  const fields = {
    subject_token: nonEmpty(r?.identityToken) ?? nonEmpty(r?.idToken) ?? '',
    subject_token_type: ID_TOKEN,
    vn_nonce: nonce,
  };
  if (nonEmpty(r?.givenName)) fields.vn_given_name = r.givenName;
  if (nonEmpty(r?.familyName)) fields.vn_family_name = r.familyName;
  const code = nonEmpty(r?.authorizationCode) ?? nonEmpty(r?.code);
  if (code) fields.vn_apple_code = code;
  return fields;
}

// ---------------------------------------------------------------------------------------------------
// The page's sign-in client

const auth = createAuth();

export const login = auth.login;
export const setLoginChooser = auth.setLoginChooser;
export const withWay = auth.withWay;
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
    if (e.key === null || e.key === 'vk.secure.' + TOKENS) auth.invalidate();
  });
  G.addEventListener?.('online', () => auth.unblock());
} catch {
  // No window (tests in Node).
}
