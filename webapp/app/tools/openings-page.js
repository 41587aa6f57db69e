// The opening library: the list of themes (search, ECO groups, sort, pages of 30) and a theme replayed on a
// board, with the way to the analysis board at the move shown. Open to everyone; only reading requests.

import { replaceAddress } from '../address.js';
import { START_FEN, fromQmv, sanText } from '../chess.js';
import { API_FEATURES } from '../config.js';
import { t } from '../i18n.js';
import {
  ECO_GROUPS,
  PAGE_SIZE,
  SORTS,
  analysisPath,
  libraryPath,
  movePairs,
  parseEcoParam,
  themeFen,
  themeMoves,
  themePath,
  themePly,
  themeStart,
  themeView,
} from './openings.js';
import '../ui/board.js';
import { html, render } from '../ui/dom.js';
import { empty, errorBox, loading } from '../ui/parts.js';

const LIST = '/hilfsmittel/eroeffnungen';
const TTL = 600000;
const SEARCH_WAIT = 350;

// Themes seen in a list, so that a theme opened from it needs no request of its own.
const seen = new Map();

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="openings">${tpl}</div>`);

function moveLine(theme) {
  const pairs = movePairs(themeMoves(theme).slice(0, 6), themeStart(theme));
  const parts = pairs.map((p) => [`${p.no}.${p.white ? '' : '..'}`, p.white && sanText(p.white.pgn, 'de'), p.black && sanText(p.black.pgn, 'de')].filter(Boolean).join(' '));
  return parts.join(' ') + (themeMoves(theme).length > 6 ? ' …' : '');
}

function themeRow(theme) {
  const v = themeView(theme);
  const facts = [v.games !== null ? t('open.games', { n: v.games }) : null, moveLine(theme)].filter(Boolean).join(' · ');
  return html`<a class="link-row theme-row" href="${themePath(theme.id)}" data-link><span class="theme-eco">${v.eco ?? '–'}</span><span class="row-main"><span class="row-title">${v.title}</span><small class="muted">${facts}</small></span></a>`;
}

// ---------------------------------------------------------------------------------------------- list

function chips(s) {
  const values = ['', ...ECO_GROUPS, ...(s.eco.length > 1 ? [s.eco] : [])];
  return html`<div class="chips" role="group" aria-label="${t('open.groups')}" data-chips>${values.map(
    (v) => html`<button type="button" class="chip" data-eco="${v}" aria-pressed="${v === s.eco ? 'true' : 'false'}">${v || t('open.all')}</button>`,
  )}</div>`;
}

const sortChoice = (s) =>
  html`<p class="field"><label for="open-sort">${t('open.sort')}</label> <select id="open-sort" name="sort">${SORTS.map(
    (k) => html`<option value="${k}" ${k === s.sort ? 'selected' : ''}>${t(`open.sort.${k}`)}</option>`,
  )}</select></p>`;

const listFrame = (s, withEco) =>
  html`<p>${t('open.intro')}</p>
    <form class="search-form" role="search" data-search novalidate><label class="sr-only" for="open-q">${t('open.search')}</label><input id="open-q" name="q" type="search" autocomplete="off" value="${s.q}" placeholder="${t('open.searchPlaceholder')}"></form>
    ${withEco ? html`${chips(s)}${sortChoice(s)}` : ''}
    <section class="card" aria-live="polite" data-list></section>`;

function drawList({ s, out }) {
  const more = s.total > s.page * PAGE_SIZE;
  render(
    out,
    s.items.length
      ? html`<div class="theme-list">${s.items.map(themeRow)}</div>${more ? html`<p><button type="button" class="btn btn-secondary" data-more>${t('common.more')}</button></p>` : ''}`
      : empty(t('open.none')),
  );
}

// One page of the list; an answer overtaken by a later request is dropped.
async function loadList(lv, page = 1) {
  const { ctx, s, out } = lv;
  const mine = ++lv.run;
  if (page === 1) render(out, loading());
  const button = out.querySelector('[data-more]');
  if (button) button.disabled = true;
  let answer;
  try {
    answer = await ctx.api.get('/api/themes', { q: s.q.trim(), eco: s.eco, sort: lv.withEco ? s.sort : undefined, page, pageSize: PAGE_SIZE }, { auth: false, ttl: TTL });
  } catch (err) {
    if (!ctx.isCurrent() || mine !== lv.run) return;
    render(out, errorBox(err, { home: false }));
    return;
  }
  if (!ctx.isCurrent() || mine !== lv.run) return;
  const items = Array.isArray(answer?.items) ? answer.items.filter((x) => x && typeof x === 'object') : [];
  for (const theme of items) seen.set(String(theme.id), theme);
  s.page = page;
  s.items = page === 1 ? items : [...s.items, ...items];
  s.total = Number(answer?.total) || 0;
  drawList(lv);
}

function search(lv) {
  lv.cancelWait();
  lv.s.page = 1;
  replaceAddress(libraryPath({ q: lv.s.q, eco: lv.s.eco }));
  loadList(lv, 1);
}

function listenList(lv) {
  const { ctx, s } = lv;
  ctx.el.oninput = (e) => {
    if (e.target.name !== 'q') return;
    s.q = e.target.value;
    lv.cancelWait();
    lv.cancelWait = ctx.timeout(() => search(lv), SEARCH_WAIT);
  };
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    search(lv);
  };
  ctx.el.onchange = (e) => {
    if (e.target.name !== 'sort' || !SORTS.includes(e.target.value)) return;
    s.sort = e.target.value;
    loadList(lv, 1);
  };
  ctx.el.onclick = (e) => {
    const chip = e.target.closest?.('[data-eco]');
    if (chip) {
      s.eco = chip.dataset.eco;
      for (const c of ctx.el.querySelectorAll('[data-eco]')) c.setAttribute('aria-pressed', String(c === chip));
      search(lv);
      return;
    }
    if (e.target.closest?.('[data-more]')) loadList(lv, s.page + 1);
    else if (e.target.closest?.('[data-retry]')) loadList(lv, s.items.length ? s.page + 1 : 1);
  };
}

async function list(ctx) {
  ctx.setHeader(t('open.title'), '/hilfsmittel');
  const withEco = API_FEATURES.themeEco === true;
  const s = {
    q: typeof ctx.query.q === 'string' ? ctx.query.q : '',
    eco: withEco ? parseEcoParam(ctx.query.eco) : '',
    sort: 'eco',
    page: 1,
    items: [],
    total: 0,
  };
  draw(ctx, listFrame(s, withEco));
  const lv = { ctx, s, withEco, out: ctx.el.querySelector('[data-list]'), run: 0, cancelWait: () => {} };
  listenList(lv);
  await loadList(lv, 1);
}

// ---------------------------------------------------------------------------------------------- detail

function replayButtons(ply, count) {
  const b = (name, to, icon, disabled) =>
    html`<button type="button" class="btn btn-secondary btn-icon" data-ply="${to}" data-nav="${name}" aria-label="${t(`game.${name}`)}" title="${t(`game.${name}`)}" ${disabled ? 'disabled' : ''}><span aria-hidden="true">${icon}</span></button>`;
  return html`<div class="btn-row replay-bar" role="group" aria-label="${t('game.replay')}">${b('first', 0, '«', ply === 0)}${b('prev', Math.max(0, ply - 1), '‹', ply === 0)}${b(
    'next',
    Math.min(count, ply + 1),
    '›',
    ply >= count,
  )}${b('last', count, '»', ply >= count)}</div>`;
}

function movesCard(theme, ply) {
  const half = (h) =>
    h
      ? html`<button type="button" class="${h.ply === ply ? 'ana-move is-current' : 'ana-move'}" data-ply="${h.ply}" data-move aria-current="${h.ply === ply ? 'true' : 'false'}">${sanText(h.pgn, 'de')}</button>`
      : html`<span class="ana-move">…</span>`;
  return html`<section class="card"><h2 class="card-title">${t('game.moves')}</h2><p class="theme-moves">${movePairs(themeMoves(theme), themeStart(theme)).map(
    (p) => html`<span class="theme-pair"><span class="ana-no">${p.no}.</span> ${half(p.white)} ${p.black ? half(p.black) : ''}</span> `,
  )}</p></section>`;
}

async function detail(ctx) {
  const id = ctx.params.id;
  ctx.setHeader(t('open.title'), LIST);
  let theme = seen.get(id) ?? null;

  async function fetchTheme() {
    draw(ctx, loading());
    try {
      const answer = await ctx.api.get(`/api/themes/${encodeURIComponent(id)}`, undefined, { auth: false, ttl: TTL });
      if (!ctx.isCurrent()) return false;
      theme = answer?.theme && typeof answer.theme === 'object' ? answer.theme : answer;
      return true;
    } catch (err) {
      if (!ctx.isCurrent()) return false;
      draw(ctx, err?.code === 'not_found' ? empty(t('open.notFound')) : errorBox(err));
      return false;
    }
  }

  let ply = 0;

  function redraw(focusPly = null) {
    const v = themeView(theme);
    const moves = themeMoves(theme);
    const fen = themeFen(theme, ply) ?? START_FEN;
    const back = themePath(id, ply);
    draw(
      ctx,
      html`<div class="game-layout">
        <div class="board-col">
          <section class="card theme-head"><h2 class="card-title"><span class="theme-eco">${v.eco ?? '–'}</span> ${v.title}</h2>${
            v.games !== null ? html`<p class="muted">${t('open.games', { n: v.games })}</p>` : ''
          }${v.ref ? html`<p class="muted">${t('open.ref', { ref: v.ref })}</p>` : ''}</section>
          <vk-board class="theme-board"></vk-board>
          ${replayButtons(ply, moves.length)}
          <p><a class="btn btn-secondary" href="${analysisPath(fen, back)}" data-link data-analysis>${t('ana.open')}</a></p>
        </div>
        <div class="side-col">${movesCard(theme, ply)}</div>
      </div>`,
    );
    const board = ctx.el.querySelector('vk-board');
    const { prefs } = ctx.platform;
    board.coords = prefs.get('coords', true) !== false;
    board.orientation = prefs.get('flip.themes', false) === true ? 'black' : 'white';
    board.setPosition(fen, 'std');
    const last = ply > 0 ? fromQmv(moves[ply - 1]?.move) : null;
    board.lastMove = last ? { from: last.from, to: last.to } : null;
    board.interactive = false;
    if (focusPly !== null) focusMove(focusPly);
  }

  // The chosen move's button; the start position has none, so there the replay bar keeps the focus.
  function focusMove(at) {
    const move = ctx.el.querySelector(`[data-move][data-ply="${at}"]`);
    const target = move ?? ctx.el.querySelector('.replay-bar button:not(:disabled)');
    target?.focus({ preventScroll: true });
  }

  function choose(next) {
    ply = next;
    redraw(next);
    replaceAddress(themePath(id, ply));
  }

  ctx.el.onclick = (e) => {
    const target = e.target.closest?.('[data-ply]');
    if (target && !target.disabled) {
      choose(Number(target.dataset.ply));
      return;
    }
    if (e.target.closest?.('[data-retry]')) start();
  };

  async function start() {
    if (!theme && !(await fetchTheme())) return;
    ply = themePly(theme, ctx.query.zug);
    redraw();
  }
  await start();
}

export default async function openings(ctx) {
  if (ctx.params.id !== undefined) return detail(ctx);
  return list(ctx);
}
