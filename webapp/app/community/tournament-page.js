// One tournament (or one group of it): head data with the winners, the group chips, and either its table (a
// crosstable, a championship table or the participants) or its games. Points and rankings come from the
// service as they are; this page only formats them.

import { formatDate, t } from '../i18n.js';
import { hasProfiles, playerPath } from '../routes.js';
import { crosstableCells, formatPoints, resultText, rowsByNr } from './tournament.js';
import { html, render } from '../ui/dom.js';
import { pagedList } from '../ui/pagedlist.js';
import { empty, errorBox, gameRow, loading, realName, segment, withName } from '../ui/parts.js';

const GAMES_PAGE = 30;
const ID = /^\d{1,12}$/;
const MEDALS = { 1: 'gold', 2: 'silber', 3: 'bronze' };

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="tournament">${tpl}</div>`);
const shown = (v) => v !== undefined && v !== null && v !== '';

function headCard(tour) {
  const line = [];
  if (tour.leader?.nick) line.push(t('tour.leader', { name: withName(tour.leader.nick, tour.leader.realName) }));
  if (tour.timeControl) line.push(t('play.conditions', { days: tour.timeControl.days, moves: tour.timeControl.moves }));
  if (tour.startDate) line.push(formatDate(tour.startDate) + (tour.endDate ? ` – ${formatDate(tour.endDate)}` : ''));
  const stats = tour.statistics;
  if (stats && Number(stats.games) > 0) line.push(`${stats.finished ?? 0}/${stats.games} ${t('tour.games')}`);
  const winners = (Array.isArray(tour.winners) ? tour.winners : []).slice(0, 3);
  return html`<section class="card tour-head" data-head><h2 class="card-title">${tour.name ?? ''}</h2><p class="muted">${line.join(' · ')}</p>${
    winners.length
      ? html`<p class="tour-winners">${winners.map((w) => {
          const label = t('tour.place', { n: w.place });
          return html`<span class="tour-winner"><span class="${`medal medal-${MEDALS[w.place] ?? 'ex'}`}" role="img" aria-label="${label}" title="${label}"></span>${w.name ?? w.nick ?? ''}</span>`;
        })}</p>`
      : ''
  }</section>`;
}

function groupChips(tour, id, group, view) {
  const groups = Array.isArray(tour.groups) ? tour.groups : [];
  if (groups.length < 2) return '';
  return html`<nav class="chips tour-groups" aria-label="${t('tour.groups')}">${groups.map((g) => {
    const selected = String(g) === String(group);
    return html`<a class="chip" href="${`/turniere/${id}?g=${encodeURIComponent(g)}&v=${view}`}" data-link data-group="${g}" aria-current="${selected ? 'true' : 'false'}">${t('tour.group', { g })}</a>`;
  })}</nav>`;
}

function profileLink(nick) {
  return nick && hasProfiles() ? html`<p><a href="${playerPath(nick)}" data-link>${t('tour.profile', { nick })}</a></p>` : '';
}

function stone(color) {
  return html`<span class="${`dot dot-${color}`}" role="img" aria-label="${t(`game.${color}`)}"></span>`;
}

// The two stones of a table, drawn once for all its games.
function stones() {
  return { white: stone('white'), black: stone('black') };
}

function gameLink(gameId, stoneMarkup, opponent, result, fresh) {
  return html`<a class="${fresh ? 'tour-game tour-fresh' : 'tour-game'}" href="${`/partien/${encodeURIComponent(gameId)}`}" data-link>${stoneMarkup}<span class="tour-opponent">${opponent}</span><strong class="tour-result">${result}</strong></a>`;
}

function rowHead(cells) {
  return html`<span class="tour-cell tour-rank">${cells[0]}</span><span class="tour-cell tour-name">${cells[1]}</span><span class="tour-cell">${cells[2]}</span><span class="tour-cell">${cells[3]}</span><span class="tour-cell">${cells[4]}</span>`;
}

function tableHeader(last) {
  return html`<div class="tour-cols tour-header" aria-hidden="true">${rowHead(['#', t('tour.participants'), 'Elo', t('tour.points'), last])}</div>`;
}

// A row's detail is drawn when it first opens: the details of a table of fifteen players hold two hundred game
// links, which drawn hidden in advance cost the table its frame.
function expandable(head, i) {
  return html`<div class="tour-row"><button type="button" class="tour-cols tour-toggle" aria-expanded="false" data-toggle data-row="${i}">${head}</button><div class="tour-detail" hidden></div></div>`;
}

function crosstable(standings) {
  return html`<div class="tour-table" data-table="crosstable">${tableHeader('SB')}${standings.map((row, i) => {
    const nick = row.player?.nick ?? '';
    const head = rowHead([
      row.rank ?? '',
      html`${nick}${realName(row.player?.realName)}`,
      row.elo ?? '',
      html`<strong>${formatPoints(row.points)}</strong>/${row.finished ?? 0}`,
      shown(row.sb) ? formatPoints(row.sb) : '',
    ]);
    return expandable(head, i);
  })}</div>`;
}

/** The detail of row i of a crosstable: the profile link and each game against each opponent, White first. */
function crosstableDetails(standings) {
  const byNr = rowsByNr(standings);
  const stoneOf = stones();
  // Each opponent's name is escaped once for the table, not once for each of their games.
  const names = new Map();
  const nameOf = (p) => {
    let name = names.get(p);
    if (!name) names.set(p, (name = html`${withName(p.nick, p.realName)}`));
    return name;
  };
  return (i) => {
    const row = standings[i];
    const cells = crosstableCells(row, byNr);
    const games = cells.map((c) => gameLink(c.gameId, stoneOf[c.color], nameOf(c.opponent), c.result, c.fresh));
    return html`${profileLink(row.player?.nick ?? '')}<div class="tour-games">${games}</div>`;
  };
}

function championship(standings) {
  return html`<div class="tour-table" data-table="championship">${tableHeader('BH')}${standings.map((row, i) => {
    const nick = row.player?.nick ?? '';
    const head = rowHead([
      row.place ?? row.rank ?? '',
      html`${nick}${realName(row.player?.realName)}`,
      row.elo ?? '',
      html`<strong>${formatPoints(row.points)}</strong>`,
      shown(row.buchholz) ? formatPoints(row.buchholz) : '',
    ]);
    return expandable(head, i);
  })}</div>`;
}

function championshipDetails(standings) {
  const stoneOf = stones();
  return (i) => {
    const row = standings[i];
    const games = (Array.isArray(row.results) ? row.results : [])
      .filter((r) => shown(r?.gameId))
      .map((r) => {
        const color = r.color === 'S' || r.color === 'black' ? 'black' : 'white';
        const opponent = withName(r.opponentNick || `#${r.opponentId ?? ''}`, r.opponentRealName);
        return gameLink(r.gameId, stoneOf[color], opponent, resultText(r.result), false);
      });
    return html`${profileLink(row.player?.nick ?? '')}<div class="tour-games">${games}</div>`;
  };
}

