// The explorer page's states and transitions, as a pure machine over plain events: the tab, the line of moves
// from the root position, the FEN form, the statistics, the games that reached the position and the sequence
// search. Each request carries the number of its run; an answer of an older run is dropped, so only the latest
// answer is drawn. The view feeds it what the member did and what the service answered, draws the state and
// carries out the effects; no DOM or network here. No state is changed in place.
import { START_FEN } from '../chess.js';
import { PATH, SEQ_MODES, cleanSequence, cutLine, explorerPath, extendLine, lineCodes, parseMoves, sequenceProblem, validFen } from './explorer.js';

const NO_GAMES = Object.freeze({ items: [], total: 0, page: 0, hasMore: false });

/** The state of an address's query: tab, fen (the root position), zuege (the line) and pgn (a sequence). */
export function initialState(query = {}) {
  const fenParam = typeof query.fen === 'string' ? query.fen.trim() : '';
  const root = validFen(fenParam) ? fenParam : START_FEN;
  return Object.freeze({
    tab: query.tab === 'zugfolge' ? 'sequence' : 'position',
    root,
    line: parseMoves(query.zuege, root),
    fenOpen: false,
    fenError: '',
    asOf: null,
    runs: { stats: 0, games: 0, seq: 0 },
    games: NO_GAMES,
    seq: { pgn: typeof query.pgn === 'string' ? query.pgn : '', mode: 'start', chessType: 'std', items: [], page: 0, query: null },
  });
}

/** The address of a state's tab and line. */
export const addressOf = (s) => (s.tab === 'sequence' ? `${PATH}?tab=zugfolge` : explorerPath({ fen: s.root, moves: s.line.moves }));

const out = (state, ...effects) => ({ state, effects });
const run = (s, kind) => ({ ...s.runs, [kind]: s.runs[kind] + 1 });
const itemsOf = (answer) => (Array.isArray(answer?.items) ? answer.items.filter((i) => i && typeof i === 'object') : []);

// Statistics of the line's position; a new position forgets the games of the old one.
function loadStats(s) {
  const runs = { ...run(s, 'stats'), games: s.runs.games + 1 };
  return out({ ...s, runs, games: NO_GAMES }, { type: 'loadStats', run: runs.stats, fen: s.line.fen });
}

// A new line: the address follows, the page is drawn again with the focus where asked, and the figures load.
function lineChanged(s, line, focus) {
  const next = { ...s, line, fenError: '' };
  const loaded = loadStats(next);
  return out(loaded.state, { type: 'address', path: addressOf(next) }, { type: 'draw' }, ...(focus ? [{ type: 'focus', what: focus }] : []), ...loaded.effects);
}

// The answer carries the date of its data; a later answer without one keeps the last.
const noteAsOf = (s, answer) => (answer?.dataAsOf ? { ...s, asOf: answer.dataAsOf } : s);

function statsAnswer(s, { run: n, answer }) {
  if (n !== s.runs.stats) return out(s);
  const next = noteAsOf(s, answer);
  const asOf = next.asOf !== s.asOf ? [{ type: 'asOf' }] : [];
  // Where there are too many games the library's moves from the start position stand in for the figures.
  if (answer?.limited && s.root === START_FEN) return out(next, ...asOf, { type: 'loadTree', run: n, answer, moves: lineCodes(s.line) });
  return out(next, ...asOf, { type: 'drawStats', answer: answer ?? {}, tree: [], fen: s.line.fen });
}

function gamesAnswer(s, { run: n, page, answer }) {
  if (n !== s.runs.games) return out(s);
  const items = itemsOf(answer);
  const games = { items: page === 1 ? items : [...s.games.items, ...items], page, hasMore: answer?.hasMore === true, total: Number(answer?.total) };
  return out({ ...s, games }, { type: 'drawGames' });
}

function search(s, ev) {
  const seq = {
    ...s.seq,
    pgn: String(ev.pgn ?? ''),
    mode: SEQ_MODES.includes(ev.mode) ? ev.mode : 'start',
    chessType: ev.chessType === 'c960' ? 'c960' : 'std',
  };
  const problem = sequenceProblem(seq.pgn);
  if (problem) return out({ ...s, seq }, { type: 'seqProblem', key: problem });
  seq.query = { pgn: cleanSequence(seq.pgn), mode: seq.mode, chessType: seq.chessType };
  return searchPage({ ...s, seq }, 1, [{ type: 'seqProblem', key: null }]);
}

