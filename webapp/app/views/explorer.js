// The explorer: on the position tab, moves on the board (or a pasted FEN) and the continuations the
// service's games played from there, with results and the games themselves; on the sequence tab, games
// found by a sequence of moves. Members only; only reading requests, nothing is ever sent as a move.
// The page's states and transitions live in app/explorer-page.js; this view draws a state, reads what the
// member did and runs the effects (requests, drawing, focus, the address).

import { PATH, explorerErrorKey } from '../explorer.js';
import { initialState, step } from '../explorer-page.js';
import { formatDate, t } from '../i18n.js';
import '../ui/board.js';
import { html, render } from '../ui/dom.js';
import { errorText, failure, loading, membersGate, segment } from '../ui/parts.js';
import { gameRows, positionTab, sequenceTab, statsCard } from './explorer/markup.js';

const STATS_TTL = 300000;
const TREE_TTL = 600000;
const PAGE = 50;
const SEQ_MAX_DEFAULT = 500;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="explorer">${tpl}</div>`);
const failureText = (err) => {
  const key = explorerErrorKey(err);
  return key ? t(key) : errorText(err);
};

function replaceAddress(path) {
  try {
    history.replaceState(history.state, '', path);
  } catch {
    // Without a usable history the explorer still works; only the address stays behind.
  }
}

const FOCUS = { board: 'vk-board', back: '[data-back-move]', fen: '#exp-fen' };

export default async function explorer(ctx) {
  const { api, platform } = ctx;
  ctx.setHeader(t('exp.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;

  let s = initialState(ctx.query);
  const $ = (sel) => ctx.el.querySelector(sel);

  function drawFrame() {
    draw(
      ctx,
      html`${segment([{ key: 'position', label: t('exp.position') }, { key: 'sequence', label: t('exp.sequence') }], s.tab, 'exp')}
        <p class="muted" data-as-of ${s.asOf ? '' : 'hidden'}>${s.asOf ? t('exp.asOf', { date: formatDate(s.asOf, true) }) : ''}</p>
        <div data-tab>${s.tab === 'sequence' ? sequenceTab(s) : positionTab(s)}</div>`,
    );
    if (s.tab === 'position') drawBoard();
  }

  function drawBoard() {
    const board = $('vk-board');
    board.coords = platform.prefs.get('coords', true) !== false;
    board.orientation = 'white';
    board.setPosition(s.line.fen, 'std');
    const last = s.line.moves.at(-1);
    board.lastMove = last ? { from: last.uci.slice(0, 2), to: last.uci.slice(2, 4) } : null;
    board.interactive = true;
    board.label = t('exp.boardLabel');
  }

  function drawAsOf() {
    const line = $('[data-as-of]');
    if (!line) return;
    line.textContent = t('exp.asOf', { date: formatDate(s.asOf, true) });
    line.hidden = false;
  }

  function focus(what) {
    const sel = FOCUS[what] ?? what;
    if (what === 'board') $(sel)?.focus?.({ preventScroll: true });
    else $(sel)?.focus({ preventScroll: true });
  }

  // ---- requests: each answers its run, and the machine drops the answers of older runs

  async function request(path, query, opts, ok, fail) {
    let answer;
    try {
      answer = await api.get(path, query, opts);
    } catch (error) {
      if (ctx.isCurrent()) await dispatch(fail(error));
      return;
    }
    if (ctx.isCurrent()) await dispatch(ok(answer));
  }

  function loadStats({ run, fen }) {
    const gamesCard = $('[data-games-card]');
    gamesCard.hidden = true;
    render(gamesCard, html`<h2 class="card-title" data-games-title hidden></h2><div data-games></div><p><button type="button" class="btn btn-secondary" data-show-games>${t('exp.showGames')}</button></p>`);
    render($('[data-stats]'), loading());
    return request('/api/explorer/position', { fen }, { ttl: STATS_TTL }, (answer) => ({ type: 'statsAnswer', run, answer }), (error) => ({ type: 'statsFailed', run, error }));
  }

  async function loadTree({ run, answer, moves }) {
    let tree = [];
    try {
      const found = await api.get('/api/themes/tree', { moves }, { auth: false, ttl: TREE_TTL });
      tree = Array.isArray(found?.next) ? found.next : [];
    } catch {
      // Without the library's moves the card still says why there are no figures.
    }
    if (ctx.isCurrent()) await dispatch({ type: 'treeAnswer', run, answer, tree });
  }

  function drawStats({ answer, tree, fen }) {
    render($('[data-stats]'), statsCard(answer, tree, fen));
    // The games card offers its button only for a position with games and figures.
    $('[data-games-card]').hidden = Boolean(answer?.limited) || !(Number(answer?.total) > 0);
  }

  function loadGames({ run, page, fen }) {
    $('[data-show-games]').disabled = true;
    if (page === 1) render($('[data-games]'), loading());
    return request(
      '/api/explorer/position/games',
      { fen, page, pageSize: PAGE },
      { ttl: STATS_TTL },
      (answer) => ({ type: 'gamesAnswer', run, page, answer }),
      (error) => ({ type: 'gamesFailed', run, error }),
    );
  }

  function drawGames() {
    const title = $('[data-games-title]');
    title.textContent = t('exp.games', { n: Number.isFinite(s.games.total) ? s.games.total : s.games.items.length });
    title.hidden = false;
    render($('[data-games]'), html`<div class="game-list">${gameRows(s.games.items)}</div>`);
    const button = $('[data-show-games]');
    button.textContent = t('common.more');
    button.disabled = false;
    button.hidden = !s.games.hasMore;
  }

  function search({ run, page, query }) {
    const results = $('[data-seq-results]');
    $('[data-seq-search]').disabled = true;
    results.hidden = false;
    if (page === 1) render(results, html`<p>${t('exp.searching')}</p>`);
    return request(
      '/api/explorer/sequence',
      { ...query, page, pageSize: PAGE },
      { ttl: STATS_TTL },
      (answer) => ({ type: 'seqAnswer', run, page, answer }),
      (error) => ({ type: 'seqFailed', run, error }),
    );
  }

  function drawSeq({ total, limited, hasMore }) {
    $('[data-seq-search]').disabled = false;
    render(
      $('[data-seq-results]'),
      html`<h2 class="card-title">${t('exp.found', { n: total })}</h2>${
        limited ? html`<p class="muted">${t('exp.firstOnly', { n: Number(limited.max) || SEQ_MAX_DEFAULT })}</p>` : ''
      }<div class="game-list">${gameRows(s.seq.items)}</div>${hasMore ? html`<p><button type="button" class="btn btn-secondary" data-seq-more>${t('common.more')}</button></p>` : ''}`,
    );
  }

  function seqProblem({ key }) {
    const field = $('#exp-seq');
    $('[data-seq-error]').textContent = key ? t(key) : '';
    if (key) field.setAttribute('aria-invalid', 'true');
    else field.removeAttribute('aria-invalid');
  }

  function failed(where, error, button = null) {
    if (button) $(button).disabled = false;
    render($(where), failure(failureText(error), { retry: where === '[data-stats]' }));
  }

  const EFFECTS = {
    draw: drawFrame,
    drawBoard,
    focus: (e) => focus(e.what),
    address: (e) => replaceAddress(e.path),
    asOf: drawAsOf,
    loadStats,
    loadTree,
    drawStats,
    statsFailed: (e) => failed('[data-stats]', e.error),
    loadGames,
    drawGames,
    gamesFailed: (e) => failed('[data-games]', e.error, '[data-show-games]'),
    fenInvalid: () => {
      $('[data-fen-error]').textContent = t('exp.invalidFen');
      $('#exp-fen').setAttribute('aria-invalid', 'true');
    },
    seqProblem,
    search,
    drawSeq,
    seqFailed: (e) => failed('[data-seq-results]', e.error, '[data-seq-search]'),
  };

  // Runs an event through the machine and its effects; answers when the requests it started are answered.
  function dispatch(event) {
    const result = step(s, event);
    s = result.state;
    return Promise.all(result.effects.map((effect) => EFFECTS[effect.type]?.(effect)));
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
