// The service's game collection as the explorer and the success rates see it: a few hundred finished and
// some running standard games, made by a seeded generator from the library's lines (often cut short) with
// random legal continuations, so that every figure is the same at every start. The game page opens them
// like the demo world's games (games.mjs asks `collectionGame`). Making them costs chess.js seconds, so the
// made games are kept beside this file (collection-games.json) and made again only when the library's lines
// or the generator changed; after a change, `node tools/standin/routes/collection.mjs --write` writes the
// file anew. The positions they pass are worked out on first use, without chess.js.

import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { Chess } from 'chess.js';
import { DAY, dayOf, randomFrom } from '../seed.mjs';
import { memberByNick, startOf } from './demo-members.mjs';
import { START, codeOf, moveOf, themes } from './themes.mjs';

export const FIRST_ID = 30001;
const COUNT = 340;
const GENERATOR = 'collection-2';
// Finished games may be anyone's; running ones leave out the sign-in accounts, whose running games are
// the demo world's (their lists do not hold these).
const PLAYERS = ['anna', 'clara', 'dmitri', 'elena', 'felix', 'greta', 'hugo', 'jonas', 'lucia', 'mikko', 'nora', 'oskar', 'paula', 'rafael', 'bert'];
const RUNNING_PLAYERS = PLAYERS.filter((n) => n !== 'anna' && n !== 'bert');

/** A position's key: placement and side to move, so that castling and en-passant fields never split it. */
export const keyOf = (fen) => String(fen).trim().split(/\s+/).slice(0, 2).join(' ');

function pick(list, next) {
  return list[Math.floor(next() * list.length)];
}

function weighted(list, next) {
  const sum = list.reduce((s, l) => s + (l.row.weight ?? 1), 0);
  let r = next() * sum;
  for (const l of list) {
    r -= l.row.weight ?? 1;
    if (r < 0) return l;
  }
  return list.at(-1);
}

// ---- making the games (chess.js)

function makeGame(i, theme, next) {
  // Most games follow their line to its end; others leave it early.
  const cut = next() < 0.8 ? theme.moves.length : 1 + Math.floor(next() * theme.moves.length);
  const chess = new Chess();
  const moves = theme.moves.slice(0, cut).map((m) => [m.move, chess.move(m.san).san]);
  const extra = 6 + Math.floor(next() * 24);
  let mate = false;
  for (let k = 0; k < extra; k++) {
    // Plain SAN: the verbose list costs far more.
    const options = chess.moves();
    if (!options.length) break;
    const m = chess.move(pick(options, next));
    moves.push([codeOf(m), m.san]);
    if (chess.isCheckmate()) {
      mate = true;
      break;
    }
    if (chess.isGameOver()) break;
  }
  const running = !mate && next() < 0.1;
  let result;
  if (mate) result = chess.turn() === 'w' ? '0-1' : '1-0';
  else if (running) result = '*';
  else {
    const r = next();
    result = r < 0.4 ? '1-0' : r < 0.7 ? '1/2-1/2' : '0-1';
  }
  const names = running ? RUNNING_PLAYERS : PLAYERS;
  // anna plays in about a fifth of the finished games, so that her success rates show something.
  const white = !running && i % 10 === 0 ? 'anna' : pick(names, next);
  let black = !running && i % 10 === 5 ? 'anna' : pick(names, next);
  while (black === white) black = pick(names, next);
  return {
    white,
    black,
    result,
    endReason: mate ? 'mate' : result === '1/2-1/2' ? 'agreed' : result === '*' ? null : 'resign',
    daysAgo: running ? 1 + (i % 9) : 20 + ((i * 37) % 900),
    codes: moves.map((m) => m[0]).join(''),
    sans: moves.map((m) => m[1]).join(' '),
  };
}

function makeGames() {
  const next = randomFrom('game-collection');
  const lines = themes().filter((t) => t.startFen === START);
  return Array.from({ length: COUNT }, (_, i) => makeGame(i, weighted(lines, next), next));
}

const GAMES_FILE = new URL('./collection-games.json', import.meta.url);
const version = () =>
  createHash('sha256')
    .update(JSON.stringify([GENERATOR, COUNT, PLAYERS, themes().map((t) => [t.codes.join(''), t.row.weight ?? 1])]))
    .digest('hex')
    .slice(0, 16);

function storedGames() {
  try {
    const kept = JSON.parse(readFileSync(GAMES_FILE, 'utf8'));
    return kept.version === version() && kept.games.length === COUNT ? kept.games : null;
  } catch {
    return null;
  }
}

// ---- the positions a game passes (placement only, no rule checks: the moves are known to be legal)

const FILES = 'abcdefgh';

function startBoard() {
  const board = new Map();
  const back = 'rnbqkbnr';
  for (let f = 0; f < 8; f++) {
    board.set(`${FILES[f]}1`, back[f].toUpperCase());
    board.set(`${FILES[f]}2`, 'P');
    board.set(`${FILES[f]}7`, 'p');
    board.set(`${FILES[f]}8`, back[f]);
  }
  return board;
}

