// Signing in inside a shell by token exchange: finishing an onboarding the shell began, and the
// system's own sign-in with Apple.

import { exchangeUnavailable } from '../loginerror.js';
import { nonEmpty, randomText, sha256 } from './encoding.js';

const NEXT_KEY = 'vk.nativeNext';
const EXCHANGE_GRANT = 'urn:ietf:params:oauth:grant-type:token-exchange';
const ONBOARDING_CODE = 'urn:veldakorrin:token-type:onboarding-code';
const ID_TOKEN = 'urn:ietf:params:oauth:token-type:id_token';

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

export function nativeSignIn({ tokens, tokenRequest, tab, login, appleSignIn, canAppleSignIn, scopes }) {
  function rememberNativeNext(returnTo) {
    tab.setItem(NEXT_KEY, String(returnTo ?? '/'));
  }

  function nativeNext() {
    return tab.getItem(NEXT_KEY) || '/';
  }

  async function finishNativeOnboarding(nativeCode) {
    const answer = await tokenRequest({
      grant_type: EXCHANGE_GRANT,
      scope: scopes,
      subject_token: nativeCode,
      subject_token_type: ONBOARDING_CODE,
    });
    await tokens.storeAnswer(answer, null);
    const next = nativeNext();
    tab.removeItem(NEXT_KEY);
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
    await tokens.storeAnswer(answer, null);
    return returnTo;
  }

  return { rememberNativeNext, nativeNext, finishNativeOnboarding, appleLogin };
}
