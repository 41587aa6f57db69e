// The stand-in's authorisation server: the sign-in page with redirect (code and state, or an error),
// the token endpoint (authorization_code with PKCE S256, refresh_token with rotation, token exchange of
// an onboarding code), revocation and end-session, and the bearer check the API endpoints use.
//
// Settings (ctx.state.oauth, or POST /__standin/oauth with JSON): accessTtl (seconds), tokenDelay (ms
// before the token endpoint answers), autoLogin (a demo nick: the authorisation answers at once as that
// member), idpAutoNew (true: a request with vn_idp answers at once with a new outside account),
// expireAccessTokens (true: every access token issued so far is expired).
//
// Outside accounts: a request with vn_idp shows a page standing for that provider; "new account" makes a
// fresh identity, and the sign-in ends with onboarding_required and a code that remembers the request
// (routes/onboarding.mjs creates the account). The demo member "extern" ends the same way. The token
// exchange takes only the one-time nativeCode that the account creation hands to the desktop client.

import { createHash, createHmac, randomBytes } from 'node:crypto';
import { readBody, readText, sendError, sendJson } from '../http.mjs';
import { memberById, memberByNick, membersOf } from './demo-members.mjs';

const CODE_TTL = 120; // seconds
const REFRESH_TTL = 30 * 24 * 3600;
const ONBOARDING_TTL = 900;
const EXCHANGE_GRANT = 'urn:ietf:params:oauth:grant-type:token-exchange';
const ONBOARDING_CODE = 'urn:veldakorrin:token-type:onboarding-code';
const ID_TOKEN = 'urn:ietf:params:oauth:token-type:id_token';
const VERIFIER = /^[A-Za-z0-9._~-]{43,128}$/;

/** The two clients: the web application in a browser and the desktop program. */
function clients(origin) {
  return {
    'veldakorrin-webapp': { redirects: [origin + '/oauth-callback'], logouts: [origin + '/'] },
    'veldakorrin-desktop': { redirects: ['veldakorrin://oauth/callback'], logouts: ['veldakorrin://oauth/logout', origin + '/'] },
  };
}

