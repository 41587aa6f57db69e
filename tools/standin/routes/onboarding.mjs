// Account creation after an outside sign-in. The onboarding code of the callback (routes/oauth.mjs)
// remembers the sign-in request; the information endpoint shows what the provider told, the creation
// checks again and makes the account, and the sign-in then ends:
// - desktop client: the answer carries a one-time nativeCode for the token exchange;
// - web client: the answer carries a continue address under "/oauth/" that ends the remembered request
//   with an authorisation code and its state.
// Cancel ends it with access_denied (a continue address for the web client, none for the desktop).
//
// Codes: unknown 404 onboarding_invalid, expired 410 onboarding_expired, used or cancelled 410 onboarding_used.
// Switches (POST /__standin/onboarding): {"captcha": false} leaves the site key out of the options and asks
// for no captcha; {"continueToDesktop": true} answers the desktop client's creation and cancel with a
// continue address as the web client's.

import { randomBytes } from 'node:crypto';
import { readBody, readText, sendError, sendJson } from '../http.mjs';
import { verifyCaptcha } from './captcha.mjs';
import { memberById } from './demo-members.mjs';
import { issueCode, mintNativeCode, oauthState, redirectTo } from './oauth.mjs';
import { LIMITS, addMember, nickTaken, registrationOptions } from './registration.mjs';

const DESKTOP = 'veldakorrin-desktop';
const NICK_RE = /^[A-Za-z0-9][A-Za-z0-9._]+$/;
const seconds = () => Math.floor(Date.now() / 1000);

/** Accounts created after an outside sign-in and pending continues outlive a restart. */
export const kept = ['onboarding'];

function onboardingState(state) {
  state.onboarding ??= { captcha: true, continueToDesktop: false, continues: new Map(), created: [] };
  return state.onboarding;
}

/** The remembered request of a code, or the error that ends the onboarding. */
function lookUp(o, code) {
  const entry = o.onboarding.get(String(code ?? ''));
  if (!entry) return { error: [404, 'onboarding_invalid', 'Unknown onboarding code'] };
  if (entry.status !== 'open') return { error: [410, 'onboarding_used', 'The onboarding code was used'] };
  if (entry.exp <= seconds()) return { error: [410, 'onboarding_expired', 'The onboarding code expired'] };
  return { entry };
}

function continueAddress(ob, origin, entry, outcome) {
  const id = randomBytes(18).toString('base64url');
  ob.continues.set(id, { params: entry.params, ...outcome, used: false });
  return `${origin}/oauth/onboarding/continue?id=${id}`;
}

export function register(api, ctx) {
  const o = oauthState(ctx.state);
  const ob = onboardingState(ctx.state);

  api.get('/__standin/onboarding', (req, res) =>
    sendJson(res, 200, { captcha: ob.captcha, continueToDesktop: ob.continueToDesktop, created: ob.created }),
  );
  api.post('/__standin/onboarding', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (wanted.captcha !== undefined) ob.captcha = wanted.captcha === true;
    if (wanted.continueToDesktop !== undefined) ob.continueToDesktop = wanted.continueToDesktop === true;
    return sendJson(res, 200, { captcha: ob.captcha, continueToDesktop: ob.continueToDesktop });
  });

  api.get('/api/auth/external-onboarding/:code', (req, res, { params, query }) => {
    const { entry, error } = lookUp(o, params.code);
    if (error) return sendError(res, ...error);
    const id = entry.identity;
    const body = {
      success: true,
      provider: id.provider,
      suggestedNickname: id.suggestedNickname,
      language: id.language,
      options: registrationOptions(query.get('lang'), { siteKey: ob.captcha }),
    };
    if (id.email) body.email = id.email;
    return sendJson(res, 200, body);
  });

  api.post('/api/auth/external-onboarding', async (req, res, { origin }) => {
    const b = await readBody(req);
    const { entry, error } = lookUp(o, b.code);
    if (error) return sendError(res, ...error);
    if (ob.captcha && !verifyCaptcha(ctx.state, b.turnstileToken)) return sendError(res, 400, 'captcha_failed', 'Captcha failed');
    const errors = {};
    const nick = typeof b.nickname === 'string' ? b.nickname.trim() : '';
    const lim = LIMITS.nickname;
    if (nick === '') errors.nickname = 'required';
    else if (nick.length < lim.min) errors.nickname = 'too_short';
    else if (nick.length > lim.max) errors.nickname = 'too_long';
    else if (!NICK_RE.test(nick)) errors.nickname = 'invalid';
    else if (nickTaken(ctx.state, nick) && memberById(ctx.state, entry.identity.memberId)?.nick !== nick) errors.nickname = 'taken';
    if (!/^[A-Z]{3}$/.test(String(b.country ?? ''))) errors.country = 'required';
    if (!(Number.isInteger(b.strength) && b.strength >= 1 && b.strength <= 10)) errors.strength = 'required';
    if (b.acceptTerms !== true) errors.acceptTerms = 'terms_required';
    if (Object.keys(errors).length) return sendError(res, 400, 'validation', 'Invalid input', { fields: errors });

    entry.status = 'used';
    const id = entry.identity;
    const language = typeof b.language === 'string' && b.language ? b.language : 'de';
    let member = id.memberId ? memberById(ctx.state, id.memberId) : null;
    if (member) Object.assign(member, { nick, language, external: false });
    else member = addMember(ctx.state, { nick, email: id.email ?? '', language, password: null, firstName: '', lastName: '' });
    ob.created.push({ nick, provider: id.provider, clientId: entry.params.client_id });

    if (entry.params.client_id === DESKTOP && !ob.continueToDesktop) {
      return sendJson(res, 200, { success: true, nativeCode: mintNativeCode(o, member, DESKTOP) });
    }
    return sendJson(res, 200, { success: true, continueUrl: continueAddress(ob, origin, entry, { memberId: member.id }) });
  });

  api.post('/api/auth/external-onboarding/cancel', async (req, res, { origin }) => {
    const b = await readBody(req);
    const { entry, error } = lookUp(o, b.code);
    if (error) return sendError(res, ...error);
    entry.status = 'cancelled';
    if (entry.params.client_id === DESKTOP && !ob.continueToDesktop) return sendJson(res, 200, { success: true });
    return sendJson(res, 200, { success: true, continueUrl: continueAddress(ob, origin, entry, { cancelled: true }) });
  });

  // Ends the remembered request, once.
  api.get('/oauth/onboarding/continue', (req, res, { query }) => {
    const c = ob.continues.get(query.get('id') ?? '');
    if (!c || c.used) return sendError(res, 400, 'invalid_request', 'Unknown or used continue address');
    c.used = true;
    if (c.cancelled) {
      return redirectTo(res, c.params.redirect_uri, { error: 'access_denied', error_description: 'the member cancelled', state: c.params.state });
    }
    return issueCode(res, o, c.params, memberById(ctx.state, c.memberId));
  });
}
