// The rating distribution's rules: the API's buckets cleaned, their labels, the bar chart's geometry and
// the address query of the view.

import { niceStep } from './elochart.js';

/** Range widths to choose from; 100 by default. */
export const STEPS = Object.freeze([25, 50, 100, 150, 200]);
/** Which players the summary figures count; "established" by default. */
export const FILTERS = Object.freeze(['established', 'withProvisional', 'all']);

const DEFAULT_STEP = 100;
const DEFAULT_FILTER = 'established';
const PAD = Object.freeze({ l: 36, r: 6, t: 8, b: 22 });

const r1 = (v) => Math.round(v * 10) / 10;

/** Buckets with a usable lower bound and counts, sorted by their lower bound. */
export function cleanBuckets(buckets) {
  const out = [];
  for (const b of Array.isArray(buckets) ? buckets : []) {
    if (!b || typeof b !== 'object' || b.from === null || b.from === undefined || b.from === '') continue;
    const from = Number(b.from);
    const established = Number(b.established ?? 0);
    const provisional = Number(b.provisional ?? 0);
    // Counts that are not numbers would turn the chart into NaN coordinates; they go with the negative ones.
    if (!Number.isFinite(from) || !(established >= 0) || !(provisional >= 0)) continue;
    if (!Number.isFinite(established) || !Number.isFinite(provisional)) continue;
    out.push({ from, established, provisional });
  }
  return out.sort((a, b) => a.from - b.from);
}

/** The label of a bucket as the service words it: 2000–2098 for width 100 (the bucket itself is unchanged). */
export function bucketLabel(from, step) {
  return `${from}–${from + step - 2}`;
}

/**
 * Geometry of the stacked bar chart (established below, provisional on top), or null without buckets.
 * Every coordinate is rounded to one decimal.
 */
export function barGeometry(buckets, step, { width = 320, height = 180, pad = PAD } = {}) {
  if (!Array.isArray(buckets) || buckets.length === 0) return null;
  const { l, r, t, b } = { ...PAD, ...pad };
  const maxV = Math.max(1, ...buckets.map((k) => k.established + k.provisional));
  const tick = niceStep(maxV, 4);
  const top = Math.ceil(maxV / tick) * tick;
  const w = width - l - r;
  const h = height - t - b;
  const slot = w / buckets.length;
  const gap = slot > 6 ? 2 : slot > 3 ? 1 : 0;
  const barWidth = Math.min(24, Math.max(1, slot - gap));
  const y = (v) => t + h - (v / top) * h;
  const base = t + h;

  const bars = buckets.map((k, i) => {
    const total = k.established + k.provisional;
    const yEst = y(k.established);
    const yTotal = y(total);
    const provFull = yEst - yTotal;
    const joint = k.established > 0 && k.provisional > 0 ? Math.min(2, provFull / 2) : 0;
    return {
      bucket: k,
      x: r1(l + i * slot + (slot - barWidth) / 2),
      width: r1(barWidth),
      est: { y: r1(yEst), height: r1(base - yEst) },
      prov: { y: r1(yTotal), height: r1(Math.max(0, provFull - joint)) },
      hit: { x: r1(l + i * slot), width: r1(slot) },
    };
  });

  const yTicks = [];
  for (let i = 0; i * tick <= top * (1 + 1e-12); i++) yTicks.push({ value: i * tick, y: r1(y(i * tick)) });

  const first = buckets[0].from;
  const span = buckets.at(-1).from + step - first;
  const nice = niceStep(span, 5);
  const every = nice < step ? step : Math.ceil(nice / step) * step;
  const xLabels = [];
  buckets.forEach((k, i) => {
    if (k.from % every === 0) xLabels.push({ x: r1(l + i * slot), label: String(k.from) });
  });

  return { width, height, pad: { l, r, t, b }, tick, top, slot: r1(slot), baseline: r1(base), bars, yTicks, xLabels };
}

/** The view's settings from the address: art "960" for Chess960, schritt from STEPS, filter from FILTERS. */
export function distParams(query = {}) {
  const step = Number(query.schritt);
  return {
    chessType: query.art === '960' ? 'c960' : 'std',
    step: STEPS.includes(step) && /^\d+$/.test(String(query.schritt)) ? step : DEFAULT_STEP,
    filter: FILTERS.includes(query.filter) ? query.filter : DEFAULT_FILTER,
  };
}

/** The address query for settings: only the values that differ from the defaults ("" for none). */
export function distQuery({ chessType, step, filter }) {
  const q = new URLSearchParams();
  if (chessType === 'c960') q.set('art', '960');
  if (step !== DEFAULT_STEP && STEPS.includes(step)) q.set('schritt', String(step));
  if (filter !== DEFAULT_FILTER && FILTERS.includes(filter)) q.set('filter', filter);
  return q.toString();
}