function play(board, uci) {
  const from = uci.slice(0, 2);
  const to = uci.slice(2, 4);
  const piece = board.get(from);
  const pawn = piece === 'P' || piece === 'p';
  if ((piece === 'K' || piece === 'k') && Math.abs(FILES.indexOf(to[0]) - FILES.indexOf(from[0])) === 2) {
    const [rookFrom, rookTo] = to[0] === 'g' ? ['h', 'f'] : ['a', 'd'];
    board.set(rookTo + from[1], board.get(rookFrom + from[1]));
    board.delete(rookFrom + from[1]);
  }
  if (pawn && from[0] !== to[0] && !board.has(to)) board.delete(to[0] + from[1]);
  board.delete(from);
  board.set(to, uci[4] ? (piece === 'P' ? uci[4].toUpperCase() : uci[4]) : piece);
}

function placement(board) {
  const ranks = [];
  for (let r = 8; r >= 1; r--) {
    let row = '';
    let empty = 0;
    for (const f of FILES) {
      const p = board.get(f + r);
      if (!p) empty++;
      else {
        row += (empty || '') + p;
        empty = 0;
      }
    }
    ranks.push(row + (empty || ''));
  }
  return ranks.join('/');
}

let made = null;

/** The collection: games, and for each position key the games that reached it with the ply it stood at. */
export function collection() {
  if (made) return made;
  const games = (storedGames() ?? makeGames()).map((g, i) => {
    const sans = g.sans.split(' ');
    const moves = sans.map((san, k) => moveOf(g.codes.slice(k * 5, k * 5 + 5), san));
    const board = startBoard();
    const keys = [placement(board) + ' w'];
    moves.forEach((m, k) => {
      play(board, m.uci);
      keys.push(`${placement(board)} ${k % 2 ? 'w' : 'b'}`);
    });
    return { id: FIRST_ID + i, white: g.white, black: g.black, result: g.result, endReason: g.endReason, daysAgo: g.daysAgo, moves, keys };
  });
  const index = new Map();
  games.forEach((g, gi) => {
    const seen = new Set();
    g.keys.forEach((key, ply) => {
      if (seen.has(key)) return;
      seen.add(key);
      if (!index.has(key)) index.set(key, []);
      index.get(key).push({ g: gi, ply });
    });
  });
  made = { games, index };
  return made;
}

/** The number of the collection's games that begin with a theme's line. */
export function gamesFollowing(theme) {
  // A theme from another position counts the games that pass its start and then play its first move.
  if (theme.startFen !== START) {
    const first = theme.codes[0];
    return (collection().index.get(keyOf(theme.startFen)) ?? []).filter(({ g, ply }) => collection().games[g].moves[ply]?.move === first).length;
  }
  return collection().games.filter((g) => theme.codes.every((c, i) => g.moves[i]?.move === c)).length;
}


// The collection's games as the game page and the lists of games.mjs know them, per stand-in instance
// (member ids belong to the instance's demo world).
const perState = new WeakMap();

function asGame(state, g) {
  const id = (nick) => memberByNick(state, nick).id;
  const finished = g.result !== '*';
  const last = dayOf(startOf(state), -g.daysAgo) + 10 * 3_600_000 + (g.id % 500) * 60_000;
  const step = finished ? 2 * DAY : Math.floor(DAY / 2);
  return {
    id: g.id,
    white: id(g.white),
    black: id(g.black),
    chessType: 'std',
    finished,
    result: g.result,
    endReason: g.endReason,
    loser: g.result === '1-0' ? 'black' : g.result === '0-1' ? 'white' : null,
    due: finished ? undefined : 10,
    tournament: null,
    private: false,
    watchers: 0,
    watchedBy: [],
    drawOfferFrom: null,
    played: g.moves.map((m, i) => ({ code: m.move, at: new Date(last - (g.moves.length - 1 - i) * step).toISOString() })),
  };
}

/** The collection's games of this stand-in, by id. */
export function collectionGames(state) {
  let map = perState.get(state);
  if (!map) {
    map = new Map(collection().games.map((g) => [g.id, asGame(state, g)]));
    perState.set(state, map);
  }
  return map;
}

/** A game of the collection by its id (text or number), or null. */
export function collectionGame(state, id) {
  const n = Number(id);
  if (!Number.isInteger(n) || n < FIRST_ID || n >= FIRST_ID + COUNT) return null;
  return collectionGames(state).get(n) ?? null;
}

if (process.argv.includes('--write') && import.meta.url === new URL(process.argv[1], 'file://').href) {
  const { writeFileSync } = await import('node:fs');
  const rows = makeGames().map((g) => JSON.stringify(g));
  writeFileSync(GAMES_FILE, `{"version": ${JSON.stringify(version())}, "games": [\n${rows.join(',\n')}\n]}\n`);
}
