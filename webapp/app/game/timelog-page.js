// The time log of a game: every move with its date and thinking days, cycle changes, totals and claims. It only
// reads; who may see it is for the service to decide.

import { login } from '../auth.js';
import { sanText } from '../chess.js';
import { cycleText, duration } from '../clock.js';
import { formatDate, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { errorBox, loading, resultText, withName } from '../ui/parts.js';
import { gamePath, validGameId } from './page-rules.js';
import { FLAGS, claimMove, daysCell, flagsOf, freeText, hasFreeDays, moveText, summaryText, tableDate } from './timelog.js';

const TTL = 60000;
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const named = (p) => (p ? withName(p.nick, p.realName) : '');

const draw = (ctx, tpl) => render(ctx.el, html`<div class="timelog" data-view="timeLog">${tpl}</div>`);

function backLink(id) {
  return html`<p><a class="btn btn-secondary" href="${`/partien/${id}`}">${t('ana.back')}</a></p>`;
}

// Refusals of the service that are answers, not faults: their own text, no error box.
function refusal(err) {
  if (err?.status === 401 || err?.code === 'session') return { key: 'tlog.login', login: true };
  if (err?.code === 'time_log_forbidden') return { key: 'tlog.forbidden' };
  if (err?.code === 'time_log_rapid') return { key: 'tlog.rapid' };
  if (err?.status === 404) return { key: 'game.notFound' };
  return null;
}

function columns(log) {
  const rows = Array.isArray(log.rows) ? log.rows : [];
  return {
    free: hasFreeDays(rows),
    rest: rows.some((r) => isNum(r?.restDays)),
    play: !!log.playTime,
  };
}

function overview(log) {
  const facts = [];
  const fact = (key, value) => {
    if (value) facts.push(html`<dt>${t(key)}</dt><dd>${value}</dd>`);
  };
  fact('game.white', named(log.white));
  fact('game.black', named(log.black));
  fact('tlog.tournament', log.tournament?.name);
  fact('tlog.theme', log.theme ? [log.theme.eco, log.theme.name].filter(Boolean).join(' ') : '');
  fact('tlog.started', log.startedAt ? formatDate(log.startedAt, true) : '');
  fact('clock.mode', log.mode ? cycleText({ ...log.mode, saving: log.saving }, t) : t('tlog.unlimited'));
  return html`<section class="card"><h2 class="card-title">${t('tlog.overview')}</h2><dl class="facts">${facts}</dl>${
    Number(log.hiddenHalfmoves) > 0 ? html`<p class="muted">${t('tlog.hidden', { n: Number(log.hiddenHalfmoves) })}</p>` : ''
  }</section>`;
}

function totals(log, cols) {
  const line = (colour) => {
    const s = log.totals?.[colour];
    if (!s) return '';
    let text = summaryText(s, t);
    if (cols.play && isNum(s.playTimeSeconds)) text += ` · ${t('clock.playTime')}: ${duration(s.playTimeSeconds, t)}`;
    return html`<dt>${t(`game.${colour}`)}</dt><dd>${text}</dd>`;
  };
  return html`<section class="card"><h2 class="card-title">${t('tlog.totals')}</h2><dl class="facts">${line('white')}${line('black')}</dl>${
    log.ended ? html`<p>${t('tlog.ended', { date: formatDate(log.ended.at, true), result: resultText(log.ended.result) })}</p>` : ''
  }</section>`;
}

function rowLabel(row) {
  if (row.type === 'move') {
    return html`${moveText(row, sanText)}${flagsOf(row).map((f) => html` <abbr title="${t(`tlog.flag.${f}`)}">${f}</abbr>`)}`;
  }
  const no = isNum(row.moveNumber) ? row.moveNumber : 0;
  return `${no}${row.color === 'black' ? '…' : '.'} ${t(row.type === 'end' ? 'tlog.timeout' : 'tlog.pending')}`;
}

function tableRow(row, cols, span) {
  if (row.type === 'cycle' || row.type === 'themeEnd') {
    const parts = ['white', 'black']
      .filter((c) => row[c])
      .map((c) => `${t(`game.${c}`)}: ${summaryText(row[c], t)}`)
      .join(' – ');
    return html`<tr class="${`tlog-${row.type}`}"><td colspan="${span}"><strong>${t(row.type === 'cycle' ? 'tlog.cycleChange' : 'tlog.themeEnd')}</strong>${
      parts ? html`<br>${parts}` : ''
    }</td></tr>`;
  }
  const days = daysCell(row, t);
  return html`<tr class="${row.type === 'move' ? '' : `tlog-${row.type}`}"><td>${rowLabel(row)}</td><td>${tableDate(row.playedAt ?? row.at)}</td><td class="${days.mismatch ? 'tlog-mismatch' : ''}">${
    days.mismatch ? html`<span aria-hidden="true">⚠ </span>` : ''
  }${days.text}</td>${cols.free ? html`<td>${freeText(row, t)}</td>` : ''}${
    cols.rest ? html`<td class="${isNum(row.restDays) && row.restDays < 0 ? 'tlog-over' : ''}">${isNum(row.restDays) ? row.restDays : ''}</td>` : ''
  }${cols.play ? html`<td>${isNum(row.playTimeSeconds) ? duration(row.playTimeSeconds, t) : ''}</td>` : ''}</tr>`;
}

function moves(log, cols) {
  const rows = (Array.isArray(log.rows) ? log.rows : []).filter((r) => r && typeof r === 'object');
  if (rows.length === 0) return html`<section class="card"><h2 class="card-title">${t('tlog.moves')}</h2><p>${t('tlog.noMoves')}</p></section>`;
  const span = 3 + (cols.free ? 1 : 0) + (cols.rest ? 1 : 0) + (cols.play ? 1 : 0);
  const used = FLAGS.filter((f) => rows.some((r) => r.type === 'move' && flagsOf(r).includes(f)));
  const mismatched = rows.some((r) => r.type === 'move' && r.mismatch);
  return html`<section class="card"><h2 class="card-title" id="tlog-moves-h">${t('tlog.moves')}</h2>
    <div class="table-scroll" tabindex="0" role="region" aria-labelledby="tlog-moves-h"><table class="tlog-table">
      <thead><tr><th scope="col">${t('exp.move')}</th><th scope="col">${t('tlog.date')}</th><th scope="col">${t('tlog.days')}</th>${
        cols.free ? html`<th scope="col">${t('tlog.free')}</th>` : ''
      }${cols.rest ? html`<th scope="col">${t('tlog.restCol')}</th>` : ''}${cols.play ? html`<th scope="col">${t('tlog.playCol')}</th>` : ''}</tr></thead>
      <tbody>${rows.map((r) => tableRow(r, cols, span))}</tbody>
    </table></div>
    ${used.length ? html`<p class="muted tlog-legend">${used.map((f) => `${f} = ${t(`tlog.flag.${f}`)}`).join(' · ')}</p>` : ''}
    ${mismatched ? html`<p class="muted" data-mismatch-note>${t('tlog.mismatchNote')}</p>` : ''}
  </section>`;
}

function claims(log) {
  const list = (Array.isArray(log.claims) ? log.claims : []).filter((c) => c && typeof c === 'object');
  if (list.length === 0) return '';
  return html`<section class="card"><h2 class="card-title">${t('tlog.claims')}</h2><ul class="plain-list">${list.map((c) => {
    let text = t('tlog.claimLine', {
      move: claimMove(c.halfmove),
      date: formatDate(c.at, true),
      rest: t('clock.days', { n: c.restDays }),
      moves: t('clock.moves', { n: c.restMoves }),
    });
    if (c.claimant) text += ` · ${named(c.claimant)}`;
    if (c.status === 'new') text += ` · ${t('tlog.claimNew')}`;
    return html`<li>${text}</li>`;
  })}</ul></section>`;
}

export function timeLogMarkup(id, log) {
  const cols = columns(log);
  return html`${overview(log)}${totals(log, cols)}${moves(log, cols)}${claims(log)}${backLink(id)}`;
}

export default async function timeLog(ctx) {
  const id = validGameId(ctx.params.id);
  ctx.setHeader(t('tlog.title', { id: id ?? '' }), id ? `/partien/${id}` : '/partien');
  if (!id) {
    draw(ctx, html`<section class="card" data-state="refused"><p>${t('game.notFound')}</p></section>`);
    return;
  }
  const path = `/partien/${id}/bedenkzeit`;
  ctx.el.onclick = (e) => {
    if (e.target.closest?.('[data-retry]')) ctx.navigate(path, { replace: true });
    else if (e.target.closest?.('[data-login]')) login(path).catch((err) => console.error('login', err));
  };
  draw(ctx, loading());
  let log;
  try {
    log = await ctx.api.get(gamePath(id, 'time-log'), undefined, { ttl: TTL });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    const known = refusal(err);
    if (known) {
      draw(
        ctx,
        html`<section class="card" data-state="refused"><p>${t(known.key)}</p>${
          known.login ? html`<p><button type="button" class="btn" data-login>${t('menu.login')}</button></p>` : ''
        }</section>${backLink(id)}`,
      );
    } else {
      draw(ctx, errorBox(err));
    }
    return;
  }
  if (!ctx.isCurrent()) return;
  draw(ctx, timeLogMarkup(id, log ?? {}));
}