function participantList(list) {
  if (!list.length) return empty(t('tour.noTable'));
  const profiles = hasProfiles();
  return html`<div class="player-list" data-table="participants">${list.map((p) => {
    const elo = shown(p.elo) ? `Elo ${p.elo}` : '';
    if (p.nick && profiles) {
      return html`<a class="player-row" href="${playerPath(p.nick)}" data-link><span class="rank" aria-hidden="true">${String(p.nick).slice(0, 1).toUpperCase()}</span><span class="row-main"><strong class="row-title">${p.nick}</strong><span class="row-sub muted">${p.realName ?? ''}</span></span><span class="row-end muted">${elo}</span></a>`;
    }
    return html`<div class="player-row"><span class="row-main"><strong class="row-title">${p.nick || p.name || ''}</strong></span><span class="row-end muted">${elo}</span></div>`;
  })}</div>`;
}

function tableOf(tour) {
  const standings = Array.isArray(tour.standings) ? tour.standings : [];
  if (tour.standingsType === 'crosstable') return standings.length ? crosstable(standings) : empty(t('tour.noTable'));
  if (tour.standingsType === 'championship') return standings.length ? championship(standings) : empty(t('tour.noTable'));
  return participantList(Array.isArray(tour.participants) ? tour.participants : []);
}

