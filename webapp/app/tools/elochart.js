// Rules of the rating charts that need no DOM. The player page's chart and the rating distribution share
// the tick step.

const NICE = [1, 2, 2.5, 5, 10];

/** A round step for about `ticks` ticks over `range`: 1, 2, 2.5 or 5 times a power of ten. */
export function niceStep(range, ticks = 4) {
  const raw = Math.max(Number(range) || 0, 1) / ticks;
  const p = 10 ** Math.floor(Math.log10(raw));
  // A hair of tolerance, as 2.5 × 0.1 and the like are not exact in binary.
  for (const m of NICE) if (m * p >= raw * (1 - 1e-12)) return m * p;
  return 10 * p;
}

const DAY = 86_400_000;
const DATE = /^(\d{4})-(\d{2})-(\d{2})/;
const r1 = (v) => Math.round(v * 10) / 10;

/** History points as the chart reads them: day (UTC midnight), rating, date text and links; unreadable ones dropped, oldest first. */
export function cleanPoints(points) {
  if (!Array.isArray(points)) return [];
  const out = [];
  for (const p of points) {
    const m = DATE.exec(typeof p?.date === 'string' ? p.date : '');
    const t = m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : NaN;
    const elo = typeof p?.elo === 'number' ? p.elo : Number(p?.elo ?? NaN);
    if (!Number.isFinite(t) || !Number.isFinite(elo) || p?.elo === null || p?.elo === '') continue;
    out.push({ t, elo, date: p.date.slice(0, 10), gameId: p.gameId ?? null, logId: p.logId ?? null });
  }
  return out.sort((a, b) => a.t - b.t);
}

/**
 * The points of the last `days` days. The last point before that window starts the line at its left edge,
 * as a new point: the fetched points are never changed, so that another range drawn later sees them as they were.
 */
export function rangeFilter(points, days) {
  if (days === 'all' || !days || !Array.isArray(points) || points.length === 0) return points;
  const from = points[points.length - 1].t - Number(days) * DAY;
  const inside = points.filter((p) => p.t >= from);
  const before = points.filter((p) => p.t < from);
  return before.length ? [{ ...before[before.length - 1], t: from }, ...inside] : inside;
}

function yearTicks(first, last, x) {
  const y0 = new Date(first).getUTCFullYear();
  const y1 = new Date(last).getUTCFullYear();
  const every = Math.max(1, Math.ceil((y1 - y0) / 5));
  const ticks = [];
  for (let y = y0 + 1; y <= y1; y += every) ticks.push({ x: x(Date.UTC(y, 0, 1)), label: String(y) });
  return ticks;
}

function monthTicks(first, last, spanDays, x) {
  const every = Math.max(1, Math.ceil(Math.round(spanDays / 30) / 5));
  const d = new Date(first);
  const ticks = [];
  for (let m = d.getUTCMonth() + 1, y = d.getUTCFullYear(); ; m += every) {
    const t = Date.UTC(y, m, 1);
    if (t > last) break;
    const at = new Date(t);
    ticks.push({ x: x(t), label: `${String(at.getUTCMonth() + 1).padStart(2, '0')}/${String(at.getUTCFullYear() % 100).padStart(2, '0')}` });
  }
  return ticks;
}

/** The chart's geometry for cleaned points: line, dots (up to 60 points), axis ticks and bounds; null without points. */
export function chartGeometry(points, { width = 320, height = 160, pad = {} } = {}) {
  if (!Array.isArray(points) || points.length === 0) return null;
  const p = { l: 40, r: 8, t: 8, b: 20, ...pad };
  const elos = points.map((q) => q.elo);
  const min = Math.min(...elos);
  const max = Math.max(...elos);
  const step = niceStep(max === min ? 50 : max - min);
  let lower = Math.floor(min / step) * step;
  let upper = Math.ceil(max / step) * step;
  if (max === min) {
    lower -= step;
    upper += step;
  }
  const first = points[0];
  const last = points[points.length - 1];
  const w = width - p.l - p.r;
  const h = height - p.t - p.b;
  const x = (t) => r1(last.t === first.t ? p.l + w : p.l + ((t - first.t) / (last.t - first.t)) * w);
  const y = (elo) => r1(p.t + h - ((elo - lower) / (upper - lower)) * h);
  const path = points.map((q, i) => `${i ? 'L' : 'M'}${x(q.t)} ${y(q.elo)}`).join(' ');
  const yTicks = [];
  for (let i = 0, v = lower; v <= upper + step / 1e6; i++, v = lower + i * step) yTicks.push({ y: y(v), label: String(Math.round(v)) });
  const spanDays = (last.t - first.t) / DAY;
  const xTicks = spanDays > 400 ? yearTicks(first.t, last.t, x) : spanDays > 40 ? monthTicks(first.t, last.t, spanDays, x) : [];
  return {
    path,
    dots: points.length <= 60 ? points.map((q) => ({ cx: x(q.t), cy: y(q.elo), point: q })) : [],
    yTicks,
    xTicks,
    min,
    max,
    first,
    last,
    width,
    height,
    pad: p,
  };
}
