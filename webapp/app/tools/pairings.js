// Round-robin pairing tables, computed on the device by the same rules as the service's tournaments:
// who plays whom with which colour on which board in which round, grouped into dated stages.

import { wallClockAt, wallClockToMs } from '../servicezone.js';

export const MAX_PLAYERS = 100;
export const RETURN_MODES = Object.freeze(['kein', 'sofort', 'normal', 'umgekehrt']);

const UNITS = ['s', 'h', 'd', 'w', 'm', 'y'];
const DOUBLED = new Set(['normal', 'umgekehrt']);

export function boardsFor(n) {
  return Math.floor((n + 1) / 2);
}

/** n - 1 for even n, n for odd n (a bye each round); also the largest number of stages. */
export function roundsFor(n) {
  return n - ((n + 1) % 2);
}

function whole(text, maxDigits) {
  const s = String(text ?? '').trim();
  return new RegExp(`^\\d{1,${maxDigits}}$`).test(s) ? Number(s) : null;
}

const START = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?$/;

function parseStart(text) {
  const m = START.exec(String(text ?? '').trim());
  if (!m) return null;
  const [y, mo, d, h = 0, mi = 0] = m.slice(1).map((x) => Number(x ?? 0));
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return null;
  return { y, mo, d, h, mi };
}

/** Checks the form's texts: {players, stages, start, intervalN, intervalUnit, returnMode, highlight}. */
export function checkInput(fields = {}) {
  const errors = {};
  const players = whole(fields.players, 3);
  if (players === null || players < 2 || players > MAX_PLAYERS) errors.players = 'range';
  const stagesText = String(fields.stages ?? '').trim();
  const stages = stagesText === '' ? 0 : whole(stagesText, 2);
  if (stages === null) errors.stages = 'range';
  const start = parseStart(fields.start);
  if (!start) errors.start = 'invalid';
  const intervalN = whole(fields.intervalN, 3);
  if (intervalN === null) errors.intervalN = 'range';
  const intervalUnit = String(fields.intervalUnit ?? '');
  if (!UNITS.includes(intervalUnit)) errors.intervalUnit = 'invalid';
  const returnMode = String(fields.returnMode ?? '');
  if (!RETURN_MODES.includes(returnMode)) errors.returnMode = 'invalid';
  const highlightText = String(fields.highlight ?? '').trim();
  let highlight = null;
  if (highlightText !== '') {
    highlight = whole(highlightText, 3);
    if (highlight === null || highlight < 1 || highlight > MAX_PLAYERS) errors.highlight = 'range';
  }
  if (Object.keys(errors).length) return { ok: false, errors };
  return { ok: true, value: { players, stages, returnMode, highlight, intervalN, intervalUnit, start } };
}

const swapped = (row) => ({ w: [...row.b], b: [...row.w] });

/** Pairings per round, {w, b} by board; with an odd n, player n + 1 is the bye. */
export function buildPairs(n, returnMode = 'kein') {
  const boards = boardsFor(n);
  const rounds = roundsFor(n);
  const wb = Array.from({ length: boards }, (_, i) => i + 1);
  const bb = Array.from({ length: boards }, (_, i) => 2 * boards - i);
  const rows = new Array(rounds);
  for (let r = 0; r < rounds; r++) {
    const first = wb[0];
    const k = first <= boards ? 2 * (first - 1) : 2 * (first - boards) - 1;
    const row = { w: [], b: [] };
    for (let i = 0; i < boards; i++) {
      // Board 1 alternates colours so that the fixed player does not always have the same one.
      const swap = i === 0 && k % 2 === 1;
      row.w.push(swap ? bb[0] : wb[i]);
      row.b.push(swap ? wb[0] : bb[i]);
    }
    rows[k] = row;
    const kept = bb.shift();
    wb.unshift(bb.shift());
    bb.push(wb.pop());
    bb.unshift(kept);
  }
  if (returnMode === 'normal') return [...rows, ...rows.map(swapped)];
  if (returnMode === 'umgekehrt') return [...rows, ...rows.slice().reverse().map(swapped)];
  return rows;
}

/**
 * Adds n units to wall-clock date parts of the service's zone. Days, weeks, months and years are calendar
 * steps on the parts alone (a day missing in the target month overflows into the next month; the hour
 * stays across a clock change); hours and seconds are elapsed time, so an hour step over the spring change
 * lands on the hour after the skipped one. The device's own time zone never shifts the result.
 */
