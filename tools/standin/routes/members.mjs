// The member endpoints the application core calls: profile, board settings, dashboard, the
// season, error reports, the server key of Web Push and the deletion of push subscriptions at sign-out.
//
// Settings (ctx.state.demo, or POST /__standin/demo with JSON): season (a theme id or null) and
// rejectLangs (languages the API answers with a 400 on ["lang"], for the language fallback).
// POST /__standin/board with {nick, pieceSet, notation} sets a demo member's board settings, as the settings
// page of another device would; GET /__standin/board lists them by nick.

import { createECDH } from 'node:crypto';
import { readBody, readText, sendError, sendJson } from '../http.mjs';
import { challengesOf } from './challenges.mjs';
import { memberById, memberByNick, membersOf, realNameOf } from './demo-members.mjs';
import { gamesOf, listItem } from './games.mjs';
import { unreadCount } from './messages.mjs';
import { newsOf } from './news.mjs';
import { requireMember } from './oauth.mjs';
import { signal } from '../signals.mjs';

const LANGS = ['de', 'en', 'fr', 'es', 'it', 'ru'];
const PIECE_SET = /^[a-z0-9-]{1,40}$/;
const NOTATIONS = ['figurine', 'letters'];
// The service's public key for Web Push: an uncompressed P-256 point, URL-safe base64. The stand-in sends no
// pushes, so a key of its own per start does.
const VAPID_PUBLIC_KEY = createECDH('prime256v1').generateKeys('base64url');

/** The demo switches, error reports and push deletions outlive a restart. */
export const kept = ['demo'];

function demoState(state) {
  state.demo ??= { season: null, rejectLangs: [], clientErrors: [], pushDeletions: [] };
  return state.demo;
}

// The dashboard of a member: games to move (most urgent first), draw offers, waiting games, challenges to
// the member, unread messages and the news, all from the demo world.
function dashboard(state, m) {
  const running = gamesOf(state).filter((g) => !g.finished && (g.white === m.id || g.black === m.id));
  const items = running.map((g) => listItem(state, g, m));
  const toMove = items.filter((i) => i.sideToMove === i.myColor).sort((a, b) => (a.restDays ?? 999) - (b.restDays ?? 999));
  const offers = running.filter((g) => g.drawOfferFrom && g.drawOfferFrom !== m.nick).map((g) => {
    const opp = memberById(state, g.white === m.id ? g.black : g.white);
    return { gameId: g.id, opponentNick: opp.nick, opponentRealName: realNameOf(opp) };
  });
  const challenges = challengesOf(state)
    .filter((c) => c.to === m.id)
    .map((c) => ({
      id: c.id,
      fromNick: memberById(state, c.from).nick,
      conditions: { days: c.daysPerBatch, moves: c.movesPerBatch, rated: c.rated, color: c.colorPreference, chessType: c.chessType },
    }));
  return {
    toMove,
    pendingDrawOffers: offers,
    waitingCount: items.length - toMove.length,
    challenges,
    unreadMessages: unreadCount(state, m.id),
    news: newsOf(state).slice(0, 5),
  };
}

function profile(m) {
  return { id: m.id, nick: m.nick, nickname: m.nick, firstName: m.firstName, lastName: m.lastName, language: m.language, member: m.member, email: m.email };
}

/** A lang query the API does not know (or was told to refuse) answers 400 on ["lang"]; true when answered. */
function refuseLang(res, state, lang) {
  if (lang === null) return false;
  if (LANGS.includes(lang) && !demoState(state).rejectLangs.includes(lang)) return false;
  sendError(res, 400, 'invalid_request', 'Invalid query', { issues: [{ path: ['lang'], message: 'Unsupported language' }] });
  return true;
}

