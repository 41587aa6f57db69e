// Signing in with the authorisation code and PKCE (S256) as a public client: the address of the
// sign-in page, the flow kept in the tab's storage, and the callback that turns the code into tokens.

import { slot } from '../hooks.js';
import { decodeJwt, pkceChallenge, randomText } from './encoding.js';
import { AuthError } from './errors.js';

const FLOW_KEY = 'vk.oauthFlow';
const WAYS = new Set(['fenster', 'system']);
const PROVIDERS = new Set(['google', 'amazon', 'apple']);

/** In a shell, the address of the sign-in page says which way the member chose (the shell's window or a provider). */
function addWay(native, url, via, idp) {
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

function readFlow(tab) {
  try {
    const flow = JSON.parse(tab.getItem(FLOW_KEY));
    return flow && typeof flow === 'object' ? flow : {};
  } catch {
    return {};
  }
}

const searchOf = (search) => new URLSearchParams(typeof search === 'string' ? search : '');

// The service answered with an error instead of a code: the AuthError to throw.
function callbackError({ tab }, q, flow, stateOk, returnTo) {
  const code = q.get('error');
  const description = q.get('error_description') ?? '';
  const onboarding = q.get('vn_onboarding');
  if (code === 'onboarding_required' && onboarding) {
    if (!stateOk) return new AuthError('state', { returnTo });
    // The service's continue address, which the account creation may answer with (in a browser always),
    // ends this same request with a code: its verifier, state and nonce are still needed then.
    tab.setItem(FLOW_KEY, JSON.stringify(flow));
    return new AuthError(code, { description, returnTo, onboarding });
  }
  return new AuthError(code, { description, returnTo });
}

async function exchangeCode({ tokenRequest, redirectUri }, q, flow, returnTo) {
  try {
    return await tokenRequest({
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
}

export function signInFlow(deps) {
  const { tokens, tab, prefs, native, openLogin, lang, apiBase, clientId, redirectUri, scopes } = deps;
  // Where a member inside a shell chooses how to sign in (the sign-in page); filled by the page at start.
  const chooser = deps.chooser ?? slot();

  const withWay = (url, via, idp) => addWay(native, url, via, idp);

  async function authorisationUrl(returnTo, prompt) {
    const verifier = randomText(48);
    const state = randomText(16);
    const nonce = randomText(16);
    tab.setItem(FLOW_KEY, JSON.stringify({ verifier, state, nonce, returnTo }));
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
    const choose = chooser.current;
    if (native && via == null && choose) {
      choose(returnTo, prompt);
      return undefined;
    }
    const url = await authorisationUrl(returnTo, prompt);
    const address = withWay(url, via, idp);
    return via != null && WAYS.has(via) ? openLogin(address, { via }) : openLogin(address);
  }

  /** True when the stored flow waits for this callback: its state is the flow's. */
  function awaitsCallback(search) {
    const flow = readFlow(tab);
    const q = searchOf(search);
    return typeof flow.state === 'string' && flow.state !== '' && q.get('state') === flow.state;
  }

  async function handleCallback(search) {
    const flow = readFlow(tab);
    const returnTo = typeof flow.returnTo === 'string' && flow.returnTo !== '' ? flow.returnTo : '/';
    const q = searchOf(search);
    const waiting = typeof flow.state === 'string' && flow.state !== '';
    const stateOk = waiting && q.get('state') === flow.state;
    // A callback for another flow (a forged link, an old one) leaves the waiting flow to its own callback, and
    // none of its words reach the page.
    if (waiting && !stateOk) throw new AuthError('state', { returnTo });
    tab.removeItem(FLOW_KEY);
    if (q.has('error')) throw callbackError(deps, q, flow, stateOk, returnTo);
    if (!stateOk) throw new AuthError('state', { returnTo });
    const answer = await exchangeCode(deps, q, flow, returnTo);
    const claims = decodeJwt(answer.id_token);
    if (claims && claims.nonce !== undefined && claims.nonce !== flow.nonce) {
      throw new AuthError('nonce', { returnTo });
    }
    // A new sign-in starts a new set: nothing of an earlier member's set is carried over.
    await tokens.storeAnswer(answer, null);
    return returnTo;
  }

  async function resetLogin() {
    tab.removeItem(FLOW_KEY);
    await tokens.clear().catch(() => {});
    prefs.set('lastUser', null);
  }

  async function freshLogin(returnTo = '/') {
    await resetLogin();
    return login(returnTo, { prompt: 'login consent' });
  }

  return {
    login,
    setLoginChooser: (fn) => chooser.set(fn),
    withWay,
    authorisationUrl,
    awaitsCallback,
    handleCallback,
    resetLogin,
    freshLogin,
  };
}
