// The chess lessons' rules (no DOM): the service's lessons made safe to draw, tasks and their solutions, the
// progress kept on this device, and the text a screen reader hears for a diagram.

import { isSquare, parseFen, position } from '../chess.js';

export const EMPTY_FEN = '8/8/8/8/8/8/8/8 w - - 0 1';
export const SOLVED_KEY = 'lessons.solved';

const ID = /^[a-z0-9-]+$/;
const FULL_FEN = /^[1-8pnbrqkPNBRQK/]+ [wb] (?:-|[KQkq]{1,4}) (?:-|[a-h][36]) \d+ \d+$/;
const UCI = /^[a-h][1-8][a-h][1-8][qrbn]?$/;
const KINDS = ['k', 'q', 'r', 'b', 'n', 'p'];

const text = (v) => (typeof v === 'string' ? v : '');
const hasText = (v) => text(v).trim() !== '';
const fullFen = (v) => FULL_FEN.test(text(v).trim());

function textSection(s) {
  if (!hasText(s.text)) return null;
  const squares = Array.isArray(s.squares) ? s.squares.filter(isSquare) : [];
  if (fullFen(s.fen)) return { type: 'text', text: s.text, fen: s.fen.trim(), squares };
  if (squares.length) return { type: 'text', text: s.text, fen: EMPTY_FEN, squares };
  return { type: 'text', text: s.text, fen: null, squares: [] };
}

function taskSection(s) {
  if (!hasText(s.text) || !fullFen(s.fen)) return null;
  const solutions = (Array.isArray(s.solutions) ? s.solutions : []).map((x) => String(x ?? '').trim()).filter((x) => UCI.test(x));
  return solutions.length ? { type: 'task', text: s.text, fen: s.fen.trim(), solutions } : null;
}

/** The lessons of the service's answer that can be drawn; everything else is dropped. */
export function normalizeLessons(answer) {
  const list = Array.isArray(answer?.lessons) ? answer.lessons : [];
  const out = [];
  for (const l of list) {
    if (!l || typeof l !== 'object' || typeof l.id !== 'string' || !ID.test(l.id)) continue;
    const sections = (Array.isArray(l.sections) ? l.sections : [])
      .map((s) => (s?.type === 'text' ? textSection(s) : s?.type === 'task' ? taskSection(s) : null))
      .filter(Boolean);
    if (!sections.length) continue;
    out.push({ id: l.id, title: hasText(l.title) ? l.title : l.id, sections });
  }
  return out;
}

export const moveUci = (move) => `${move?.from ?? ''}${move?.to ?? ''}${move?.promo ?? ''}`;
export const isSolution = (task, move) => (task?.solutions ?? []).includes(moveUci(move));

export function uciMove(uci) {
  const s = text(uci);
  return { from: s.slice(0, 2), to: s.slice(2, 4), promo: s[4] ?? null, castle960: false };
}

/** The move played in the task's position: {fen, san}, or null when it does not fit. */
export function playTask(task, move) {
  return position(task?.fen).play(move);
}

export const sideToMove = (fen) => (text(fen).trim().split(/\s+/)[1] === 'b' ? 'b' : 'w');

export function neighbours(lessons, id) {
  const index = lessons.findIndex((l) => l.id === id);
  if (index < 0) return { index, prev: null, next: null };
  return { index, prev: lessons[index - 1] ?? null, next: lessons[index + 1] ?? null };
}

export const taskKey = (lessonId, sectionIndex) => `${lessonId}:${sectionIndex}`;

/** The solved list of the stored preference; a value that is no list counts as empty. */
export const solvedList = (value) => (Array.isArray(value) ? value.filter((k) => typeof k === 'string') : []);

/** The solved list with the key once. */
export const withSolved = (solved, key) => (solved.includes(key) ? solved : [...solved, key]);

export function progress(lesson, solved) {
  const keys = lesson.sections.map((s, i) => (s.type === 'task' ? taskKey(lesson.id, i) : null)).filter(Boolean);
  return { tasks: keys.length, solved: keys.filter((k) => solved.includes(k)).length };
}

/** The screen reader's text of a diagram: white's pieces, black's, the marked squares; t gives the texts. */
export function describeDiagram(fen, squares, t) {
  const { pieces } = parseFen(fen);
  const side = (colour) =>
    Object.entries(pieces)
      .filter(([, code]) => code[0] === colour && KINDS.includes(code[1]))
      .sort(([a, x], [b, y]) => KINDS.indexOf(x[1]) - KINDS.indexOf(y[1]) || a.localeCompare(b))
      .map(([sq, code]) => `${t(`piece.${code[1]}`)} ${sq}`)
      .join(', ');
  const white = side('w');
  const black = side('b');
  const parts = [];
  if (white) parts.push(t('learn.white', { list: white }));
  if (black) parts.push(t('learn.black', { list: black }));
  if (!white && !black) parts.push(t('learn.emptyBoard'));
  const marked = (Array.isArray(squares) ? squares : []).filter(isSquare);
  if (marked.length) parts.push(t('learn.marked', { list: marked.join(', ') }));
  return parts.join(' ');
}
