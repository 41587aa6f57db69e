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
