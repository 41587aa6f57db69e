// The rating tools: the calculator (POST /api/elo/calculate and its prefill) and the rating distribution
// (GET /api/stats/elo-distribution). Members only: a signed-in account without membership gets 403
// members_only. The formula here is demo arithmetic; the service keeps the real one.

import { readBody, sendError, sendJson } from '../http.mjs';
import { seedHistory } from '../seed.mjs';
import { memberByNick, ratingOf, startOf } from './demo-members.mjs';
import { requireMember } from './oauth.mjs';

const ELO = [0, 4000];
const RATED = [0, 100000];
const POINTS = [1, 0.5, 0];
const STEPS = [25, 50, 100, 150, 200];
const FILTERS = ['established', 'withProvisional', 'all'];
const COMPUTED_AT = '2026-12-12 06:00:00';

// The reader's own rating cache and steps of its rating history (more steps come from the demo world's
// rating histories, see logStep).
const CACHE = {
  anna: {
    std: {
      oldElo: 1864,
      ratedGames: 57,
      games: [
        { myElo: 1864, oppElo: 1920, points: 0.5 },
        { myElo: 1864, oppElo: 1755, points: 1 },
      ],
    },
  },
};
const LOG = {
  4711: { member: 'anna', oldElo: 1841, ratedGames: 55, games: [{ myElo: 1841, oppElo: 1990, points: 1 }] },
};

// A step of the member's rating history in the demo world: the rating before it and one game that led to it.
function logStep(state, member, logId) {
  for (const chessType of ['std', 'c960']) {
    const points = seedHistory(member, chessType, startOf(state));
    const i = points.findIndex((p) => p.logId === logId);
    if (i < 1) continue;
    const before = points[i - 1].elo;
    const gained = points[i].elo - before;
    const ratedGames = Math.max(0, (ratingOf(member, chessType)?.ratedGames ?? 0) - (points.length - i));
    return { member: member.nick, oldElo: before, ratedGames, games: [{ myElo: before, oppElo: before + (gained >= 0 ? 60 : -60), points: gained > 0 ? 1 : gained < 0 ? 0 : 0.5 }] };
  }
  return undefined;
}

// A fixed demo population: ratings around 1700 (Chess960: fewer players around 1600) and their game counts.
function population(chessType) {
  let seed = chessType === 'c960' ? 960 : 1;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const count = chessType === 'c960' ? 180 : 900;
  const centre = chessType === 'c960' ? 1600 : 1700;
  return Array.from({ length: count }, () => {
    const spread = (next() + next() + next() + next() - 2) * 420;
    return { elo: Math.max(700, Math.min(2700, Math.round(centre + spread))), games: Math.floor(next() ** 2 * 300) };
  });
}

function distribution({ chessType, step, filter }) {
  const players = population(chessType);
  const buckets = new Map();
  for (const p of players) {
    if (p.games < 12) continue;
    const from = Math.floor(p.elo / step) * step;
    const b = buckets.get(from) ?? { from, established: 0, provisional: 0 };
    if (p.games >= 30) b.established++;
    else b.provisional++;
    buckets.set(from, b);
  }
  const min = filter === 'established' ? 30 : filter === 'withProvisional' ? 12 : 0;
  const counted = players.filter((p) => p.games >= min);
  const sum = (f) => counted.reduce((s, p) => s + f(p), 0);
  return {
    success: true,
    buckets: [...buckets.values()].sort((a, b) => a.from - b.from),
    summary: {
      players: counted.length,
      averageElo: counted.length ? Math.round(sum((p) => p.elo) / counted.length) : null,
      averageRatedGames: counted.length ? Math.round((sum((p) => p.games) / counted.length) * 10) / 10 : null,
      ratedGamesTotal: sum((p) => p.games),
    },
    computedAt: COMPUTED_AT,
  };
}

const isWhole = (v, [lo, hi]) => Number.isInteger(v) && v >= lo && v <= hi;

