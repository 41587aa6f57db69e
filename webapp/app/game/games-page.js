// The games page: a member's games by filter (to move, running, finished, watched, most watched, search by
// player) with paging; the latest public games for a guest. The chosen filter is remembered on the device.

import { FILTERS, RECENT_PAGE, chooseFilter, filterToStore, hasMorePages, isQueued, itemId, pickPlayer } from '../gamelists.js';
import { t } from '../i18n.js';
import { isMember } from '../membership/member.js';
import { html, render } from '../ui/dom.js';
import { nickSuggestions } from '../ui/nicksuggest.js';
import { pagedList } from '../ui/pagedlist.js';
import { empty, gameRow, loading, segment } from '../ui/parts.js';

const LABELS = {
  toMove: () => t('games.toMove'),
  running: () => t('games.running'),
  finished: () => t('games.finished'),
  watched: () => t('games.watched'),
  mostWatched: () => t('games.mostWatched'),
  search: () => t('games.search'),
};

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="games">${tpl}</div>`);
const list = (answer) => (Array.isArray(answer?.items) ? answer.items : []);

// The filter bar (or the guest's title), the search form, and the places of the list, its offline banner and
// its more button.
function pageFrame(v) {
  const { filter, q, member } = v;
  const shown = FILTERS.filter((f) => f.key !== 'mostWatched' || member).map((f) => ({ key: f.key, label: LABELS[f.key]() }));
  return html`${filter === 'recent' ? html`<h1 class="page-title">${t('games.recent')}</h1>` : segment(shown, filter, 'games')}${
    filter === 'search'
      ? html`<form class="card search-form" data-search role="search"><label for="games-q" class="sr-only">${t('games.searchLabel')}</label><input id="games-q" name="q" type="search" list="games-q-list" autocomplete="off" value="${q}" placeholder="${t('games.searchLabel')}"><datalist id="games-q-list"></datalist><button type="submit" class="btn">${t('games.search')}</button></form>`
      : ''
  }<div data-offline-box></div><section class="card list-card" data-list aria-live="polite">${loading()}</section><div data-more-box></div>`;
}

// Page n of the chosen filter: {items, more, offline?, nobody?}. One answer of /api/games/mine serves "to move"
// and "running" until a retry or the API coming back forgets it.
async function source(v, n) {
  const { filter, q, pageSize, user } = v;
  const get = v.ctx.api.get;
  switch (filter) {
    case 'toMove':
    case 'running': {
      v.mine ??= await get('/api/games/mine', undefined, { offline: true, ttl: 0 });
      const all = list(v.mine);
      const toMove = all.filter((i) => i.sideToMove === i.myColor);
      v.ctx.setBadges({ partien: toMove.length });
      return { items: filter === 'toMove' ? toMove : all, more: false, offline: v.mine.offline === true };
    }
    case 'finished': {
      const answer = await get('/api/games/search', { playerId: user.id, status: 'finished', page: n, pageSize });
      return { items: list(answer), more: hasMorePages(answer, n, pageSize) };
    }
    case 'watched': {
      const answer = await get('/api/watchlist', { page: n, pageSize }, { ttl: 0 });
      return { items: list(answer), more: hasMorePages(answer, n, pageSize) };
    }
    case 'mostWatched': {
      const answer = await get('/api/games/most-watched', { page: n, pageSize });
      return { items: list(answer), more: answer?.hasMore === true };
    }
    case 'search': {
      if (!q) return { items: [], more: false };
      const found = await get('/api/players/autocomplete', { q, limit: 10, scope: 'nickname' });
      const who = pickPlayer(found?.suggestions, q);
      if (!who) return { items: [], more: false, nobody: true };
      const answer = await get('/api/games/search', { playerId: who.id, page: n, pageSize });
      return { items: list(answer), more: hasMorePages(answer, n, pageSize) };
    }
    default: {
      const answer = await get('/api/games/search', { page: n, pageSize }, { auth: false });
      return { items: list(answer), more: hasMorePages(answer, n, pageSize) };
    }
  }
}

function row(v, item, queued) {
  const g = { ...item, gameId: itemId(item) };
  if (v.filter === 'mostWatched') return gameRow(g, { watchers: item.watchers ?? 0 });
  return gameRow(g, { queued: isQueued(item, queued) });
}

function gameListOf(v) {
  const { ctx } = v;
  return pagedList(ctx, {
    listEl: () => ctx.el.querySelector('[data-list]'),
    moreEl: () => ctx.el.querySelector('[data-more-box]'),
    fetchPage: async (n) => {
      const [got, queued] = await Promise.all([source(v, n), v.queuedOnce]);
      return { ...got, queued };
    },
    drawRows: (rows, got, n) => {
      v.shownOffline = n === 1 && got.offline === true;
      render(ctx.el.querySelector('[data-offline-box]'), v.shownOffline ? html`<p class="banner banner-offline" role="status">${t('app.offline')}</p>` : '');
      return rows.length ? html`<div class="game-list">${rows.map((i) => row(v, i, got.queued))}</div>` : empty(got.nobody ? t('games.searchNone') : t('games.empty'));
    },
  });
}

function wire(v, gameList, nicks) {
  const { ctx } = v;
  const prefs = ctx.platform.prefs;
  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="games"] [data-key]');
    if (tab) {
      const key = tab.dataset.key;
      prefs.set('gamesFilter', filterToStore(key, prefs.get('gamesFilter', 'toMove')));
      ctx.navigate(`/partien?f=${key}`, { replace: true });
      return;
    }
    if (e.target.closest?.('[data-more]')) return gameList.next();
    if (e.target.closest?.('[data-retry]')) {
      v.mine = null;
      return gameList.load(1);
    }
  };
  ctx.el.onsubmit = (e) => {
    if (!e.target.matches?.('[data-search]')) return;
    e.preventDefault();
    ctx.navigate(`/partien?f=search&q=${encodeURIComponent(e.target.elements.q.value.trim())}`, { replace: true });
  };
  ctx.el.oninput = (e) => {
    if (e.target.id === 'games-q') nicks.suggest(e.target.value);
  };
  return ctx.store.on('api-back', () => {
    if (!v.shownOffline || gameList.page() !== 1) return;
    v.mine = null;
    gameList.load(1);
  });
}

export default async function games(ctx) {
  const { api, store, platform } = ctx;
  ctx.setHeader(t('tab.games'));
  const user = store.get('user');
  draw(ctx, loading());
  const member = user ? await isMember({ getFn: api.get, user: () => store.get('user') }) : false;
  if (!ctx.isCurrent()) return undefined;

  const filter = chooseFilter({ f: ctx.query.f, stored: platform.prefs.get('gamesFilter', 'toMove'), member, signedIn: !!user });
  const v = {
    ctx,
    user,
    member,
    filter,
    q: (ctx.query.q ?? '').trim(),
    pageSize: filter === 'recent' ? RECENT_PAGE : FILTERS.find((f) => f.key === filter)?.pageSize ?? null,
    mine: null,
    shownOffline: false,
    // The queue is read once, beside the first answer, not after it.
    queuedOnce: user && filter !== 'mostWatched' ? ctx.queue.queuedIds() : Promise.resolve(new Set()),
  };
  const nicks = nickSuggestions(ctx, '#games-q-list');
  draw(ctx, pageFrame(v));
  if (filter === 'search' && !v.q) ctx.el.querySelector('#games-q')?.focus();
  const gameList = gameListOf(v);
  const offBack = wire(v, gameList, nicks);
  gameList.load(1);
  return () => {
    gameList.stop();
    nicks.stop();
    offBack();
  };
}
