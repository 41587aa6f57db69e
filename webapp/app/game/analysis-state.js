// The analysis board's states and transitions as a pure machine: setting up the tree from the game or the free
// position, moving through it, adding, promoting and deleting moves, starting afresh and taking over a tree
// another window stored. The view feeds it what the member did and what storage held, draws the state and
// carries out the effects (draw, save, confirm); no DOM or storage here. No state is changed in place: the tree
// rules change a tree they are given, so every change works on a copy.
import { START_FEN, pickReplayStart } from '../chess.js';
import * as S from './analysis-storage.js';
import * as A from './analysis-tree.js';

export function initialState({ id = null, isGame = false } = {}) {
  return { isGame, id, game: null, tree: null, key: null, current: 0, rootFen: START_FEN, replay: false };
}

const out = (state, ...effects) => ({ state, effects });
const draw = (focus = null) => ({ type: 'draw', focus });
const SAVE = Object.freeze({ type: 'save' });

export const nodeOf = (s) => s.tree.nodes[s.current] ?? s.tree.nodes[0];

// The game's moves as the main line of a tree; answers the ids per half-move.
function mergeGameMoves(s, tree) {
  A.clearGameMarks(tree);
  return s.replay ? A.mergeGame(tree, s.game.moves) : [0];
}

function setUpGame(s, { game, read, uid, ply }) {
  const start = pickReplayStart([game.startFen, START_FEN], game.moves ?? [], game.currentFen);
  const rootFen = start ?? String(game.currentFen ?? START_FEN);
  const next = { ...s, game, replay: start !== null, rootFen, key: S.treeKey(uid, s.id) };
  const tree = S.deserialize(read(next.key), rootFen) ?? A.createTree(rootFen);
  const ids = mergeGameMoves(next, tree);
  const at = typeof ply === 'string' && /^\d+$/.test(ply) ? Number(ply) : null;
  const current = ids[at === null ? ids.length - 1 : Math.min(at, ids.length - 1)];
  return out({ ...next, tree, current }, { type: 'forget', key: `analyse.${s.id}` }, { type: 'title' }, draw());
}

function setUpFree(s, { fen, read }) {
  const rootFen = A.freeStartFen(fen);
  const key = S.freeKey();
  const tree = S.deserialize(read(key), rootFen) ?? A.createTree(rootFen);
  return out({ ...s, rootFen, key, tree, current: 0 }, { type: 'title' }, draw());
}

function goTo(s, act) {
  const cur = nodeOf(s);
  let current = s.current;
  if (act === 'first') current = 0;
  else if (act === 'back' && cur.parent !== null) current = cur.parent;
  else if (act === 'next' && cur.children.length) current = cur.children[0];
  else if (act === 'last') {
    let n = cur;
    while (n.children.length) n = s.tree.nodes[n.children[0]];
    current = n.id;
  }
  return out({ ...s, current }, draw(), { type: 'focusNav', act });
}

function play(s, { move, focus = 'board' }) {
  const tree = structuredClone(s.tree);
  const added = A.addMove(tree, s.current, move);
  if (added === null) return out(s, draw(), { type: 'refused' });
  return out({ ...s, tree, current: added }, SAVE, draw(focus));
}

// Starting afresh: the game's moves again, or the empty free board.
function fresh(s) {
  const { tree, ids } = s.replay ? A.gameTree(s.rootFen, s.game.moves) : { tree: A.createTree(s.rootFen), ids: [0] };
  return out({ ...s, tree, current: ids.at(-1) }, SAVE, draw());
}

// Another window stored the same tree: taken over when its root matches.
function takeOver(s, { text }) {
  if (!s.tree) return out(s);
  const tree = S.deserialize(text, s.rootFen);
  if (!tree) return out(s);
  const ids = s.isGame ? mergeGameMoves(s, tree) : [0];
  return out({ ...s, tree, current: tree.nodes[s.current] ? s.current : ids.at(-1) }, draw());
}

export function step(s, ev) {
  switch (ev.type) {
    case 'loaded':
      if (ev.game.chessType === 'c960') return out({ ...s, game: ev.game }, { type: 'no960' });
      return setUpGame(s, ev);
    case 'free':
      return setUpFree(s, ev);
    case 'select':
      return out({ ...s, current: ev.node }, draw(`[data-node="${ev.node}"]`));
    case 'nav':
      return goTo(s, ev.act);
    case 'play':
      return play(s, ev);
    case 'promote': {
      const tree = structuredClone(s.tree);
      A.promoteLine(tree, s.current);
      return out({ ...s, tree }, SAVE, draw());
    }
    case 'delete': {
      if (nodeOf(s).g) return out(s);
      const tree = structuredClone(s.tree);
      const current = A.deleteNode(tree, s.current);
      return out({ ...s, tree, current }, SAVE, draw());
    }
    case 'reset':
      return A.hasOwnMoves(s.tree) ? out(s, { type: 'confirm', what: 'reset' }) : fresh(s);
    case 'clear':
      return out(s, { type: 'confirm', what: 'clear' });
    case 'confirmed':
      return fresh(s);
    case 'stored':
      return takeOver(s, ev);
    default:
      return out(s);
  }
}