// The body's problems as the API's issues, each with the path of the value.
function issuesOf(body) {
  const issues = [];
  const b = body && typeof body === 'object' ? body : {};
  if (!isWhole(b.oldElo, ELO)) issues.push({ path: ['oldElo'], message: 'Invalid rating' });
  if (!isWhole(b.ratedGames, RATED)) issues.push({ path: ['ratedGames'], message: 'Invalid count' });
  if (!Array.isArray(b.games) || b.games.length < 1 || b.games.length > 200) {
    issues.push({ path: ['games'], message: 'Between 1 and 200 games' });
    return issues;
  }
  b.games.forEach((g, i) => {
    for (const key of ['myElo', 'oppElo']) if (!isWhole(g?.[key], ELO)) issues.push({ path: ['games', i, key], message: 'Invalid rating' });
    if (!POINTS.includes(g?.points)) issues.push({ path: ['games', i, 'points'], message: 'Invalid result' });
  });
  return issues;
}

const expected = (my, opp) => 1 / (1 + 10 ** ((opp - my) / 400));

function calculate({ oldElo, ratedGames, games }) {
  const n = games.length;
  const score = games.reduce((s, g) => s + g.points, 0);
  const avgOpp = games.reduce((s, g) => s + g.oppElo, 0) / n;
  const performance1 = Math.round(avgOpp + (400 * (2 * score - n)) / n);
  const share = Math.min(Math.max(score / n, 0.01), 0.99);
  const performance2 = Math.round(avgOpp - 400 * Math.log10(1 / share - 1));
  const basis = ratedGames + n < 30 ? 'performance' : 'rating';
  const change = Math.round(games.reduce((s, g) => s + 20 * (g.points - expected(g.myElo, g.oppElo)), 0));
  const newElo = basis === 'performance' ? Math.max(0, Math.min(4000, performance2)) : oldElo + change;
  return { success: true, newElo, change: newElo - oldElo, performance1, performance2, basis };
}

// The signed-in member of a request who holds a full membership, or null after the answer was sent.
function fullMember(req, res, state) {
  const m = requireMember(req, res, state);
  if (!m) return null;
  if (!m.member) {
    sendError(res, 403, 'members_only', 'Members only');
    return null;
  }
  return m;
}

export function register(api, ctx) {
  api.post('/api/elo/calculate', async (req, res) => {
    if (!fullMember(req, res, ctx.state)) return;
    const body = await readBody(req);
    const issues = issuesOf(body);
    if (issues.length) return sendError(res, 400, 'invalid_request', 'Invalid body', { issues });
    return sendJson(res, 200, calculate(body));
  });

  api.get('/api/elo/calculator/prefill', (req, res, { query }) => {
    const m = fullMember(req, res, ctx.state);
    if (!m) return;
    const chessType = query.get('chessType') === 'c960' ? 'c960' : 'std';
    if (query.has('eloLog')) {
      const id = query.get('eloLog');
      const step = /^\d+$/.test(id) ? LOG[id] ?? logStep(ctx.state, m, Number(id)) : undefined;
      if (!step || step.member !== m.nick) return sendError(res, 404, 'not_found', 'No such rating step');
      const { member, ...answer } = step;
      return sendJson(res, 200, { success: true, ...answer });
    }
    if (query.has('cache')) {
      return sendJson(res, 200, { success: true, ...(CACHE[m.nick]?.[chessType] ?? { oldElo: null, ratedGames: null, games: [] }) });
    }
    const player = memberByNick(ctx.state, query.get('nick'));
    const r = ratingOf(player, chessType);
    const rating = r ? { oldElo: r.elo, ratedGames: r.ratedGames } : undefined;
    if (!rating) return sendError(res, 404, 'player_not_found', 'Player not found');
    return sendJson(res, 200, { success: true, ...rating, games: [] });
  });

  api.get('/api/stats/elo-distribution', (req, res, { query }) => {
    if (!fullMember(req, res, ctx.state)) return;
    const step = Number(query.get('step') ?? 100);
    const filter = query.get('filter') ?? 'established';
    const chessType = query.get('chessType') ?? 'std';
    const issues = [];
    if (!['std', 'c960'].includes(chessType)) issues.push({ path: ['chessType'], message: 'Unknown chess type' });
    if (!STEPS.includes(step)) issues.push({ path: ['step'], message: 'Unknown step' });
    if (!FILTERS.includes(filter)) issues.push({ path: ['filter'], message: 'Unknown filter' });
    if (issues.length) return sendError(res, 400, 'invalid_request', 'Invalid query', { issues });
    return sendJson(res, 200, distribution({ chessType, step, filter }));
  });
}
