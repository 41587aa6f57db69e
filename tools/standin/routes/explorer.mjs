// The explorer over the game collection (collection.mjs): a position's statistics and continuations, the
// games that reached it, and the search by a sequence of moves. Members only, like the rating tools: 401
// signed out, 403 members_only without membership. The service's faults (search_unavailable,
// search_timeout) come through the fault switch (POST /__standin/faults).
//
// Switch (POST /__standin/explorer, JSON; every field optional, {} puts the defaults back):
// {"limit": n}     a position reached by more than n games answers `limited` (default 100: the start, 1.e4, 1.d4)
// {"seqMax": n}    the sequence search lists at most n games and says so (default 500)
// {"sanOnly": true} continuations carry German SAN only, no UCI
// {"delay": ms, "times": n} the next n position answers (default 1) come ms late, for stale-answer tests

import { Chess } from 'chess.js';
import { readText, sendError, sendJson } from '../http.mjs';
import { dateOf } from '../seed.mjs';
import { collection, collectionGames, keyOf } from './collection.mjs';
import { startOf } from './demo-members.mjs';
import { listItem } from './games.mjs';
import { requireMember } from './oauth.mjs';

const DEFAULTS = { limit: 100, seqMax: 500, sanOnly: false, delay: 0, times: 0 };
const MODES = ['start', 'equals', 'end', 'contains'];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function reset(state) {
  state.explorer = { ...DEFAULTS };
}

function switches(state) {
  state.explorer ??= { ...DEFAULTS };
  return state.explorer;
}

/** The signed-in member of a request who holds a full membership, or null after the answer was sent. */
export function fullMember(req, res, state) {
  const m = requireMember(req, res, state);
  if (!m) return null;
  if (!m.member) {
    sendError(res, 403, 'members_only', 'Members only');
    return null;
  }
  return m;
}

export const dataAsOf = (state) => `${dateOf(startOf(state))} 05:00:00`;

function pageOf(query, size) {
  const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
  const pageSize = Math.min(100, Math.max(1, Number.parseInt(query.get('pageSize') ?? String(size), 10) || size));
  return { page, pageSize };
}

/** The FEN of the query when chess.js takes it, else null. */
function fenOf(query) {
  const fen = (query.get('fen') ?? '').trim();
  try {
    new Chess(fen);
    return fen;
  } catch {
    return null;
  }
}

const tally = (games) => {
  const r = { white: 0, draw: 0, black: 0, running: 0 };
  for (const g of games) {
    if (g.result === '1-0') r.white++;
    else if (g.result === '0-1') r.black++;
    else if (g.result === '1/2-1/2') r.draw++;
    else r.running++;
  }
  return r;
};

function position(state, fen) {
  const { games, index } = collection();
  const entries = index.get(keyOf(fen)) ?? [];
  const sw = switches(state);
  if (entries.length > sw.limit) return { success: true, limited: { moreThan: sw.limit }, dataAsOf: dataAsOf(state) };
  const next = new Map();
  for (const { g, ply } of entries) {
    const m = games[g].moves[ply];
    if (!m) continue;
    if (!next.has(m.uci)) next.set(m.uci, { move: m, games: [] });
    next.get(m.uci).games.push(games[g]);
  }
  const reached = entries.map(({ g }) => games[g]);
  const { running, ...results } = tally(reached);
  return {
    success: true,
    total: reached.length,
    results: { ...results, running },
    next: [...next.values()]
      .map(({ move, games: list }) => {
        const { white, draw, black } = tally(list);
        return { ...(sw.sanOnly ? {} : { uci: move.uci }), pgn: move.pgn, san: move.san, games: list.length, white, draw, black };
      })
      .sort((a, b) => b.games - a.games || a.san.localeCompare(b.san)),
    dataAsOf: dataAsOf(state),
  };
}

