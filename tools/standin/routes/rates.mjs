// The success rates over the game collection (collection.mjs): results per ECO code (the top 100) and per
// first move, for all finished games or for one player with white or black. Members only, like the rating
// tools. A game's ECO code and opening name are those of the longest library line it begins with; games that
// leave every line at once have none.

import { sendError, sendJson } from '../http.mjs';
import { collection } from './collection.mjs';
import { memberByNick } from './demo-members.mjs';
import { dataAsOf, fullMember } from './explorer.mjs';
import { START, themes } from './themes.mjs';

const TOP = 100;
const COMPUTED_AT = (state) => dataAsOf(state).replace('05:00', '05:30');

// The longest library line a game begins with: its code and the opening's name.
function lineOf(game) {
  let best = null;
  for (const t of themes()) {
    if (t.startFen !== START || (best && best.codes.length >= t.codes.length)) continue;
    if (t.codes.every((c, i) => game.moves[i]?.move === c)) best = t;
  }
  return best ? { eco: best.eco, name: best.title } : null;
}

let lines = null;
const lineFor = (game) => {
  lines ??= new Map(collection().games.map((g) => [g.id, lineOf(g)]));
  return lines.get(game.id);
};
const ecoFor = (game) => lineFor(game)?.eco ?? null;

// A code's row is named after the line of its first game, as one code may stand for several lines.
const namedLine = (game) => lineFor(game) ?? { eco: null };

function count(groups, key, game, extra) {
  if (!groups.has(key)) groups.set(key, { ...extra, games: 0, white: 0, draw: 0, black: 0 });
  const item = groups.get(key);
  item.games++;
  if (game.result === '1-0') item.white++;
  else if (game.result === '0-1') item.black++;
  else item.draw++;
}

export function register(api, ctx) {
  const { state } = ctx;

  function selected(req, res, query) {
    if (!fullMember(req, res, state)) return null;
    const finished = collection().games.filter((g) => g.result !== '*');
    const nick = (query.get('player') ?? '').trim();
    if (!nick) return finished;
    const member = memberByNick(state, nick);
    if (!member) {
      sendError(res, 404, 'player_not_found', 'Player not found');
      return null;
    }
    const color = query.get('color') === 'black' ? 'black' : 'white';
    return finished.filter((g) => g[color] === member.nick);
  }

  api.get('/api/stats/eco', (req, res, { query }) => {
    const games = selected(req, res, query);
    if (!games) return;
    const groups = new Map();
    for (const g of games) count(groups, ecoFor(g) ?? '', g, namedLine(g));
    const items = [...groups.values()].sort((a, b) => b.games - a.games || String(a.eco ?? '~').localeCompare(String(b.eco ?? '~'))).slice(0, TOP);
    sendJson(res, 200, { success: true, items, computedAt: COMPUTED_AT(state), dataAsOf: dataAsOf(state) });
  });

  api.get('/api/stats/first-moves', (req, res, { query }) => {
    const games = selected(req, res, query);
    if (!games) return;
    const groups = new Map();
    for (const g of games) count(groups, g.moves[0].uci, g, { pgn: g.moves[0].pgn, uci: g.moves[0].uci });
    const items = [...groups.values()].sort((a, b) => b.games - a.games || a.uci.localeCompare(b.uci));
    sendJson(res, 200, { success: true, items, computedAt: COMPUTED_AT(state), dataAsOf: dataAsOf(state) });
  });
}
