// The explorer: on the position tab, moves on the board (or a pasted FEN) and the continuations the
// service's games played from there, with results and the games themselves; on the sequence tab, games
// found by a sequence of moves. Members only; only reading requests, nothing is ever sent as a move.
// The page's states and transitions live in app/tools/explorer-state.js; this view draws a state, reads what the
// member did and runs the effects (requests, drawing, focus, the address).

import { replaceAddress } from '../address.js';
import { formatDate, t } from '../i18n.js';
import '../ui/board.js';
import { html, render } from '../ui/dom.js';
import { errorText, failure, loading, membersGate, segment } from '../ui/parts.js';
import { gameRows, positionTab, sequenceTab, statsCard } from './explorer-markup.js';
import { initialState, step } from './explorer-state.js';
import { PATH, explorerErrorKey } from './explorer.js';

const STATS_TTL = 300000;
const TREE_TTL = 600000;
const PAGE = 50;
const SEQ_MAX_DEFAULT = 500;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="explorer">${tpl}</div>`);
const failureText = (err) => {
  const key = explorerErrorKey(err);
  return key ? t(key) : errorText(err);
};

const FOCUS = { board: 'vk-board', back: '[data-back-move]', fen: '#exp-fen' };

function drawFrame(v) {
  draw(
    v.ctx,
    html`${segment([{ key: 'position', label: t('exp.position') }, { key: 'sequence', label: t('exp.sequence') }], v.s.tab, 'exp')}
      <p class="muted" data-as-of ${v.s.asOf ? '' : 'hidden'}>${v.s.asOf ? t('exp.asOf', { date: formatDate(v.s.asOf, true) }) : ''}</p>
      <div data-tab>${v.s.tab === 'sequence' ? sequenceTab(v.s) : positionTab(v.s)}</div>`,
  );
  if (v.s.tab === 'position') drawBoard(v);
}

function drawBoard(v) {
  const board = v.$('vk-board');
  board.coords = v.platform.prefs.get('coords', true) !== false;
  board.orientation = 'white';
  board.setPosition(v.s.line.fen, 'std');
  const last = v.s.line.moves.at(-1);
  board.lastMove = last ? { from: last.uci.slice(0, 2), to: last.uci.slice(2, 4) } : null;
  board.interactive = true;
  board.label = t('exp.boardLabel');
}

function drawAsOf(v) {
  const line = v.$('[data-as-of]');
  if (!line) return;
  line.textContent = t('exp.asOf', { date: formatDate(v.s.asOf, true) });
  line.hidden = false;
}

function focus(v, what) {
  const sel = FOCUS[what] ?? what;
  if (what === 'board') v.$(sel)?.focus?.({ preventScroll: true });
  else v.$(sel)?.focus({ preventScroll: true });
}

// ---- requests: each answers its run, and the machine drops the answers of older runs

async function request(v, path, query, opts, ok, fail) {
  let answer;
  try {
    answer = await v.api.get(path, query, opts);
  } catch (error) {
    if (v.ctx.isCurrent()) await v.dispatch(fail(error));
    return;
  }
  if (v.ctx.isCurrent()) await v.dispatch(ok(answer));
}

function loadStats(v, { run, fen }) {
  const gamesCard = v.$('[data-games-card]');
  gamesCard.hidden = true;
  render(gamesCard, html`<h2 class="card-title" data-games-title hidden></h2><div data-games></div><p><button type="button" class="btn btn-secondary" data-show-games>${t('exp.showGames')}</button></p>`);
  render(v.$('[data-stats]'), loading());
  return request(v, '/api/explorer/position', { fen }, { ttl: STATS_TTL }, (answer) => ({ type: 'statsAnswer', run, answer }), (error) => ({ type: 'statsFailed', run, error }));
}

async function loadTree(v, { run, answer, moves }) {
  let tree = [];
  try {
    const found = await v.api.get('/api/themes/tree', { moves }, { auth: false, ttl: TREE_TTL });
    tree = Array.isArray(found?.next) ? found.next : [];
  } catch {
    // Without the library's moves the card still says why there are no figures.
  }
  if (v.ctx.isCurrent()) await v.dispatch({ type: 'treeAnswer', run, answer, tree });
}

function drawStats(v, { answer, tree, fen }) {
  render(v.$('[data-stats]'), statsCard(answer, tree, fen));
  // The games card offers its button only for a position with games and figures.
  v.$('[data-games-card]').hidden = Boolean(answer?.limited) || !(Number(answer?.total) > 0);
}

function loadGames(v, { run, page, fen }) {
  v.$('[data-show-games]').disabled = true;
  if (page === 1) render(v.$('[data-games]'), loading());
  return request(v, 
    '/api/explorer/position/games',
    { fen, page, pageSize: PAGE },
    { ttl: STATS_TTL },
    (answer) => ({ type: 'gamesAnswer', run, page, answer }),
    (error) => ({ type: 'gamesFailed', run, error }),
  );
}

function drawGames(v) {
  const title = v.$('[data-games-title]');
  title.textContent = t('exp.games', { n: Number.isFinite(v.s.games.total) ? v.s.games.total : v.s.games.items.length });
  title.hidden = false;
  render(v.$('[data-games]'), html`<div class="game-list">${gameRows(v.s.games.items)}</div>`);
  const button = v.$('[data-show-games]');
  button.textContent = t('common.more');
  button.disabled = false;
  button.hidden = !v.s.games.hasMore;
}

function search(v, { run, page, query }) {
  const results = v.$('[data-seq-results]');
  v.$('[data-seq-search]').disabled = true;
  results.hidden = false;
  if (page === 1) render(results, html`<p>${t('exp.searching')}</p>`);
  return request(v, 
    '/api/explorer/sequence',
    { ...query, page, pageSize: PAGE },
    { ttl: STATS_TTL },
    (answer) => ({ type: 'seqAnswer', run, page, answer }),
    (error) => ({ type: 'seqFailed', run, error }),
  );
}

function drawSeq(v, { total, limited, hasMore }) {
  v.$('[data-seq-search]').disabled = false;
  render(
    v.$('[data-seq-results]'),
    html`<h2 class="card-title">${t('exp.found', { n: total })}</h2>${
      limited ? html`<p class="muted">${t('exp.firstOnly', { n: Number(limited.max) || SEQ_MAX_DEFAULT })}</p>` : ''
    }<div class="game-list">${gameRows(v.s.seq.items)}</div>${hasMore ? html`<p><button type="button" class="btn btn-secondary" data-seq-more>${t('common.more')}</button></p>` : ''}`,
  );
}

function seqProblem(v, { key }) {
  const field = v.$('#exp-seq');
  v.$('[data-seq-error]').textContent = key ? t(key) : '';
  if (key) field.setAttribute('aria-invalid', 'true');
  else field.removeAttribute('aria-invalid');
}

function failed(v, where, error, button = null) {
  if (button) v.$(button).disabled = false;
  render(v.$(where), failure(failureText(error), { retry: where === '[data-stats]' }));
}

// Each effect of the machine, run over the page handle.
const EFFECTS = {
  draw: drawFrame,
  drawBoard,
  focus: (v, e) => focus(v, e.what),
  address: (v, e) => replaceAddress(e.path),
  asOf: drawAsOf,
  loadStats,
  loadTree,
  drawStats,
  statsFailed: (v, e) => failed(v, '[data-stats]', e.error),
  loadGames,
  drawGames,
  gamesFailed: (v, e) => failed(v, '[data-games]', e.error, '[data-show-games]'),
  fenInvalid: (v) => {
    v.$('[data-fen-error]').textContent = t('exp.invalidFen');
    v.$('#exp-fen').setAttribute('aria-invalid', 'true');
  },
  seqProblem,
  search,
  drawSeq,
  seqFailed: (v, e) => failed(v, '[data-seq-results]', e.error, '[data-seq-search]'),
};

export default async function explorer(ctx) {
  ctx.setHeader(t('exp.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;

  // The page handle the effects run over: the context's services, the element and the machine's state.
  const v = { ctx, api: ctx.api, platform: ctx.platform, s: initialState(ctx.query), $: (sel) => ctx.el.querySelector(sel), dispatch };

  // Runs an event through the machine and its effects; answers when the requests it started are answered.
  function dispatch(event) {
    const result = step(v.s, event);
    v.s = result.state;
    return Promise.all(result.effects.map((effect) => EFFECTS[effect.type]?.(v, effect)));
  }

  ctx.el.onclick = (e) => {
    const hit = (sel) => e.target.closest?.(sel);
    const tab = hit('[data-segment="exp"] [data-key]');
    const cut = hit('[data-cut]');
    const move = hit('[data-play]');
    if (tab) dispatch({ type: 'tab', tab: tab.dataset.key });
    else if (cut) dispatch({ type: 'cut', n: Number(cut.dataset.cut), focus: `[data-cut="${cut.dataset.cut}"]` });
    else if (hit('[data-back-move]')) dispatch({ type: 'backMove' });
    else if (move) dispatch({ type: 'play', uci: move.dataset.play });
    else if (hit('[data-show-games]')) dispatch({ type: 'moreGames' });
    else if (hit('[data-seq-more]')) dispatch({ type: 'moreSeq' });
    else if (hit('[data-stats] [data-retry]')) dispatch({ type: 'retryStats' });
  };
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    const f = e.target.elements;
    if (e.target.matches?.('[data-fen-form]')) dispatch({ type: 'fen', fen: f.fen.value });
    else if (e.target.matches?.('[data-seq-form]')) dispatch({ type: 'search', pgn: f.pgn.value, mode: f.mode.value, chessType: f.chessType.value });
  };
  ctx.listen(ctx.el, 'vk-move', (e) => {
    const m = e.detail;
    if (m && !m.castle960) dispatch({ type: 'play', uci: `${m.from}${m.to}${m.promo ?? ''}` });
  });

  await dispatch({ type: 'start' });
}