/** The moves of a sequence text as German SAN without marks, or null when one of them is no move. */
export function sequenceMoves(text) {
  const tokens = String(text)
    .replace(/\d+\s*\.(\.\.)?|…/g, ' ')
    .split(/\s+/)
    .filter(Boolean)
    .map((t) => t.replace(/[+#!?]+$/, ''));
  const german = tokens.map((t) => t.replace(/^[QRBN]|=[QRBN]/g, (s) => s.replace(/[QRBN]/, (p) => ({ Q: 'D', R: 'T', B: 'L', N: 'S' })[p])));
  const san = /^(?:O-O(?:-O)?|[KDTLS][a-h]?[1-8]?x?[a-h][1-8]|[a-h](?:x[a-h])?[1-8](?:=[DTLS])?)$/;
  return german.every((t) => san.test(t)) ? german : null;
}

function matchEnd(moves, seq, mode) {
  const fits = (at) => seq.every((s, i) => moves[at + i] === s);
  if (mode === 'start') return fits(0) ? seq.length : -1;
  if (mode === 'equals') return moves.length === seq.length && fits(0) ? seq.length : -1;
  if (mode === 'end') return moves.length >= seq.length && fits(moves.length - seq.length) ? moves.length : -1;
  for (let at = 0; at + seq.length <= moves.length; at++) if (fits(at)) return at + seq.length;
  return -1;
}

const byDate = (a, b) => a.game.daysAgo - b.game.daysAgo || b.game.id - a.game.id;

export function register(api, ctx) {
  const { state } = ctx;

  api.post('/__standin/explorer', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    const sw = switches(state);
    if (Object.keys(wanted).length === 0) Object.assign(sw, DEFAULTS);
    for (const key of ['limit', 'seqMax', 'delay', 'times']) if (Number.isInteger(wanted[key]) && wanted[key] >= 0) sw[key] = wanted[key];
    if (Number.isInteger(wanted.delay) && !Number.isInteger(wanted.times)) sw.times = 1;
    if (typeof wanted.sanOnly === 'boolean') sw.sanOnly = wanted.sanOnly;
    return sendJson(res, 200, { ...sw });
  });

  api.get('/api/explorer/position', async (req, res, { query }) => {
    if (!fullMember(req, res, state)) return;
    const fen = fenOf(query);
    if (!fen) return sendError(res, 400, 'invalid_fen', 'Invalid FEN');
    const sw = switches(state);
    if (sw.times > 0 && sw.delay > 0) {
      sw.times--;
      await sleep(sw.delay);
    }
    sendJson(res, 200, position(state, fen));
  });

  api.get('/api/explorer/position/games', (req, res, { query }) => {
    const m = fullMember(req, res, state);
    if (!m) return;
    const fen = fenOf(query);
    if (!fen) return sendError(res, 400, 'invalid_fen', 'Invalid FEN');
    const { games, index } = collection();
    const own = collectionGames(state);
    const found = (index.get(keyOf(fen)) ?? []).map(({ g, ply }) => ({ game: games[g], ply })).sort(byDate);
    const { page, pageSize } = pageOf(query, 50);
    const items = found.slice((page - 1) * pageSize, page * pageSize).map(({ game, ply }) => ({ ...listItem(state, own.get(game.id), m), halfmove: ply }));
    sendJson(res, 200, { success: true, items, total: found.length, hasMore: page * pageSize < found.length });
  });

  api.get('/api/explorer/sequence', (req, res, { query }) => {
    const m = fullMember(req, res, state);
    if (!m) return;
    const text = (query.get('pgn') ?? '').trim().replace(/\s+/g, ' ');
    if (text.length <= 8) return sendError(res, 400, 'too_short', 'The sequence needs more than 8 characters');
    const seq = sequenceMoves(text);
    if (!seq) return sendError(res, 400, 'invalid_moves', 'Not a sequence of moves');
    const mode = MODES.includes(query.get('mode')) ? query.get('mode') : 'start';
    const sw = switches(state);
    // The collection holds standard games only.
    const pool = query.get('chessType') === 'c960' ? [] : collection().games;
    const found = [];
    for (const game of pool) {
      const end = matchEnd(game.moves.map((mv) => mv.pgn.replace(/[+#]$/, '')), seq, mode);
      if (end >= 0) found.push({ game, ply: end });
    }
    found.sort(byDate);
    const limited = found.length > sw.seqMax;
    const kept = found.slice(0, sw.seqMax);
    const { page, pageSize } = pageOf(query, 50);
    const own = collectionGames(state);
    const items = kept.slice((page - 1) * pageSize, page * pageSize).map(({ game, ply }) => ({ ...listItem(state, own.get(game.id), m), halfmove: ply }));
    sendJson(res, 200, {
      success: true,
      items,
      total: kept.length,
      hasMore: page * pageSize < kept.length,
      ...(limited ? { limited: { max: sw.seqMax } } : {}),
      dataAsOf: dataAsOf(state),
    });
  });
}
