// The players: the rating ranking by chess type (with "to me") and, for members, the player search. The
// chess type and the tab live in the address, which the view rewrites in place.

import { replaceAddress } from '../address.js';
import { login } from '../auth.js';
import { API_FEATURES } from '../config.js';
import { t } from '../i18n.js';
import { vnTitleInfo } from './player.js';
import { playerPath } from '../routes.js';
import { html, render, toast } from '../ui/dom.js';
import { empty, errorBox, loading, medal, segment } from '../ui/parts.js';

const PAGE = 50;
const SEARCH_PAGE = 30;
const RANKING_TTL = 300000;
const TYPING_WAIT = 300;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="players">${tpl}</div>`);

function nameOf(row) {
  if (row.name && typeof row.name === 'object' && !row.nameHidden) {
    const n = [row.name.first, row.name.last].filter((w) => typeof w === 'string' && w.trim()).join(' ');
    if (n) return n;
  }
  return typeof row.realName === 'string' && row.realName.trim() ? row.realName.trim() : '';
}

function rankRow(row) {
  const title = vnTitleInfo(row.vnTitle);
  const nick = row.nick ?? row.nickname ?? '';
  const games = typeof row.ratedGames === 'number' ? t('players.games', { n: row.ratedGames }) : '';
  return html`<a class="player-row" href="${playerPath(nick)}" data-link data-nick="${nick}"><span class="rank">${row.rank ?? String(nick).slice(0, 1).toUpperCase()}</span><span class="row-main"><span class="row-title">${
    title?.valid ? medal(title.medal) : ''
  }${row.title && row.title !== '--' ? html`<span class="title">${row.title}</span> ` : ''}<strong>${nick}</strong></span><span class="row-sub muted">${nameOf(row)}</span></span><span class="row-end"><strong>${row.elo ?? '–'}</strong>${games ? html`<small class="muted">${games}</small>` : ''}</span></a>`;
}

function searchRow(row) {
  const nick = row.nickname ?? row.nick ?? '';
  return html`<a class="player-row" href="${playerPath(nick)}" data-link data-nick="${nick}"><span class="rank">${String(nick).slice(0, 1).toUpperCase()}</span><span class="row-main"><strong class="row-title">${nick}</strong><span class="row-sub muted">${row.realName ?? ''}</span></span><span class="row-end"><strong>${row.elo ?? '–'}</strong></span></a>`;
}

// The page: its state, its load counter (an overtaken answer is dropped) and the typing timer of the search.
function pageOf(ctx) {
  const ranking = API_FEATURES.playerRanking === true;
  return {
    ctx,
    ranking,
    signedIn: () => !!ctx.store.get('user'),
    state: {
      tab: ctx.query.tab === 'suche' || !ranking ? 'search' : 'ranking',
      chessType: ctx.query.art === 'c960' ? 'c960' : 'std',
      page: 1,
      rows: [],
      hasMore: false,
    },
    run: 0,
    typing: null,
  };
}

const bodyOf = (page) => page.ctx.el.querySelector('[data-body]');
const overtaken = (page, mine) => !page.ctx.isCurrent() || mine !== page.run;

function frame(page) {
  draw(
    page.ctx,
    html`${page.ranking ? segment([{ key: 'ranking', label: t('players.ranking') }, { key: 'search', label: t('players.search') }], page.state.tab, 'players') : ''}<div data-body></div>`,
  );
}

function rankingControls(page) {
  return html`<div class="chips" role="group">${['std', 'c960'].map(
    (k) => html`<button type="button" class="chip" data-chess="${k}" aria-pressed="${String(k === page.state.chessType)}">${t(k === 'c960' ? 'play.c960' : 'play.classic')}</button>`,
  )}${page.signedIn() ? html`<button type="button" class="chip" data-to-me>${t('players.toMe')}</button>` : ''}</div>`;
}

function drawRanking(page, tail = '') {
  const { state } = page;
  render(
    bodyOf(page),
    html`${rankingControls(page)}<section class="card list-card"><p class="muted">${t('players.rankingHint')}</p>${
      state.rows.length ? html`<div class="player-list" data-list>${state.rows.map(rankRow)}</div>` : tail ? '' : empty(t('players.none'))
    }${tail}${state.hasMore && !tail ? html`<p><button type="button" class="btn btn-secondary" data-more>${t('common.more')}</button></p>` : ''}</section>`,
  );
}

async function loadRanking(page, n) {
  const { ctx, state } = page;
  const mine = ++page.run;
  if (n === 1) {
    state.rows = [];
    drawRanking(page, loading());
  } else {
    ctx.el.querySelector('[data-more]')?.setAttribute('disabled', '');
  }
  try {
    const answer = await ctx.api.get('/api/players/ranking', { chessType: state.chessType, page: n, pageSize: PAGE }, { ttl: RANKING_TTL, auth: page.signedIn() ? undefined : false });
    if (overtaken(page, mine)) return;
    state.page = n;
    state.rows = [...state.rows, ...(Array.isArray(answer?.items) ? answer.items : [])];
    state.hasMore = answer?.hasMore === true;
    drawRanking(page);
  } catch (err) {
    if (overtaken(page, mine)) return;
    drawRanking(page, errorBox(err, { home: false }));
  }
}

// The ranking page that holds the member, with their row marked and in view.
async function toMe(page) {
  const { ctx, state } = page;
  const mine = ++page.run;
  try {
    const answer = await ctx.api.get('/api/players/ranking', { chessType: state.chessType, me: 1, pageSize: PAGE }, { fresh: true, ttl: 0 });
    if (overtaken(page, mine)) return;
    if (answer?.me?.rank === undefined || answer?.me?.rank === null) {
      toast(t('players.notRanked'));
      return;
    }
    state.page = answer.me.page ?? answer.page ?? 1;
    state.rows = Array.isArray(answer.items) ? answer.items : [];
    state.hasMore = answer.hasMore === true;
    drawRanking(page);
    const user = ctx.store.get('user');
    const nick = String(user?.nickname ?? user?.nick ?? '').toLowerCase();
    const row = [...ctx.el.querySelectorAll('[data-nick]')].find((r) => r.dataset.nick.toLowerCase() === nick);
    if (row) {
      row.classList.add('me');
      row.scrollIntoView?.({ block: 'center' });
      row.focus();
    }
  } catch {
    // "To me" fails quietly; the ranking stays as it was.
  }
}

function drawSearch(page) {
  const { ctx } = page;
  if (!page.signedIn()) {
    render(bodyOf(page), html`<section class="card" data-state="guest"><p>${t('players.searchLogin')}</p><p><button type="button" class="btn" data-login>${t('login.button')}</button></p></section>`);
    return;
  }
  const q = ctx.query.q ?? '';
  render(
    bodyOf(page),
    html`<form class="card search-form" data-search role="search"><label for="player-q" class="sr-only">${t('players.searchLabel')}</label><input id="player-q" name="q" type="search" autocomplete="off" value="${q}" placeholder="${t('players.searchLabel')}"><button type="submit" class="btn">${t('players.search')}</button></form><section class="card list-card" data-results aria-live="polite"></section>`,
  );
  search(page, q);
}

async function search(page, text) {
  const { ctx } = page;
  const out = ctx.el.querySelector('[data-results]');
  const q = String(text ?? '').trim();
  const mine = ++page.run;
  if (q.length < 2) {
    render(out, html`<p class="muted">${t('players.searchHint')}</p>`);
    return;
  }
  render(out, loading());
  try {
    const answer = await ctx.api.get('/api/players', { q, pageSize: SEARCH_PAGE }, { ttl: 0 });
    const field = ctx.el.querySelector('#player-q');
    // An answer for a text no longer in the field is dropped.
    if (overtaken(page, mine) || (field && field.value.trim() !== q)) return;
    const rows = answer?.players ?? answer?.items ?? [];
    render(out, rows.length ? html`<div class="player-list">${rows.map(searchRow)}</div>` : empty(t('players.noneFound')));
  } catch (err) {
    if (overtaken(page, mine)) return;
    render(out, errorBox(err, { home: false }));
  }
}

function show(page) {
  frame(page);
  if (page.state.tab === 'ranking') loadRanking(page, 1);
  else drawSearch(page);
}

function onClick(page, e) {
  const { state } = page;
  const tab = e.target.closest?.('[data-segment="players"] [data-key]');
  if (tab) {
    if (tab.dataset.key === state.tab) return;
    state.tab = tab.dataset.key;
    replaceAddress(state.tab === 'search' ? '/spieler?tab=suche' : '/spieler');
    show(page);
    return;
  }
  const chess = e.target.closest?.('[data-chess]');
  if (chess) {
    if (chess.dataset.chess === state.chessType) return;
    state.chessType = chess.dataset.chess;
    replaceAddress(state.chessType === 'c960' ? '/spieler?art=c960' : '/spieler');
    loadRanking(page, 1);
    return;
  }
  if (e.target.closest?.('[data-to-me]')) return toMe(page);
  if (e.target.closest?.('[data-more]')) return loadRanking(page, state.page + 1);
  // The card already says why: the button signs in at once.
  if (e.target.closest?.('[data-login]')) return login('/spieler?tab=suche').catch((err) => console.error('login', err));
  if (e.target.closest?.('[data-retry]')) return state.tab === 'ranking' ? loadRanking(page, state.rows.length ? state.page + 1 : 1) : drawSearch(page);
}

function onSubmit(page, e) {
  if (!e.target.matches?.('[data-search]')) return;
  e.preventDefault();
  clearTimeout(page.typing);
  search(page, e.target.elements.q.value);
}

function onInput(page, e) {
  if (e.target.id !== 'player-q') return;
  clearTimeout(page.typing);
  const value = e.target.value;
  page.typing = setTimeout(() => search(page, value), TYPING_WAIT);
}

export default async function players(ctx) {
  ctx.setHeader(t('players.title'), true);
  const page = pageOf(ctx);
  ctx.el.onclick = (e) => onClick(page, e);
  ctx.el.onsubmit = (e) => onSubmit(page, e);
  ctx.el.oninput = (e) => onInput(page, e);
  show(page);
  return () => {
    page.run++;
    clearTimeout(page.typing);
  };
}