/** The rows' details of a tournament's table, by row index; null for a table without details. */
function detailsOf(tour) {
  const standings = Array.isArray(tour.standings) ? tour.standings : [];
  if (tour.standingsType === 'crosstable') return crosstableDetails(standings);
  if (tour.standingsType === 'championship') return championshipDetails(standings);
  return null;
}

export default async function tournament(ctx) {
  ctx.setHeader(t('tab.tournaments'), '/turniere');
  const id = String(ctx.params.id ?? '');
  const view = ctx.query.v === 'games' ? 'games' : 'table';

  // Only a plain number goes into the address of the request.
  if (!ID.test(id)) {
    draw(ctx, errorBox({ code: 'not_found', status: 404, message: t('tour.notFound') }));
    ctx.el.onclick = (e) => {
      if (e.target.closest?.('[data-retry]')) tournament(ctx);
    };
    return undefined;
  }

  draw(ctx, loading());
  let tour;
  try {
    const answer = await ctx.api.get(`/api/tournaments/${id}`, { group: ctx.query.g ?? '' });
    tour = answer?.tournament;
    if (!tour) throw Object.assign(new Error(t('tour.notFound')), { status: 404 });
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    draw(ctx, errorBox(err));
    ctx.el.onclick = (e) => {
      if (e.target.closest?.('[data-retry]')) tournament(ctx);
    };
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;
  ctx.setHeader(tour.name || t('tab.tournaments'), '/turniere');
  const group = shown(tour.group) ? String(tour.group) : shown(ctx.query.g) ? String(ctx.query.g) : '';
  const firstLabel = shown(tour.standingsType) ? t('tour.standings') : t('tour.participants');
  let details;

  draw(
    ctx,
    html`${headCard(tour)}${groupChips(tour, id, group, view)}${segment(
      [
        { key: 'table', label: firstLabel },
        { key: 'games', label: t('tour.games') },
      ],
      view,
      'tournament',
    )}<section class="card list-card" data-body aria-live="polite">${view === 'table' ? tableOf(tour) : loading()}</section><div data-more-box></div>`,
  );

  const gameList = pagedList(ctx, {
    listEl: () => ctx.el.querySelector('[data-body]'),
    moreEl: () => ctx.el.querySelector('[data-more-box]'),
    fetchPage: async (n) => {
      const answer = await ctx.api.get(`/api/tournaments/${id}/games`, { group, page: n, pageSize: GAMES_PAGE });
      return { items: Array.isArray(answer?.items) ? answer.items : [], more: n * GAMES_PAGE < Number(answer?.total ?? 0) };
    },
    drawRows: (games) =>
      games.length ? html`<div class="game-list">${games.map((g) => gameRow({ ...g, gameId: g.gameId ?? g.id }))}</div>` : empty(t('games.empty')),
  });

  ctx.el.onclick = (e) => {
    const toggle = e.target.closest?.('[data-toggle]');
    if (toggle) {
      const detail = toggle.nextElementSibling;
      const open = toggle.getAttribute('aria-expanded') !== 'true';
      if (open && detail && !detail.hasAttribute('data-drawn')) {
        details ??= detailsOf(tour);
        const row = Number(toggle.dataset.row);
        if (details && Array.isArray(tour.standings) && tour.standings[row]) render(detail, details(row));
        detail.setAttribute('data-drawn', '');
      }
      toggle.setAttribute('aria-expanded', String(open));
      if (detail) detail.hidden = !open;
      return;
    }
    const tab = e.target.closest?.('[data-segment="tournament"] [data-key]');
    if (tab) {
      const key = tab.dataset.key;
      if (key !== view) ctx.navigate(`/turniere/${id}?v=${key}${group ? `&g=${encodeURIComponent(group)}` : ''}`, { replace: true });
      return;
    }
    if (e.target.closest?.('[data-more]')) return gameList.next();
    if (e.target.closest?.('[data-retry]')) return gameList.load(1);
  };
  if (view === 'games') gameList.load(1);
  return () => {
    gameList.stop();
  };
}
