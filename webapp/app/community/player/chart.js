// The rating chart of a player's page: the history is fetched once per chess type; the type and range chips
// redraw from it. The SVG is drawn from chartGeometry.

import { API_FEATURES } from '../../config.js';
import { chartGeometry, cleanPoints, rangeFilter } from '../../tools/elochart.js';
import { formatDate, t } from '../../i18n.js';
import { html, render } from '../../ui/dom.js';
import { loading } from '../../ui/parts.js';

const TTL = 600000;

const chartWidth = (box) => Math.min(600, Math.max(260, box.clientWidth || 320));
const RANGES = [
  ['365', 'player.range.year'],
  ['1095', 'player.range.3years'],
  ['all', 'player.range.all'],
];

function chartSvg(g) {
  const { l, r } = g.pad;
  const summary = t('player.eloSummary', {
    from: formatDate(g.first.date),
    a: g.first.elo,
    to: formatDate(g.last.date),
    b: g.last.elo,
    min: g.min,
    max: g.max,
  });
  return html`<figure class="elo-chart"><svg viewBox="0 0 ${g.width} ${g.height}" width="100%" role="img" aria-label="${summary}" font-size="10">${g.yTicks.map(
    (k) => html`<line x1="${l}" x2="${g.width - r}" y1="${k.y}" y2="${k.y}" stroke="currentColor" stroke-opacity="0.15"></line><text x="${l - 4}" y="${k.y + 4}" text-anchor="end" fill="currentColor">${k.label}</text>`,
  )}${g.xTicks.map((k) => html`<text x="${k.x}" y="${g.height - 4}" text-anchor="middle" fill="currentColor">${k.label}</text>`)}<path d="${g.path}" fill="none" stroke="currentColor" stroke-width="1.5" class="elo-line"></path>${g.dots.map(
    (d) => html`<circle cx="${d.cx}" cy="${d.cy}" r="2.5" fill="currentColor"><title>${`${formatDate(d.point.date)}: ${d.point.elo}`}</title></circle>`,
  )}</svg><figcaption class="muted">${summary}</figcaption></figure>`;
}

export function createChart(ctx, p, types, self) {
  const histories = new Map();
  const state = { type: types[0] ?? 'std', range: '1095' };
  const box = () => ctx.el.querySelector('[data-chart]');
  const enc = encodeURIComponent(p.nick ?? '');

  function controls() {
    const chip = (attr, key, label, on) => html`<button type="button" class="chip" ${attr}="${key}" aria-pressed="${String(on)}">${label}</button>`;
    return html`<div class="chips">${types.length > 1 ? types.map((k) => chip('data-chart-type', k, t(k === 'c960' ? 'play.c960' : 'play.classic'), k === state.type)) : ''}${RANGES.map(([k, label]) =>
      chip('data-chart-range', k, t(label), k === state.range),
    )}</div>`;
  }

  function recalc(points) {
    if (!self || !API_FEATURES.eloCalc) return '';
    const steps = points.filter((q) => q.logId !== null && q.logId !== undefined).slice(-5).reverse();
    if (!steps.length) return '';
    return html`<details class="recalc"><summary>${t('player.recalc')}</summary><ul>${steps.map(
      (q) => html`<li><a href="${`/hilfsmittel/elo-rechner?log=${encodeURIComponent(q.logId)}`}" data-link>${formatDate(q.date)} · ${q.elo}</a></li>`,
    )}</ul></details>`;
  }

  // The width the chart was last drawn for: a box of another width draws it anew, so that its type keeps its size.
  let drawnWidth = null;

  function redraw() {
    const el = box();
    if (!el) return;
    const history = histories.get(state.type);
    if (!history || history.pending) {
      render(el, html`${controls()}${loading()}`);
      return;
    }
    if (history.error) {
      // The members-only notice stands alone: no filter would change it.
      render(el, html`${history.membersOnly ? '' : controls()}<p class="muted" data-chart-error>${history.error}</p>`);
      return;
    }
    const width = chartWidth(el);
    drawnWidth = width;
    const g = chartGeometry(rangeFilter(history.points, state.range === 'all' ? 'all' : Number(state.range)), { width, height: 170 });
    render(el, html`${controls()}${g ? chartSvg(g) : html`<p class="muted">${t('player.eloNone')}</p>`}${recalc(history.points)}`);
  }

  async function fetchHistory(type) {
    if (histories.has(type)) return redraw();
    histories.set(type, { pending: true });
    redraw();
    try {
      const answer = await ctx.api.get(`/api/players/${enc}/elo-history`, { chessType: type }, { ttl: TTL });
      histories.set(type, { points: cleanPoints(answer?.points) });
    } catch (err) {
      const key = err?.code === 'members_only' ? 'player.eloMembers' : err?.code === 'elo_log_private' ? 'player.eloPrivate' : 'player.eloUnavailable';
      histories.set(type, { error: t(key), membersOnly: err?.code === 'members_only' });
    }
    if (ctx.isCurrent() && state.type === type) redraw();
  }

  return {
    // The chart's box changed its size (the window was resized).
    resized() {
      const el = box();
      if (el && drawnWidth !== null && chartWidth(el) !== drawnWidth) redraw();
    },
    start() {
      if (p.eloHistoryVisible === false) {
        render(box(), html`<p class="muted">${t('player.eloMembers')}</p>`);
        return;
      }
      fetchHistory(state.type);
    },
    click(target) {
      const type = target.closest?.('[data-chart-type]');
      const range = target.closest?.('[data-chart-range]');
      if (type) {
        state.type = type.dataset.chartType;
        fetchHistory(state.type);
        return true;
      }
      if (range) {
        state.range = range.dataset.chartRange;
        redraw();
        return true;
      }
      return false;
    },
  };
}
