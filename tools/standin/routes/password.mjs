// The password pages' endpoints: the reset-link request and the reset itself. The captcha's site key
// comes with the registration options (routes/registration.mjs).
//
// The stand-in sends no mail: each reset link goes into a mailbox that tests read through
// GET /__standin/password ({mails: [{to, nick, token, link, lang}]}) or ctx.state.password.mails.
// Only a captcha token that the stand-in's frame minted passes (routes/captcha.mjs).
// A reset sets the member's password and withdraws every sign-in of that member, on every device.

import { randomBytes } from 'node:crypto';
import { readBody, sendError, sendJson } from '../http.mjs';
import { verifyCaptcha } from './captcha.mjs';
import { membersOf } from './demo-members.mjs';

const TOKEN_TTL_MS = 60 * 60 * 1000;
const PASSWORD = { min: 5, max: 50 };

/** Reset links sent and their tokens outlive a restart. */
export const kept = ['password'];

function passwordState(state) {
  state.password ??= { mails: [], tokens: new Map() };
  return state.password;
}

function findMember(state, identifier) {
  const id = String(identifier ?? '').trim().toLowerCase();
  if (!id) return null;
  return membersOf(state).find((m) => m.nick.toLowerCase() === id || String(m.email).toLowerCase() === id) ?? null;
}

function withdrawSignIns(state, memberId) {
  const o = state.oauth;
  if (!o) return;
  for (const r of o.refresh?.values() ?? []) if (r.memberId === memberId) r.revoked = true;
  for (const a of o.access?.values() ?? []) if (a.memberId === memberId) a.revoked = true;
}

export function register(api, ctx) {
  const p = passwordState(ctx.state);

  api.get('/__standin/password', (req, res) => sendJson(res, 200, { mails: p.mails }));

  api.post('/api/password/forgot', async (req, res, { origin }) => {
    const body = await readBody(req);
    if (!verifyCaptcha(ctx.state, body.turnstileToken)) return sendError(res, 400, 'captcha_failed', 'Captcha failed');
    const identifier = typeof body.identifier === 'string' ? body.identifier.trim() : '';
    if (!identifier) {
      return sendError(res, 400, 'validation', 'Invalid input', { fields: { identifier: 'required' } });
    }
    const member = findMember(ctx.state, identifier);
    if (member) {
      const token = randomBytes(32).toString('hex');
      p.tokens.set(token, { memberId: member.id, exp: Date.now() + TOKEN_TTL_MS, used: false });
      p.mails.push({
        to: member.email,
        nick: member.nick,
        token,
        link: `${origin}/passwort/neu?token=${token}`,
        lang: typeof body.lang === 'string' ? body.lang : 'de',
      });
    }
    // The same answer whether or not an account exists, so that nobody can probe for accounts.
    return sendJson(res, 200, { success: true });
  });

  api.post('/api/password/reset', async (req, res) => {
    const body = await readBody(req);
    const entry = typeof body.token === 'string' ? p.tokens.get(body.token) : undefined;
    if (!entry || entry.used || entry.exp <= Date.now()) {
      return sendError(res, 400, 'invalid_token', 'The link is invalid or has expired');
    }
    const pw = typeof body.newPassword === 'string' ? body.newPassword : '';
    const problem = pw === '' ? 'required' : pw.length < PASSWORD.min ? 'too_short' : pw.length > PASSWORD.max ? 'too_long' : null;
    if (problem) return sendError(res, 400, 'validation', 'Invalid input', { fields: { newPassword: problem } });
    const member = membersOf(ctx.state).find((m) => m.id === entry.memberId);
    if (!member) return sendError(res, 400, 'invalid_token', 'The link is invalid or has expired');
    entry.used = true;
    member.password = pw;
    withdrawSignIns(ctx.state, member.id);
    return sendJson(res, 200, { success: true });
  });
}