function searchPage(s, page, before = []) {
  const runs = run(s, 'seq');
  return out({ ...s, runs }, ...before, { type: 'search', run: runs.seq, page, query: s.seq.query });
}

function seqAnswer(s, { run: n, page, answer }) {
  if (n !== s.runs.seq) return out(s);
  const next = noteAsOf(s, answer);
  const items = itemsOf(answer);
  const seq = { ...next.seq, items: page === 1 ? items : [...s.seq.items, ...items], page };
  const total = Number.isFinite(Number(answer?.total)) ? Number(answer.total) : seq.items.length;
  return out({ ...next, seq }, ...(next.asOf !== s.asOf ? [{ type: 'asOf' }] : []), {
    type: 'drawSeq',
    total,
    limited: answer?.limited ?? null,
    hasMore: answer?.hasMore === true,
  });
}

/**
 * One transition. Events: start, tab {tab}, cut {n, focus}, backMove, play {uci}, fen {fen}, statsAnswer {run,
 * answer}, treeAnswer {run, answer, tree}, statsFailed {run, error}, moreGames, gamesAnswer {run, page, answer},
 * gamesFailed {run, error}, search {pgn, mode, chessType}, moreSeq, seqAnswer {run, page, answer}, seqFailed
 * {run, error}, retryStats. Effects: draw, drawBoard, focus {what}, address {path}, asOf, loadStats {run, fen}, loadTree
 * {run, answer, moves}, drawStats {answer, tree, fen}, statsFailed {error}, loadGames {run, page, fen}, drawGames,
 * gamesFailed {error}, fenInvalid, seqProblem {key}, search {run, page, query}, drawSeq {total, limited,
 * hasMore}, seqFailed {error}.
 */
export function step(s, ev) {
  switch (ev?.type) {
    case 'start': {
      if (s.tab !== 'position') return out(s, { type: 'draw' });
      const loaded = loadStats(s);
      return out(loaded.state, { type: 'draw' }, ...loaded.effects);
    }
    case 'tab': {
      if (ev.tab === s.tab || !['position', 'sequence'].includes(ev.tab)) return out(s);
      const next = { ...s, tab: ev.tab };
      const effects = [{ type: 'address', path: addressOf(next) }, { type: 'draw' }];
      if (next.tab === 'sequence') return out(next, ...effects);
      const loaded = loadStats(next);
      return out(loaded.state, ...effects, ...loaded.effects);
    }
    case 'cut':
      return lineChanged(s, cutLine(s.line, ev.n, s.root), ev.focus ?? null);
    case 'backMove':
      if (!s.line.moves.length) return out(s);
      return lineChanged(s, cutLine(s.line, s.line.moves.length - 1, s.root), 'back');
    case 'play': {
      const line = extendLine(s.line, ev.uci, s.root);
      // A move the position does not allow puts the board back as it was.
      return line ? lineChanged(s, line, 'board') : out(s, { type: 'drawBoard' });
    }
    case 'fen': {
      const fen = String(ev.fen ?? '').trim();
      if (!validFen(fen)) return out(s, { type: 'fenInvalid' });
      return lineChanged({ ...s, root: fen, fenOpen: true }, parseMoves('', fen), 'fen');
    }
    case 'statsAnswer':
      return statsAnswer(s, ev);
    case 'treeAnswer':
      if (ev.run !== s.runs.stats) return out(s);
      return out(s, { type: 'drawStats', answer: ev.answer ?? {}, tree: Array.isArray(ev.tree) ? ev.tree : [], fen: s.line.fen });
    case 'retryStats':
      return s.tab === 'position' ? loadStats(s) : out(s);
    case 'statsFailed':
      return ev.run === s.runs.stats ? out(s, { type: 'statsFailed', error: ev.error }) : out(s);
    case 'moreGames': {
      const runs = run(s, 'games');
      return out({ ...s, runs }, { type: 'loadGames', run: runs.games, page: s.games.page + 1, fen: s.line.fen });
    }
    case 'gamesAnswer':
      return gamesAnswer(s, ev);
    case 'gamesFailed':
      return ev.run === s.runs.games ? out(s, { type: 'gamesFailed', error: ev.error }) : out(s);
    case 'search':
      return search(s, ev);
    case 'moreSeq':
      return s.seq.query ? searchPage(s, s.seq.page + 1) : out(s);
    case 'seqAnswer':
      return seqAnswer(s, ev);
    case 'seqFailed':
      return ev.run === s.runs.seq ? out(s, { type: 'seqFailed', error: ev.error }) : out(s);
    default:
      return out(s);
  }
}
