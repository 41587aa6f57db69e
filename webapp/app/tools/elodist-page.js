// The rating distribution: how many players hold which rating range, as a stacked bar chart and a table.
// The settings live in the address, which the view rewrites in place with what differs from the defaults.

import { replaceAddress } from '../address.js';
import { FILTERS, STEPS, barGeometry, bucketLabel, cleanBuckets, distParams, distQuery } from './elodist.js';
import { formatDate, getLang, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { errorBox, loading, membersGate, segment } from '../ui/parts.js';

const PATH = '/hilfsmittel/elo-verteilung';
const CHART = { width: 340, height: 200 };
const TTL = 600000;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="elodist">${tpl}</div>`);

function number(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '–';
  try {
    return new Intl.NumberFormat(getLang()).format(v);
  } catch {
    return String(v);
  }
}

function controls(p) {
  const opt = (value, label, current) => html`<option value="${value}" ${value === current ? 'selected' : ''}>${label}</option>`;
  return html`<div class="card dist-controls">
    ${segment([{ key: 'std', label: t('play.classic') }, { key: 'c960', label: t('play.c960') }], p.chessType, 'dist')}
    <p class="field"><label for="dist-step">${t('dist.step')}</label><br><select id="dist-step" name="step">${STEPS.map((s) => opt(String(s), String(s), String(p.step)))}</select></p>
    <p class="field"><label for="dist-filter">${t('dist.filter')}</label><br><select id="dist-filter" name="filter">${FILTERS.map((f) => opt(f, t(`dist.filter.${f}`), p.filter))}</select></p>
  </div>
  <section class="card dist-output" aria-live="polite" data-output></section>`;
}

// A bar part with rounded top corners (radius r) and a square foot.
function topRounded(x, y, w, h, r) {
  if (r <= 0) return `M${x},${y + h}V${y}H${x + w}V${y + h}Z`;
  return `M${x},${y + h}V${y + r}Q${x},${y} ${x + r},${y}H${x + w - r}Q${x + w},${y} ${x + w},${y + r}V${y + h}Z`;
}

function chart(g) {
  const { l, r } = g.pad;
  const radius = (h) => Math.min(4, g.bars[0].width / 2, h);
  const bars = g.bars.map((b, i) => {
    const est = b.est.height > 0 ? topRounded(b.x, b.est.y, b.width, b.est.height, b.prov.height > 0 ? 0 : radius(b.est.height)) : '';
    const prov = b.prov.height > 0 ? topRounded(b.x, b.prov.y, b.width, b.prov.height, radius(b.prov.height)) : '';
    return html`<g class="dist-bar" data-i="${i}"><rect x="${b.hit.x}" y="${g.pad.t}" width="${b.hit.width}" height="${g.baseline - g.pad.t}" fill="transparent"></rect>${
      est ? html`<path d="${est}" fill="currentColor" data-part="est"></path>` : ''
    }${prov ? html`<path d="${prov}" fill="currentColor" fill-opacity="0.4" data-part="prov"></path>` : ''}</g>`;
  });
  return html`<p class="dist-legend muted" aria-hidden="true"><svg width="10" height="10"><rect width="10" height="10" fill="currentColor"></rect></svg> ${t('dist.established')} <svg width="10" height="10"><rect width="10" height="10" fill="currentColor" fill-opacity="0.4"></rect></svg> ${t('dist.provisional')}</p>
    <svg class="dist-chart" viewBox="0 0 ${g.width} ${g.height}" width="100%" role="img" aria-label="${t('dist.chartLabel')}" font-size="10">
      ${g.yTicks.map(
        (k) => html`<line x1="${l}" x2="${g.width - r}" y1="${k.y}" y2="${k.y}" stroke="currentColor" stroke-opacity="0.15"></line><text x="${l - 4}" y="${k.y}" text-anchor="end" dominant-baseline="middle" fill="currentColor">${number(k.value)}</text>`,
      )}
      ${g.xLabels.map((k) => html`<text x="${k.x}" y="${g.baseline + 14}" fill="currentColor">${k.label}</text>`)}
      ${bars}
      <line x1="${l}" x2="${g.width - r}" y1="${g.baseline}" y2="${g.baseline}" stroke="currentColor"></line>
    </svg>
    <p class="muted" role="status" aria-live="polite" data-dist-info>${t('dist.tapHint')}</p>`;
}

function output(answer, p) {
  const buckets = cleanBuckets(answer?.buckets);
  const g = barGeometry(buckets, p.step, CHART);
  const s = answer?.summary ?? {};
  const fact = (key, v) => html`<dt>${t(key)}</dt><dd>${number(v)}</dd>`;
  return html`${g ? chart(g) : html`<p data-empty>${t('dist.none')}</p>`}
    <dl class="facts" data-summary>${fact('dist.players', s.players)}${fact('dist.avgElo', s.averageElo)}${fact('dist.avgGames', s.averageRatedGames)}${fact('dist.sumGames', s.ratedGamesTotal)}</dl>
    <p class="muted">${t(`dist.summaryNote.${p.filter}`)}</p>
    <details><summary>${t('dist.asTable')}</summary><table class="dist-table">
      <thead><tr><th scope="col">${t('dist.range')}</th><th scope="col">${t('dist.established')}</th><th scope="col">${t('dist.provisional')}</th></tr></thead>
      <tbody>${buckets.map((b) => html`<tr><td>${bucketLabel(b.from, p.step)}</td><td>${number(b.established)}</td><td>${number(b.provisional)}</td></tr>`)}</tbody>
    </table></details>
    ${answer?.computedAt ? html`<p class="muted">${t('rates.asOf', { date: formatDate(answer.computedAt, true) })}</p>` : ''}`;
}

export default async function elodist(ctx) {
  ctx.setHeader(t('dist.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;

  const p = distParams(ctx.query);
  draw(ctx, controls(p));
  const out = ctx.el.querySelector('[data-output]');
  let run = 0;
  let buckets = [];

  async function load() {
    const mine = ++run;
    render(out, loading());
    try {
      const answer = await ctx.api.get('/api/stats/elo-distribution', { chessType: p.chessType, step: p.step, filter: p.filter }, { ttl: TTL });
      if (!ctx.isCurrent() || mine !== run) return;
      buckets = cleanBuckets(answer?.buckets);
      render(out, output(answer, p));
    } catch (err) {
      if (!ctx.isCurrent() || mine !== run) return;
      render(out, errorBox(err, { home: false }));
    }
  }

  // One bar marked at a time; the line below the chart names its range and counts.
  function mark(g) {
    const i = Number(g.dataset.i);
    const b = buckets[i];
    if (!b) return;
    for (const other of out.querySelectorAll('.dist-bar.active')) if (other !== g) other.classList.remove('active');
    g.classList.add('active');
    const info = out.querySelector('[data-dist-info]');
    if (info) info.textContent = t('dist.info', { range: bucketLabel(b.from, p.step), est: number(b.established), prov: number(b.provisional) });
  }

  function settingsChanged() {
    const q = distQuery(p);
    try {
      replaceAddress(q ? `${PATH}?${q}` : PATH);
    } catch {
      // Without a usable history the chart still reloads.
    }
    load();
  }

  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="dist"] [data-key]');
    if (tab) {
      if (tab.dataset.key === p.chessType) return;
      p.chessType = tab.dataset.key;
      for (const b of ctx.el.querySelectorAll('[data-segment="dist"] [data-key]')) b.setAttribute('aria-selected', String(b === tab));
      settingsChanged();
      return;
    }
    if (e.target.closest?.('[data-retry]')) {
      load();
      return;
    }
    const bar = e.target.closest?.('.dist-bar');
    if (bar) mark(bar);
  };
  ctx.el.onchange = (e) => {
    if (e.target.name === 'step') p.step = Number(e.target.value);
    else if (e.target.name === 'filter') p.filter = e.target.value;
    else return;
    settingsChanged();
  };
  const onOver = (e) => {
    const bar = e.target.closest?.('.dist-bar');
    if (bar && out.contains(bar)) mark(bar);
  };
  ctx.listen(ctx.el, 'pointerover', onOver);
  load();
}
