// The variation tree of an analysis board and its PGN export. Nodes are kept by id in a flat map so that
// the tree stores as plain JSON; the first child of a node is its main continuation. Standard chess only.
// No DOM; storage comes in as a parameter.

import { Chess } from '../../vendor/chess.js/chess.js';
import { START_FEN, fromQmv, position } from '../chess.js';

const LINE = 80;
const RESULTS = new Set(['1-0', '0-1', '1/2-1/2', '*']);

export function createTree(rootFen) {
  return { next: 1, nodes: { 0: { id: 0, parent: null, fen: String(rootFen ?? START_FEN), san: null, uci: null, children: [], g: false } } };
}

const node = (tree, id) => (Object.hasOwn(tree.nodes, id) ? tree.nodes[id] : null);

/** Adds a move at a node: the id of the new child, of an equal existing one, or null when the move is refused. */
export function addMove(tree, nodeId, move) {
  const at = node(tree, nodeId);
  if (!at || !move || typeof move.from !== 'string' || typeof move.to !== 'string') return null;
  const uci = move.from + move.to + (move.promo ?? '');
  const same = at.children.find((c) => node(tree, c)?.uci === uci);
  if (same !== undefined) return same;
  const played = position(at.fen).play(move);
  if (!played) return null;
  const id = tree.next;
  tree.next += 1;
  tree.nodes[id] = { id, parent: at.id, fen: played.fen, san: played.san, uci, children: [], g: false };
  at.children.push(id);
  return id;
}

/** The ids from the root's child down to the node (the root left out). */
export function pathTo(tree, id) {
  const out = [];
  for (let n = node(tree, id); n && n.parent !== null; n = node(tree, n.parent)) out.unshift(n.id);
  return out;
}

/** Removes a node with its subtree; answers the parent's id (0 for the root or an unknown id, nothing removed). */
export function deleteNode(tree, id) {
  const n = node(tree, id);
  if (!n || n.parent === null) return 0;
  const parent = node(tree, n.parent);
  parent.children = parent.children.filter((c) => c !== n.id);
  const stack = [n.id];
  while (stack.length) {
    const cur = stack.pop();
    stack.push(...(node(tree, cur)?.children ?? []));
    delete tree.nodes[cur];
  }
  return parent.id;
}

export function promote(tree, id) {
  const n = node(tree, id);
  const parent = n && n.parent !== null ? node(tree, n.parent) : null;
  if (!parent) return;
  parent.children = [n.id, ...parent.children.filter((c) => c !== n.id)];
}

const isFirstChild = (tree, n) => n.parent !== null && node(tree, n.parent).children[0] === n.id;

export function inSideLine(tree, id) {
  return pathTo(tree, id).some((p) => !isFirstChild(tree, node(tree, p)));
}

/** Moves the lowest side-line node on the path to the front of its parent's children. */
export function promoteLine(tree, id) {
  for (let n = node(tree, id); n && n.parent !== null; n = node(tree, n.parent)) {
    if (!isFirstChild(tree, n)) {
      promote(tree, n.id);
      return true;
    }
  }
  return false;
}

function rootInfo(tree) {
  const fields = String(node(tree, 0)?.fen ?? '').trim().split(/\s+/);
  const n = Number(fields[5]);
  return { start: Number.isInteger(n) && n > 0 ? n : 1, blackFirst: fields[1] === 'b' };
}

/** The move number of a node and whether it is white's move. */
export function moveLabel(tree, id) {
  const { start, blackFirst } = rootInfo(tree);
  const idx = pathTo(tree, id).length - 1 + (blackFirst ? 1 : 0);
  return { no: start + Math.floor(idx / 2), white: idx % 2 === 0 };
}

/**
 * Rows for display: the main line broken at every branch, variations as rows one deeper. A row is
 * {depth, variation, opens, closes, moves: [{id, san, no, white, showNo, game}]}; opens and closes mark the
 * first and the last row of one variation, where its parentheses go.
 */
export function lines(tree) {
  const rows = [];
  function walk(startId, depth, variation) {
    const mine = [];
    const open = () => {
      const row = { depth, variation, opens: false, closes: false, moves: [] };
      rows.push(row);
      mine.push(row);
      return row;
    };
    let row = open();
    for (let n = node(tree, startId); n; n = node(tree, n.children[0])) {
      const label = moveLabel(tree, n.id);
      row.moves.push({ id: n.id, san: n.san, no: label.no, white: label.white, showNo: label.white || row.moves.length === 0, game: n.g === true });
      const parent = node(tree, n.parent);
      if (parent.children[0] === n.id && parent.children.length > 1) {
        for (const alt of parent.children.slice(1)) walk(alt, depth + 1, true);
        row = open();
      }
    }
    const filled = mine.filter((r) => r.moves.length > 0);
    if (variation && filled.length) {
      filled[0].opens = true;
      filled.at(-1).closes = true;
    }
  }
  const root = node(tree, 0);
  if (root?.children.length) walk(root.children[0], 0, false);
  return rows.filter((r) => r.moves.length > 0);
}

