// The tournament list: the member's running tournaments, and the service's running and finished ones with a
// name search and paging. The filter chosen is remembered on the device.

import { formatDate, t } from '../i18n.js';
import { LIST_PAGE_SIZE, chooseFilter, hasMore, listFilters } from './tournament.js';
import { html, render } from '../ui/dom.js';
import { empty, loading, segment, withName } from '../ui/parts.js';
import { pagedList } from '../ui/pagedlist.js';

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="tournaments">${tpl}</div>`);

function winnersText(winners) {
  const first = (Array.isArray(winners) ? winners : []).filter((w) => w && (w.place === undefined || w.place === null || Number(w.place) === 1));
  return first.length ? '1. ' + first.map((w) => (w.nick ? withName(w.nick, w.realName) : String(w.name ?? ''))).join(', ') : '';
}

function infoLine(item) {
  const parts = [];
  if (item.myGroup !== undefined && item.myGroup !== null && item.myGroup !== '') parts.push(t('tour.group', { g: item.myGroup }));
  if (item.place !== undefined && item.place !== null) parts.push(t('tour.place', { n: item.place }));
  const p = item.progress;
  if (p && Number(p.games) > 0) parts.push(`${p.finished ?? 0}/${p.games} ${t('tour.games')}`);
  const winners = item.status === 'finished' ? winnersText(item.winners) : '';
  // The date's parts stay on one line: the line breaks only between its parts.
  parts.push(winners || formatDate(item.startDate).replace(/\s/g, '\u00a0'));
  return parts.filter(Boolean).join(' · ');
}

function progressBar(percent) {
  const n = Math.max(0, Math.min(100, Number(percent) || 0));
  return html`<span class="tour-progress" role="img" aria-label="${`${n} %`}" title="${`${n} %`}"><span style="${`width:${n}%`}"></span></span>`;
}

function row(item) {
  const c960 = item.chessType === 'c960';
  return html`<a class="link-row tournament-row" href="${`/turniere/${encodeURIComponent(item.id)}`}" data-link data-tournament="${item.id}"><span class="${c960 ? 'tour-badge tour-badge-960' : 'tour-badge'}" aria-hidden="true">${c960 ? '960' : '♜'}</span><span class="row-main"><strong class="row-title">${item.name ?? ''}</strong><span class="row-sub muted">${infoLine(item)}</span></span>${
    item.progress ? progressBar(item.progress.percent) : html`<span class="chevron" aria-hidden="true">›</span>`
  }</a>`;
}

export default async function tournaments(ctx) {
  ctx.setHeader(t('tab.tournaments'));
  const { api } = ctx;
  const { prefs } = ctx.platform;
  const member = !!ctx.store.get('user');
  const filter = chooseFilter({ query: ctx.query.f, stored: prefs.get('tourFilter', null), member });
  const q = filter === 'mine' ? '' : String(ctx.query.q ?? '').trim();

  draw(
    ctx,
    html`${segment(listFilters(member).map((key) => ({ key, label: t(`tour.${key}`) })), filter, 'tournaments')}${
      filter === 'mine'
        ? ''
        : html`<form class="card search-form" data-search role="search"><label for="tour-q" class="sr-only">${t('tour.search')}</label><input id="tour-q" name="q" type="search" autocomplete="off" value="${q}" placeholder="${t('tour.search')}"><button type="submit" class="btn">${t('games.search')}</button></form>`
    }<section class="card list-card" data-list aria-live="polite">${loading()}</section><div data-more-box></div>`,
  );

  function source(n) {
    if (filter === 'mine') return api.get('/api/tournaments/mine', { status: 'running' }, { ttl: 0 });
    // The service's lists are the same for everybody: asked as a guest, also by a member.
    return api.get('/api/tournaments', { status: filter, q, field: 'name', match: 'contains', page: n, pageSize: LIST_PAGE_SIZE }, { auth: false });
  }

  const list = pagedList(ctx, {
    listEl: () => ctx.el.querySelector('[data-list]'),
    moreEl: () => ctx.el.querySelector('[data-more-box]'),
    fetchPage: async (n) => {
      const answer = await source(n);
      return { items: Array.isArray(answer?.tournaments) ? answer.tournaments : [], more: filter !== 'mine' && hasMore(n, answer) };
    },
    drawRows: (rows) => (rows.length ? html`<div class="tournament-list">${rows.map(row)}</div>` : empty(t('tour.empty'))),
    nextFailure: 'below',
  });

  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="tournaments"] [data-key]');
    if (tab) {
      const key = tab.dataset.key;
      prefs.set('tourFilter', key);
      if (key !== filter) ctx.navigate(`/turniere?f=${key}`, { replace: true });
      return;
    }
    if (e.target.closest?.('[data-more]')) return list.next();
    if (e.target.closest?.('[data-retry]')) return list.retry();
  };
  ctx.el.onsubmit = (e) => {
    if (!e.target.matches?.('[data-search]')) return;
    e.preventDefault();
    const text = String(e.target.elements.q.value ?? '').trim();
    ctx.navigate(`/turniere?f=${filter}&q=${encodeURIComponent(text)}`, { replace: true });
  };
  list.load(1);
  return () => {
    list.stop();
  };
}
