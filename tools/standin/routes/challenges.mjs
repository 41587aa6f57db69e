// Challenges of the demo world: those addressed to the reader, the open ones, those the reader sent; a new
// challenge (the body checked as the service does); accept (a new game, answered in `games`), decline and
// withdraw.

import { readBody, sendError, sendJson } from '../http.mjs';
import { DAY, seedChallenges } from '../seed.mjs';
import { memberById, memberByNick, membersOf, realNameOf, startOf } from './demo-members.mjs';
import { createGame } from './games.mjs';
import { requireMember } from './oauth.mjs';

const MESSAGE_MAX = 500;

/** Challenges sent, accepted or withdrawn outlive a restart. */
export const kept = ['challenges'];

export function reset(state) {
  membersOf(state);
  state.challenges = seedChallenges(startOf(state)).map(({ from, to, ...c }) => ({
    ...c,
    from: memberByNick(state, from).id,
    to: to ? memberByNick(state, to).id : null,
  }));
}

/** The per-server challenges, made on first use. */
export function challengesOf(state) {
  if (!state.challenges) reset(state);
  return state.challenges;
}

/** A challenge as the lists show it. */
export function challengeEntry(state, c) {
  const from = memberById(state, c.from);
  const to = c.to ? memberById(state, c.to) : null;
  return {
    id: c.id,
    challengerNickname: from.nick,
    challengerRealName: realNameOf(from),
    opponentNickname: to?.nick ?? null,
    opponentRealName: to ? realNameOf(to) : null,
    daysPerBatch: c.daysPerBatch,
    movesPerBatch: c.movesPerBatch,
    maxCarryOverDays: c.maxCarryOverDays,
    rated: c.rated,
    colorPreference: c.colorPreference,
    chessType: c.chessType,
    allowSpectators: c.allowSpectators,
    doubleRound: c.doubleRound,
    eloMin: c.eloMin ?? null,
    eloMax: c.eloMax ?? null,
    message: c.message,
    createdAt: c.createdAt,
    expiresAt: c.expiresAt,
  };
}

const isWhole = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;

/** The problems of a new challenge's body, each with the path of the value; [] when it may be sent. */
function issuesOf(state, b, sender) {
  const issues = [];
  const bad = (path, message) => issues.push({ path: [path], message });
  const open = b.opponentNickname === undefined || b.opponentNickname === null;
  if (!open) {
    const opp = memberByNick(state, b.opponentNickname);
    if (typeof b.opponentNickname !== 'string' || !opp || opp.external || (opp.status ?? 'active') !== 'active') bad('opponentNickname', 'Unknown player');
    else if (opp.id === sender.id) bad('opponentNickname', 'You cannot challenge yourself');
  }
  if (!isWhole(b.daysPerBatch, 1, 365)) bad('daysPerBatch', 'Invalid days');
  if (!isWhole(b.movesPerBatch, 1, 100)) bad('movesPerBatch', 'Invalid moves');
  else if (isWhole(b.daysPerBatch, 1, 365) && b.daysPerBatch < b.movesPerBatch) bad('daysPerBatch', 'At least one day per move');
  if (b.maxCarryOverDays !== undefined && !isWhole(b.maxCarryOverDays, 0, 365)) bad('maxCarryOverDays', 'Invalid carry-over');
  if (!['W', 'S', '?'].includes(b.colorPreference ?? '?')) bad('colorPreference', 'Invalid colour');
  if (!['std', 'c960'].includes(b.chessType ?? 'std')) bad('chessType', 'Invalid chess type');
  for (const key of ['allowSpectators', 'doubleRound']) if (b[key] !== undefined && typeof b[key] !== 'boolean') bad(key, 'Must be a boolean');
  if (b.durationDays !== undefined && !isWhole(b.durationDays, 1, 30)) bad('durationDays', 'Between 1 and 30 days');
  if (!open && (b.eloMin !== undefined || b.eloMax !== undefined || b.copies !== undefined)) bad('opponentNickname', 'Limits and copies only for open challenges');
  for (const key of ['eloMin', 'eloMax']) if (b[key] !== undefined && b[key] !== null && !isWhole(b[key], 0, 4000)) bad(key, 'Invalid rating');
  if (isWhole(b.eloMin, 0, 4000) && isWhole(b.eloMax, 0, 4000) && b.eloMax - b.eloMin < 50) bad('eloMax', 'At least 50 apart');
  if (b.copies !== undefined && !isWhole(b.copies, 1, 5)) bad('copies', 'Between 1 and 5');
  const message = typeof b.message === 'string' ? b.message.trim() : '';
  if (!message) bad('message', 'Required');
  else if ([...message].length > MESSAGE_MAX && message.length > MESSAGE_MAX) bad('message', 'At most 500 characters');
  return issues;
}

