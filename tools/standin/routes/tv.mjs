// Pairing a TV by its code: GET /api/tv/device?user_code= (the preview) and POST /api/tv/device
// {user_code, action: "connect" | "deny"}, both for a signed-in member, and the service's own device page
// GET /oauth/device, the way round for a browser or an older service.
//
// Demo codes: BCDF-GHJK (fresh, names its device), LMNP-QRST (on another network, no device name),
// VWXZ-BCDF (expired), DFGH-JKLM (used); the two fresh ones stay fresh however long the stand-in runs,
// as if the TV had just shown them anew. Any other well-formed code is not found. POST /__standin/tv
// {"newCode": true} adds a fresh code and answers it, {"disabled": true} makes every request answer
// tv_disabled. GET /__standin/tv lists the codes and what was asked (log).

import { readBody, sendError, sendJson } from '../http.mjs';
import { requireMember } from './oauth.mjs';

const LETTERS = 'BCDFGHJKLMNPQRSTVWXZ';
const MINUTE = 60000;

function fresh(now, extra = {}) {
  return { requestedAt: new Date(now - MINUTE).toISOString(), expiresAt: new Date(now + 10 * MINUTE).toISOString(), status: 'open', ...extra };
}

export function reset(state) {
  const now = Date.now();
  state.tv = {
    disabled: false,
    log: [],
    codes: {
      'BCDF-GHJK': fresh(now, { device: 'Wohnzimmer-TV', renew: true }),
      'LMNP-QRST': fresh(now, { otherNetwork: true, renew: true }),
      'VWXZ-BCDF': fresh(now - 20 * MINUTE, { expiresAt: new Date(now - 5 * MINUTE).toISOString() }),
      'DFGH-JKLM': fresh(now, { device: 'Schlafzimmer', status: 'used' }),
    },
  };
}

function tvState(state) {
  if (!state.tv) reset(state);
  return state.tv;
}

/** The code's entry, or the error the service answers for it (after the member check). */
function lookup(t, raw) {
  const code = String(raw ?? '')
    .toUpperCase()
    .replace(/[\s-]/g, '');
  if (!/^[BCDFGHJKLMNPQRSTVWXZ]{8}$/.test(code)) return { error: ['validation', 'Invalid code'] };
  const key = `${code.slice(0, 4)}-${code.slice(4)}`;
  const entry = t.codes[key];
  if (!entry) return { error: ['code_not_found', 'Code not found'] };
  if (entry.renew && entry.status === 'open' && Date.parse(entry.expiresAt) <= Date.now()) Object.assign(entry, fresh(Date.now()));
  if (entry.status === 'used') return { error: ['code_used', 'Code already used'] };
  if (entry.status === 'aborted') return { error: ['code_aborted', 'Code aborted'] };
  if (Date.parse(entry.expiresAt) <= Date.now()) return { error: ['code_expired', 'Code expired'] };
  return { key, entry };
}

const esc = (s) => String(s ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

export function register(api, ctx) {
  const { state } = ctx;
  tvState(state);

  api.get('/api/tv/device', (req, res, { query }) => {
    const member = requireMember(req, res, state);
    if (!member) return;
    const t = tvState(state);
    t.log.push({ action: 'preview', code: query.get('user_code'), nick: member.nick });
    if (t.disabled) return sendError(res, 403, 'tv_disabled', 'TV sign-in is disabled');
    const found = lookup(t, query.get('user_code'));
    if (found.error) return sendError(res, found.error[0] === 'validation' ? 400 : 404, ...found.error);
    const { key, entry } = found;
    const answer = { success: true, userCode: key, nick: member.nick, requestedAt: entry.requestedAt, expiresAt: entry.expiresAt, otherNetwork: !!entry.otherNetwork };
    if (entry.device) answer.device = entry.device;
    sendJson(res, 200, answer);
  });

  api.post('/api/tv/device', async (req, res) => {
    const member = requireMember(req, res, state);
    if (!member) return;
    const t = tvState(state);
    const b = await readBody(req);
    t.log.push({ action: b.action, code: b.user_code, nick: member.nick });
    if (t.disabled) return sendError(res, 403, 'tv_disabled', 'TV sign-in is disabled');
    if (b.action !== 'connect' && b.action !== 'deny') return sendError(res, 400, 'validation', 'Unknown action');
    const found = lookup(t, b.user_code);
    if (found.error) return sendError(res, found.error[0] === 'validation' ? 400 : 404, ...found.error);
    found.entry.status = b.action === 'connect' ? 'used' : 'aborted';
    if (b.action === 'deny') return sendJson(res, 200, { success: true, denied: true });
    const answer = { success: true, connected: true, nick: member.nick };
    if (found.entry.device) answer.device = found.entry.device;
    sendJson(res, 200, answer);
  });

  // The service's own page for pairing a TV in a browser.
  api.get('/oauth/device', (req, res, { query }) => {
    const code = query.get('user_code') ?? '';
    const body = `<!doctype html><meta charset="utf-8"><title>TV</title><h1>veldaKorrin TV</h1><p data-device-page>${
      code ? `Code: <b>${esc(code)}</b>` : 'Code?'
    }</p>`;
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', 'Content-Security-Policy': "default-src 'none'" });
    res.end(body);
  });

  api.get('/__standin/tv', (req, res) => sendJson(res, 200, tvState(state)));
  api.post('/__standin/tv', async (req, res) => {
    const t = tvState(state);
    const b = await readBody(req);
    if (typeof b.disabled === 'boolean') t.disabled = b.disabled;
    let code = null;
    if (b.newCode) {
      do {
        code = Array.from({ length: 8 }, () => LETTERS[Math.floor(Math.random() * LETTERS.length)]).join('');
        code = `${code.slice(0, 4)}-${code.slice(4)}`;
      } while (t.codes[code]);
      t.codes[code] = fresh(Date.now(), { device: typeof b.device === 'string' ? b.device : 'Neuer Fernseher' });
    }
    sendJson(res, 200, { ...t, code });
  });
}