/** Merges the game's moves as the main line; answers the ids per half-move (ids[0] is the root). */
export function mergeGame(tree, moves) {
  const ids = [0];
  let cur = 0;
  for (const entry of Array.isArray(moves) ? moves : []) {
    const move = fromQmv(typeof entry === 'string' ? entry : entry?.move);
    if (!move || move.castle960) break;
    const id = addMove(tree, cur, move);
    if (id === null) break;
    node(tree, id).g = true;
    promote(tree, id);
    ids.push(id);
    cur = id;
  }
  return ids;
}

export function gameTree(startFen, moves) {
  const tree = createTree(startFen);
  const ids = mergeGame(tree, moves);
  return { tree, ids };
}

export function clearGameMarks(tree) {
  for (const n of Object.values(tree.nodes)) n.g = false;
}

/** The last game move of the main line (the root when there is none). */
export function lastGameNode(tree) {
  let n = node(tree, 0);
  while (n.children.length && node(tree, n.children[0])?.g === true) n = node(tree, n.children[0]);
  return n.id;
}

export function hasOwnMoves(tree) {
  return Object.values(tree.nodes).some((n) => n.parent !== null && n.g !== true);
}

// ---------------------------------------------------------------------------------------------------------------
// PGN

const TAGS = [
  ['Event', '?'],
  ['Site', '?'],
  ['Date', '????.??.??'],
  ['Round', '-'],
  ['White', '?'],
  ['Black', '?'],
];

function tagValue(v) {
  return String(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/[\r\n]+/g, ' ');
}

function moveTokens(tree, startId) {
  const tokens = [];
  let numbered = true; // the first move of a line always carries its number
  for (let n = node(tree, startId); n; n = node(tree, n.children[0])) {
    const { no, white } = moveLabel(tree, n.id);
    if (white) tokens.push(`${no}. ${n.san}`);
    else tokens.push(numbered ? `${no}... ${n.san}` : n.san);
    numbered = false;
    const parent = node(tree, n.parent);
    if (parent.children[0] === n.id && parent.children.length > 1) {
      for (const alt of parent.children.slice(1)) tokens.push('(', ...moveTokens(tree, alt), ')');
      numbered = true;
    }
  }
  return tokens;
}

function wrap(text) {
  const out = [];
  let line = '';
  for (const piece of text.split(' ').filter(Boolean)) {
    if (line === '') line = piece;
    else if (line.length + 1 + piece.length <= LINE) line += ' ' + piece;
    else {
      out.push(line);
      line = piece;
    }
  }
  if (line !== '') out.push(line);
  return out;
}

/** The tree as PGN with English SAN: tags, an empty line, the move text in lines of at most 80 characters. */
export function toPgn(tree, headers = {}) {
  const h = headers ?? {};
  const result = RESULTS.has(h.Result) ? h.Result : '*';
  const tags = TAGS.map(([name, fallback]) => [name, h[name] === undefined || h[name] === null || h[name] === '' ? fallback : h[name]]);
  tags.push(['Result', result]);
  const rootFen = node(tree, 0).fen;
  if (rootFen !== START_FEN) tags.push(['SetUp', '1'], ['FEN', rootFen]);
  const root = node(tree, 0);
  const tokens = root.children.length ? moveTokens(tree, root.children[0]) : [];
  tokens.push(result);
  const text = tokens.join(' ').replace(/\( /g, '(').replace(/ \)/g, ')');
  const tagLines = tags.map(([name, value]) => `[${name} "${tagValue(value)}"]`);
  return [...tagLines, '', ...wrap(text)].map((l) => l + '\n').join('');
}

/** The position after the first n moves of the game, or null when one of them does not fit. */
export function fenAtPly(startFen, moves, n) {
  const list = Array.isArray(moves) ? moves : [];
  const count = Math.max(0, Math.min(list.length, Number.isInteger(n) ? n : list.length));
  let fen = String(startFen ?? '');
  for (let i = 0; i < count; i += 1) {
    const move = fromQmv(typeof list[i] === 'string' ? list[i] : list[i]?.move);
    const played = move && !move.castle960 ? position(fen).play(move) : null;
    if (!played) return null;
    fen = played.fen;
  }
  return fen;
}

/** The free board's start: the query's FEN when it has the form of a full FEN and chess.js takes it. */
const FULL_FEN = /^[1-8pnbrqkPNBRQK/]+ [wb] (?:-|[KQkq]{1,4}) (?:-|[a-h][36]) \d+ \d+$/;
export function freeStartFen(query) {
  const fen = typeof query === 'string' ? query.trim() : '';
  if (!FULL_FEN.test(fen)) return START_FEN;
  try {
    new Chess(fen);
    return fen;
  } catch {
    return START_FEN;
  }
}

/** Where the free board's back link leads: the query's path when it is one of this app, else "/". */
export function backTarget(zurueck) {
  const v = typeof zurueck === 'string' ? zurueck : '';
  return /^\/[a-z]/.test(v) && !v.startsWith('//') ? v : '/';
}