export function register(api, ctx) {
  const { state } = ctx;
  challengesOf(state);
  const list = () => challengesOf(state);
  const entry = (c) => challengeEntry(state, c);

  api.get('/api/challenges/incoming', (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    sendJson(res, 200, {
      success: true,
      directChallenges: list().filter((c) => c.to === m.id).map(entry),
      publicChallenges: list().filter((c) => c.to === null && c.from !== m.id).map(entry),
    });
  });

  api.get('/api/challenges/mine', (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    sendJson(res, 200, { success: true, challenges: list().filter((c) => c.from === m.id).map(entry) });
  });

  api.post('/api/challenges', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    const issues = issuesOf(state, body && typeof body === 'object' ? body : {}, m);
    if (issues.length) return sendError(res, 400, 'invalid_request', 'Invalid body', { issues });
    const open = body.opponentNickname === undefined || body.opponentNickname === null;
    const now = Date.now();
    const made = [];
    for (let i = 0; i < (open ? body.copies ?? 1 : 1); i++) {
      const c = {
        id: Math.max(0, ...list().map((x) => x.id)) + 1,
        from: m.id,
        to: open ? null : memberByNick(state, body.opponentNickname).id,
        daysPerBatch: body.daysPerBatch,
        movesPerBatch: body.movesPerBatch,
        maxCarryOverDays: body.maxCarryOverDays ?? 0,
        colorPreference: body.colorPreference ?? '?',
        chessType: body.chessType ?? 'std',
        rated: true,
        allowSpectators: body.allowSpectators ?? true,
        doubleRound: body.doubleRound ?? false,
        eloMin: body.eloMin ?? null,
        eloMax: body.eloMax ?? null,
        message: body.message.trim(),
        createdAt: new Date(now).toISOString(),
        expiresAt: new Date(now + (body.durationDays ?? 14) * DAY).toISOString(),
      };
      list().push(c);
      made.push(c);
    }
    sendJson(res, 201, { success: true, challenges: made.map(entry) });
  });

  const find = (res, id) => {
    const c = list().find((x) => String(x.id) === id);
    if (!c) sendError(res, 404, 'challenge_not_found', 'Challenge not found');
    return c ?? null;
  };
  const drop = (c) => state.challenges.splice(state.challenges.indexOf(c), 1);

  api.post('/api/challenges/:id/accept', (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const c = find(res, params.id);
    if (!c) return;
    if (c.from === m.id || (c.to !== null && c.to !== m.id)) return sendError(res, 403, 'not_allowed', 'This challenge is not for you');
    drop(c);
    // The challenger's wish decides the colours; without one the challenge's number does.
    const challengerWhite = c.colorPreference === 'W' || (c.colorPreference === '?' && c.id % 2 === 1);
    const pair = challengerWhite ? { white: c.from, black: m.id } : { white: m.id, black: c.from };
    const games = [{ id: createGame(state, { ...pair, due: c.daysPerBatch }) }];
    if (c.doubleRound) games.push({ id: createGame(state, { white: pair.black, black: pair.white, due: c.daysPerBatch }) });
    sendJson(res, 200, { success: true, games });
  });

  api.post('/api/challenges/:id/decline', (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const c = find(res, params.id);
    if (!c) return;
    if (c.to !== m.id) return sendError(res, 403, 'not_allowed', 'This challenge is not for you');
    drop(c);
    sendJson(res, 200, { success: true });
  });

  api.delete('/api/challenges/:id', (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const c = find(res, params.id);
    if (!c) return;
    if (c.from !== m.id) return sendError(res, 403, 'not_allowed', 'Only the challenger can withdraw');
    drop(c);
    sendJson(res, 200, { success: true });
  });
}
