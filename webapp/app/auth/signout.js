// Signing out: the set and the device store go at once, the server hears of it in the background,
// and a browser leaves for the end-session page.

import { endSessionUrl } from '../loginerror.js';

const STEP_LIMIT = 3000;
const REQUEST_LIMIT = 5000;
const PUSH_MARGIN = 10000;
const DEVICE_PATHS = new Set(['/api/push/apns', '/api/push/fcm']);

export function signOut(deps) {
  const { tokens, kv, prefs, broadcast, fetch: fetchFn, timer, now, native, online, localHost, leave, lang, origin } = deps;
  const { features, apiBase, clientId, headers, log } = deps;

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

  /**
   * onKept(err) hears when the secure store refused to remove the set, also after the step's limit: the set
   * then stays in the store, marked so that no later read uses it.
   */
  async function logout({ pushEndpoint = null, device = null, onKept = null } = {}) {
    let set = null;
    try {
      set = await tokens.load();
    } catch {
      set = null;
    }
    tokens.adopt(null);
    const removal = tokens.clear();
    if (onKept) removal.catch((err) => onKept(err));
    await Promise.all([limited(removal, 'tokens'), limited(kv.clear(), 'device store')]);
    prefs.set('lastUser', null);
    broadcast({ type: 'logout' });
    if (set) signOutRequests(set, pushEndpoint, device);
    if (!native && !localHost() && online() && features.endSession) {
      leave(endSessionUrl({ apiBase, appOrigin: origin(), idToken: set?.idToken ?? null, clientId, lang: lang() }));
      return true;
    }
    return false;
  }

  return { logout };
}