export function addInterval(dateParts, n, unit) {
  const p = dateParts;
  const d = new Date(Date.UTC(2000, 0, 1));
  d.setUTCFullYear(p.y, p.mo - 1, p.d);
  d.setUTCHours(p.h ?? 0, p.mi ?? 0, p.s ?? 0, 0);
  const k = Number(n) || 0;
  if (unit === 'd') d.setUTCDate(d.getUTCDate() + k);
  else if (unit === 'w') d.setUTCDate(d.getUTCDate() + 7 * k);
  else if (unit === 'm') d.setUTCMonth(d.getUTCMonth() + k);
  else if (unit === 'y') d.setUTCFullYear(d.getUTCFullYear() + k);
  else {
    const ms = wallClockToMs(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds());
    return wallClockAt(ms + k * (unit === 'h' ? 3_600_000 : 1000));
  }
  return {
    y: d.getUTCFullYear(),
    mo: d.getUTCMonth() + 1,
    d: d.getUTCDate(),
    h: d.getUTCHours(),
    mi: d.getUTCMinutes(),
    s: d.getUTCSeconds(),
  };
}

/** The stages of the plan; an empty list when there are more stages than rounds. */
export function buildStagePlan(n, { stages = 0, returnMode = 'kein', start, intervalN = 1, intervalUnit = 'm' } = {}) {
  const count = Math.max(1, Number(stages) || 0);
  const rounds = roundsFor(n);
  if (count > rounds) return [];
  const size = Math.floor(rounds / count);
  const rest = rounds % count;
  const first = [];
  let next = 0;
  for (let i = 0; i < count; i++) {
    const len = i < rest ? size + 1 : size;
    first.push(Array.from({ length: len }, (_, j) => next + j));
    next += len;
  }
  const plan = first.map((r) => ({ returnRound: false, rounds: r }));
  if (returnMode === 'umgekehrt') {
    for (const r of first.slice().reverse()) {
      plan.push({ returnRound: true, rounds: Array.from({ length: r.length }, (_, j) => next + j) });
      next += r.length;
    }
  } else if (returnMode === 'normal') {
    for (const r of first) plan.push({ returnRound: true, rounds: r.map((x) => x + rounds) });
  }
  let date = start ? { s: 0, ...start } : null;
  for (const stage of plan) {
    stage.date = date ? { y: date.y, mo: date.mo, d: date.d, h: date.h ?? 0, mi: date.mi ?? 0, s: date.s ?? 0 } : null;
    if (date) date = addInterval(date, intervalN, intervalUnit);
  }
  return plan;
}

/** The whole table as the view draws it. */
export function pairTable({
  players,
  stages = 0,
  returnMode = 'kein',
  start,
  intervalN = 1,
  intervalUnit = 'm',
  highlight = null,
}) {
  const n = players;
  const rounds = roundsFor(n);
  const pairs = buildPairs(n, returnMode);
  const roundCount = DOUBLED.has(returnMode) ? 2 * rounds : rounds;
  const plan = buildStagePlan(n, { stages, returnMode, start, intervalN, intervalUnit });
  const bye = n % 2 === 1 ? n + 1 : null;
  const stageOf = new Map();
  plan.forEach((stage, i) => stage.rounds.forEach((r) => stageOf.set(r, i)));
  const rows = [];
  for (let r = 0; r < roundCount; r++) {
    const row = pairs[r];
    const cells = row.w.map((white, i) => {
      const black = row.b[i];
      const hl = highlight !== null && (highlight === white || highlight === black);
      if (bye !== null && (white === bye || black === bye)) return { board: i + 1, bye: white === bye ? black : white, highlight: hl };
      return { board: i + 1, white, black, highlight: hl };
    });
    const s = stageOf.has(r) ? stageOf.get(r) : null;
    const starts = s !== null && plan[s].rounds[0] === r;
    rows.push({
      round: r + 1,
      returnRound: DOUBLED.has(returnMode) && r + 1 > Math.floor(roundCount / 2),
      stage: s === null ? null : s + 1,
      stageStart: starts,
      stageRows: starts ? plan[s].rounds.length : 0,
      cells,
    });
  }
  return {
    players: n,
    boards: boardsFor(n),
    roundCount,
    stageCount: plan.length,
    showStageColumn: plan.length > 0 && Number(stages) !== rounds,
    immediateReturn: returnMode === 'sofort',
    stages: plan,
    rows,
  };
}