// The board settings after a change: only pieceSet and notation, each checked as the API checks it; a
// refusal is answered here and gives null.
function boardSettingsFrom(res, m, body) {
  const next = { ...m.boardSettings };
  if (Object.hasOwn(body, 'pieceSet')) {
    if (body.pieceSet !== null && !PIECE_SET.test(String(body.pieceSet))) {
      sendError(res, 400, 'invalid_request', 'Invalid body', { issues: [{ path: ['pieceSet'], message: 'Invalid piece set' }] });
      return null;
    }
    next.pieceSet = body.pieceSet;
  }
  if (Object.hasOwn(body, 'notation')) {
    if (body.notation !== null && !NOTATIONS.includes(body.notation)) {
      sendError(res, 400, 'invalid_request', 'Invalid body', { issues: [{ path: ['notation'], message: 'Invalid notation' }] });
      return null;
    }
    next.notation = body.notation;
  }
  m.boardSettings = next;
  return next;
}

export function register(api, ctx) {
  const demo = demoState(ctx.state);
  membersOf(ctx.state);

  api.get('/__standin/demo', (req, res) => sendJson(res, 200, demo));
  api.post('/__standin/demo', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (wanted.season !== undefined) demo.season = wanted.season === null ? null : String(wanted.season);
    if (Array.isArray(wanted.rejectLangs)) demo.rejectLangs = wanted.rejectLangs.map(String);
    return sendJson(res, 200, demo);
  });

  api.get('/api/auth/profile', (req, res) => {
    const m = requireMember(req, res, ctx.state);
    if (m) sendJson(res, 200, { success: true, user: profile(m) });
  });

  api.get('/api/me/board-settings', (req, res) => {
    const m = requireMember(req, res, ctx.state);
    if (m) sendJson(res, 200, { success: true, boardSettings: m.boardSettings });
  });

  api.patch('/api/me/board-settings', async (req, res) => {
    const m = requireMember(req, res, ctx.state);
    if (!m) return;
    const next = boardSettingsFrom(res, m, await readBody(req));
    if (!next) return;
    sendJson(res, 200, { success: true, boardSettings: next });
    signal(ctx.state, 'board-settings', { member: m.id, boardSettings: next });
  });

  api.get('/__standin/board', (req, res) =>
    sendJson(res, 200, Object.fromEntries(membersOf(ctx.state).map((m) => [m.nick, m.boardSettings ?? null]))),
  );
  api.post('/__standin/board', async (req, res) => {
    let body;
    try {
      body = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    const m = memberByNick(ctx.state, String(body.nick ?? ''));
    if (!m) return sendError(res, 404, 'not_found', 'no demo member of that nick');
    const next = boardSettingsFrom(res, m, body);
    if (next) sendJson(res, 200, { nick: m.nick, boardSettings: next });
  });

  api.get('/api/dashboard', (req, res, { query }) => {
    const m = requireMember(req, res, ctx.state);
    if (!m || refuseLang(res, ctx.state, query.get('lang'))) return;
    sendJson(res, 200, {
      success: true,
      lang: query.get('lang') ?? 'de',
      ...dashboard(ctx.state, m),
      season: { theme: demo.season },
    });
  });

  api.get('/api/site/season', (req, res) => sendJson(res, 200, { success: true, theme: demo.season }));

  api.post('/api/client-errors', async (req, res) => {
    const body = await readBody(req);
    demo.clientErrors.push({ body, authorised: !!req.headers.authorization });
    sendJson(res, 201, { success: true });
  });

  api.get('/api/push/vapid-key', (req, res) => sendJson(res, 200, { success: true, publicKey: ctx.webPush === false ? null : VAPID_PUBLIC_KEY }));

  for (const path of ['/api/push/subscriptions', '/api/push/apns', '/api/push/fcm']) {
    api.delete(path, (req, res, { query }) => {
      const m = requireMember(req, res, ctx.state);
      if (!m) return;
      demo.pushDeletions.push({ path, member: m.id, endpoint: query.get('endpoint'), token: query.get('token') });
      sendJson(res, 200, { success: true });
    });
  }
}