const token = (n = 32) => randomBytes(n).toString('base64url');
const seconds = () => Math.floor(Date.now() / 1000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function esc(s) {
  return String(s ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

/** Issued codes and tokens, settings and logs outlive a restart of a stand-in with a state file. */
export const kept = ['oauth'];

export function oauthState(state) {
  state.oauth ??= {
    accessTtl: 3600,
    tokenDelay: 0,
    autoLogin: null,
    idpAutoNew: false,
    identities: 0,
    nativeCodes: new Map(),
    secret: randomBytes(32),
    codes: new Map(),
    access: new Map(),
    refresh: new Map(),
    onboarding: new Map(),
    log: [],
    revocations: [],
    endSessions: [],
  };
  return state.oauth;
}

/** Settings and counters of the stand-in's authorisation server, for tests. */
export function oauthSummary(state) {
  const o = oauthState(state);
  return {
    accessTtl: o.accessTtl,
    tokenDelay: o.tokenDelay,
    autoLogin: o.autoLogin,
    idpAutoNew: o.idpAutoNew,
    log: o.log.map((e) => ({ ...e })),
    revocations: o.revocations.map((e) => ({ ...e })),
    endSessions: o.endSessions.map((e) => ({ ...e })),
  };
}

function applySettings(o, wanted) {
  if (wanted.accessTtl !== undefined) {
    const ttl = Number(wanted.accessTtl);
    if (!Number.isInteger(ttl) || ttl < 0) throw Object.assign(new Error('accessTtl must be whole seconds'), { status: 400 });
    o.accessTtl = ttl;
  }
  if (wanted.tokenDelay !== undefined) {
    const d = Number(wanted.tokenDelay);
    if (!Number.isInteger(d) || d < 0 || d > 60000) throw Object.assign(new Error('tokenDelay must be 0 to 60000 ms'), { status: 400 });
    o.tokenDelay = d;
  }
  if (wanted.autoLogin !== undefined) o.autoLogin = wanted.autoLogin === null ? null : String(wanted.autoLogin);
  if (wanted.idpAutoNew !== undefined) o.idpAutoNew = wanted.idpAutoNew === true;
  if (wanted.expireAccessTokens === true) for (const a of o.access.values()) a.exp = 0;
  if (wanted.clearLog === true) o.log.length = 0;
}

function jwt(secret, payload) {
  const enc = (v) => Buffer.from(JSON.stringify(v)).toString('base64url');
  const head = enc({ alg: 'HS256', typ: 'JWT' }) + '.' + enc(payload);
  return head + '.' + createHmac('sha256', secret).update(head).digest('base64url');
}

function issue(o, origin, { member, clientId, scope, nonce, family = token(12) }) {
  const now = seconds();
  const accessToken = token();
  o.access.set(accessToken, { memberId: member.id, clientId, exp: now + o.accessTtl, family });
  const answer = { access_token: accessToken, token_type: 'Bearer', expires_in: o.accessTtl, scope };
  const scopes = String(scope ?? '').split(' ');
  if (scopes.includes('offline_access')) {
    const refreshToken = token();
    o.refresh.set(refreshToken, { memberId: member.id, clientId, scope, exp: now + REFRESH_TTL, used: false, revoked: false, family });
    answer.refresh_token = refreshToken;
  }
  if (scopes.includes('openid')) {
    const claims = { iss: origin, sub: String(member.id), aud: clientId, iat: now, exp: now + o.accessTtl, preferred_username: member.nick };
    if (nonce) claims.nonce = nonce;
    answer.id_token = jwt(o.secret, claims);
  }
  return answer;
}

/** The demo member a request's bearer token stands for, or the reason why none. */
export function bearer(req, state) {
  const o = oauthState(state);
  const m = /^Bearer ([A-Za-z0-9._~+/-]+=*)$/.exec(String(req.headers.authorization ?? ''));
  if (!m) return { error: 'unauthorized' };
  const entry = o.access.get(m[1]);
  if (!entry || entry.revoked) return { error: 'invalid_token' };
  if (entry.exp <= seconds()) return { error: 'token_expired' };
  const member = memberById(state, entry.memberId);
  return member ? { member } : { error: 'invalid_token' };
}

/** The signed-in demo member, or null after a 401 in the API's envelope. */
export function requireMember(req, res, state) {
  const who = bearer(req, state);
  if (who.member) return who.member;
  const messages = { unauthorized: 'Authentication required', invalid_token: 'Invalid token', token_expired: 'Token expired' };
  sendError(res, 401, who.error, messages[who.error]);
  return null;
}

// ---- the sign-in page

const PAGE_HEADERS = {
  'Content-Type': 'text/html; charset=utf-8',
  'Cache-Control': 'no-store',
  'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; frame-ancestors 'none'",
  'X-Content-Type-Options': 'nosniff',
};

const PASSED_ON = [
  'client_id',
  'response_type',
  'redirect_uri',
  'scope',
  'prompt',
  'state',
  'nonce',
  'code_challenge',
  'code_challenge_method',
  'ui_locales',
  'vn_ui',
  'vn_idp',
];

function signInPage(res, params, { status = 200, message = '' } = {}) {
  const hidden = PASSED_ON.filter((k) => params[k] !== undefined)
    .map((k) => `<input type="hidden" name="${esc(k)}" value="${esc(params[k])}">`)
    .join('');
  const html = `<!doctype html>
<html lang="de"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Anmelden – veldaKorrin (Stand-in)</title>
<style>body{font:16px system-ui,sans-serif;max-width:24rem;margin:2rem auto;padding:0 1rem}label{display:block;margin:.8rem 0}
input[type=text],input[type=password]{width:100%;padding:.4rem;box-sizing:border-box}button{margin:.8rem .4rem 0 0;padding:.4rem .9rem}
.err{color:#b00020}.hint{color:#555;font-size:.9rem}</style></head>
<body><h1>Anmelden</h1><p class="hint">Stand-in des Dienstes. Demo: anna / anna-demo, bert / bert-demo, extern / extern-demo.</p>
${message ? `<p class="err" role="alert" id="error">${esc(message)}</p>` : ''}
<form method="post" action="/oauth/auth">${hidden}
<label>Spielername <input type="text" name="nick" id="nick" autocomplete="username" required></label>
<label>Passwort <input type="password" name="password" id="password" autocomplete="current-password" required></label>
<button type="submit" name="action" value="login" id="login">Anmelden</button>
<button type="submit" name="action" value="cancel" id="cancel" formnovalidate>Abbrechen</button>
</form>
<form method="get" action="/oauth/auth">${hidden.replace(/<input type="hidden" name="vn_idp"[^>]*>/, '')}<input type="hidden" name="vn_idp" value="google">
<button type="submit" id="google">Mit Google anmelden</button></form></body></html>`;
  res.writeHead(status, { ...PAGE_HEADERS, 'Content-Length': Buffer.byteLength(html) });
  res.end(html);
}

function refusePage(res, message) {
  const html = `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Anmeldung nicht möglich</title></head><body><h1>Anmeldung nicht möglich</h1><p>${esc(message)}</p></body></html>`;
  res.writeHead(400, { ...PAGE_HEADERS, 'Content-Length': Buffer.byteLength(html) });
  res.end(html);
}

export function redirectTo(res, target, params) {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== undefined && v !== null && v !== '') q.append(k, v);
  res.writeHead(302, { Location: `${target}?${q}`, 'Cache-Control': 'no-store', 'Content-Length': 0 });
  res.end();
}

/**
 * Checks an authorisation request. Without a known client and one of its redirect URIs nothing is
 * redirected (an error page instead); other faults go back to the redirect URI as an error.
 */
function checkRequest(params, origin) {
  const client = clients(origin)[params.client_id];
  if (!client) return { page: 'unknown client' };
  if (!client.redirects.includes(params.redirect_uri)) return { page: 'redirect_uri not registered for this client' };
  const back = (error, description) => ({ error, description });
  if (params.response_type !== 'code') return back('unsupported_response_type', 'only code is supported');
  if (params.code_challenge_method !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(params.code_challenge ?? '')) {
    return back('invalid_request', 'PKCE with S256 is required');
  }
  return {};
}

/** Ends a sign-in that needs an account first: onboarding_required with a code that remembers the request. */
function needsOnboarding(res, o, params, identity) {
  const code = token(18);
  o.onboarding.set(code, { code, params: { ...params }, identity, exp: seconds() + ONBOARDING_TTL, status: 'open' });
  return redirectTo(res, params.redirect_uri, {
    error: 'onboarding_required',
    error_description: 'account needs a profile',
    vn_onboarding: code,
    state: params.state,
  });
}

const PROVIDER_NAMES = { google: 'Google', apple: 'Apple', amazon: 'Amazon' };

/** A fresh identity at an outside provider: an address, a suggested nickname and a language. */
function newIdentity(o, provider, lang) {
  o.identities++;
  const n = o.identities;
  return {
    provider: Object.hasOwn(PROVIDER_NAMES, provider) ? provider : 'google',
    email: `neu${n}@example.invalid`,
    suggestedNickname: `Neuling${n}`,
    language: /^[a-z]{2}$/.test(lang ?? '') ? lang : 'en',
  };
}

/** Sends a remembered request on with a fresh authorisation code for member. */
export function issueCode(res, o, params, member) {
  const code = token(24);
  o.codes.set(code, {
    clientId: params.client_id,
    redirectUri: params.redirect_uri,
    challenge: params.code_challenge,
    memberId: member.id,
    nonce: params.nonce,
    scope: params.scope,
    exp: seconds() + CODE_TTL,
    used: false,
    family: null,
  });
  return redirectTo(res, params.redirect_uri, { code, state: params.state });
}

function finishSignIn(res, o, origin, params, member) {
  if (member.external) {
    return needsOnboarding(res, o, params, {
      provider: 'google',
      email: member.email,
      suggestedNickname: member.nick,
      language: member.language,
      memberId: member.id,
    });
  }
  return issueCode(res, o, params, member);
}

/** Mints the one-time code that the desktop client exchanges for tokens after an account was made. */
export function mintNativeCode(o, member, clientId) {
  const code = token(24);
  o.nativeCodes.set(code, { memberId: member.id, clientId, exp: seconds() + CODE_TTL, used: false });
  return code;
}

function providerPage(res, params) {
  const name = PROVIDER_NAMES[params.vn_idp] ?? esc(params.vn_idp);
  const hidden = PASSED_ON.filter((k) => params[k] !== undefined)
    .map((k) => `<input type="hidden" name="${esc(k)}" value="${esc(params[k])}">`)
    .join('');
  const html = `<!doctype html>
<html lang="de"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${name} (Stand-in)</title>
<style>body{font:16px system-ui,sans-serif;max-width:24rem;margin:2rem auto;padding:0 1rem}button{margin:.8rem .4rem 0 0;padding:.4rem .9rem}.hint{color:#555;font-size:.9rem}</style></head>
<body><h1>Anmelden mit ${name}</h1><p class="hint">Diese Seite steht im Stand-in für den Anbieter. „Neues Konto“ meldet eine Identität an, die beim Dienst noch kein Konto hat.</p>
<form method="post" action="/oauth/auth">${hidden}
<button type="submit" name="action" value="idp-new" id="idp-new">Neues Konto</button>
<button type="submit" name="action" value="cancel" id="cancel">Abbrechen</button>
</form></body></html>`;
  res.writeHead(200, { ...PAGE_HEADERS, 'Content-Length': Buffer.byteLength(html) });
  res.end(html);
}

// ---- the token endpoint

function oauthError(res, status, error, description) {
  sendJson(res, status, { error, error_description: description });
}

function grantCode(o, { origin, state }, form) {
  const entry = o.codes.get(form.code ?? '');
  if (!entry) return [400, 'invalid_grant', 'code unknown'];
  if (entry.used) {
    // A code used twice: whatever it gave is withdrawn as well.
    for (const r of o.refresh.values()) if (r.family === entry.family) r.revoked = true;
    for (const a of o.access.values()) if (a.family === entry.family) a.revoked = true;
    return [400, 'invalid_grant', 'code already used'];
  }
  entry.used = true;
  if (entry.exp <= seconds()) return [400, 'invalid_grant', 'code expired'];
  if (entry.clientId !== form.client_id) return [400, 'invalid_grant', 'code issued to another client'];
  if (entry.redirectUri !== form.redirect_uri) return [400, 'invalid_grant', 'redirect_uri differs'];
  const verifier = form.code_verifier ?? '';
  if (!VERIFIER.test(verifier) || createHash('sha256').update(verifier).digest('base64url') !== entry.challenge) {
    return [400, 'invalid_grant', 'PKCE verification failed'];
  }
  const member = memberById(state, entry.memberId);
  entry.family = token(12);
  return issue(o, origin, { member, clientId: entry.clientId, scope: entry.scope, nonce: entry.nonce, family: entry.family });
}

function grantRefresh(o, { origin, state }, form) {
  const entry = o.refresh.get(form.refresh_token ?? '');
  if (!entry || entry.revoked) return [400, 'invalid_grant', 'refresh token unknown or revoked'];
  if (entry.used) return [400, 'invalid_grant', 'refresh token already used'];
  if (entry.exp <= seconds()) return [400, 'invalid_grant', 'refresh token expired'];
  if (entry.clientId !== form.client_id) return [400, 'invalid_grant', 'refresh token issued to another client'];
  entry.used = true;
  const member = memberById(state, entry.memberId);
  // Rotation: a new refresh token every time; the answer carries no new ID token.
  const answer = issue(o, origin, { member, clientId: entry.clientId, scope: entry.scope, family: entry.family });
  delete answer.id_token;
  return answer;
}

function grantExchange(o, { origin, state }, form) {
  if (form.subject_token_type === ID_TOKEN) return [400, 'invalid_grant', 'apple_native_not_configured'];
  if (form.subject_token_type !== ONBOARDING_CODE) return [400, 'invalid_request', 'unsupported subject_token_type'];
  const entry = o.nativeCodes.get(form.subject_token ?? '');
  if (!entry || entry.used || entry.exp <= seconds() || entry.clientId !== form.client_id) {
    return [400, 'invalid_grant', 'onboarding_code_invalid'];
  }
  entry.used = true;
  const member = memberById(state, entry.memberId);
  return issue(o, origin, { member, clientId: form.client_id, scope: form.scope || 'openid offline_access api' });
}

export function register(api, ctx) {
  const o = oauthState(ctx.state);
  membersOf(ctx.state);

  api.get('/__standin/oauth', (req, res) => sendJson(res, 200, oauthSummary(ctx.state)));
  api.post('/__standin/oauth', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}');
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    applySettings(o, wanted ?? {});
    return sendJson(res, 200, oauthSummary(ctx.state));
  });

  api.get('/oauth/auth', (req, res, { query }) => {
    const params = Object.fromEntries(query);
    const check = checkRequest(params, ctx.origin);
    if (check.page) return refusePage(res, check.page);
    if (check.error) return redirectTo(res, params.redirect_uri, { error: check.error, error_description: check.description, state: params.state });
    if (params.vn_idp) {
      if (o.idpAutoNew) return needsOnboarding(res, o, params, newIdentity(o, params.vn_idp, params.ui_locales));
      return providerPage(res, params);
    }
    if (o.autoLogin) {
      const member = memberByNick(ctx.state, o.autoLogin);
      if (member) return finishSignIn(res, o, ctx.origin, params, member);
    }
    return signInPage(res, params);
  });

  api.post('/oauth/auth', async (req, res) => {
    const form = await readBody(req);
    const params = Object.fromEntries(PASSED_ON.filter((k) => typeof form[k] === 'string').map((k) => [k, form[k]]));
    const check = checkRequest(params, ctx.origin);
    if (check.page) return refusePage(res, check.page);
    if (check.error) return redirectTo(res, params.redirect_uri, { error: check.error, error_description: check.description, state: params.state });
    if (form.action === 'cancel') {
      return redirectTo(res, params.redirect_uri, { error: 'access_denied', error_description: 'the member cancelled', state: params.state });
    }
    if (form.action === 'idp-new' && params.vn_idp) {
      return needsOnboarding(res, o, params, newIdentity(o, params.vn_idp, params.ui_locales));
    }
    const member = memberByNick(ctx.state, form.nick);
    if (!member || typeof form.password !== 'string' || form.password !== member.password) {
      return signInPage(res, params, { status: 200, message: 'Spielername oder Passwort ist falsch.' });
    }
    return finishSignIn(res, o, ctx.origin, params, member);
  });

  api.post('/oauth/token', async (req, res) => {
    const form = await readBody(req);
    if (o.tokenDelay) await sleep(o.tokenDelay);
    const grant = String(form.grant_type ?? '');
    const record = (ok, error) => o.log.push({ grant, ok, error, at: Date.now() });
    if (!clients(ctx.origin)[form.client_id]) {
      record(false, 'invalid_client');
      return oauthError(res, 401, 'invalid_client', 'unknown client');
    }
    let result;
    if (grant === 'authorization_code') result = grantCode(o, ctx, form);
    else if (grant === 'refresh_token') result = grantRefresh(o, ctx, form);
    else if (grant === EXCHANGE_GRANT) result = grantExchange(o, ctx, form);
    else result = [400, 'unsupported_grant_type', `grant_type ${grant || '(none)'} not supported`];
    if (Array.isArray(result)) {
      record(false, result[1]);
      return oauthError(res, ...result);
    }
    record(true);
    return sendJson(res, 200, result);
  });

  api.post('/oauth/token/revocation', async (req, res) => {
    const form = await readBody(req);
    if (!clients(ctx.origin)[form.client_id]) return oauthError(res, 401, 'invalid_client', 'unknown client');
    const value = String(form.token ?? '');
    o.revocations.push({ token: value, hint: form.token_type_hint ?? null, at: Date.now() });
    const r = o.refresh.get(value);
    if (r && r.clientId === form.client_id) {
      // Withdrawing a refresh token withdraws the whole sign-in it belongs to.
      for (const e of o.refresh.values()) if (e.family === r.family) e.revoked = true;
      for (const a of o.access.values()) if (a.family === r.family) a.revoked = true;
    }
    const a = o.access.get(value);
    if (a && a.clientId === form.client_id) a.revoked = true;
    res.writeHead(200, { 'Cache-Control': 'no-store', 'Content-Length': 0 });
    res.end();
  });

  api.get('/oauth/session/end', (req, res, { query }) => {
    const clientId = query.get('client_id') ?? '';
    const target = query.get('post_logout_redirect_uri') ?? '';
    const client = clients(ctx.origin)[clientId];
    if (!client || !client.logouts.includes(target)) return refusePage(res, 'post_logout_redirect_uri not registered');
    o.endSessions.push({ clientId, target, idTokenHint: query.get('id_token_hint'), at: Date.now() });
    res.writeHead(302, { Location: target, 'Cache-Control': 'no-store', 'Content-Length': 0 });
    res.end();
  });
}
