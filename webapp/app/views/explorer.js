// The explorer: on the position tab, moves on the board (or a pasted FEN) and the continuations the
// service's games played from there, with results and the games themselves; on the sequence tab, games
// found by a sequence of moves. Members only; only reading requests, nothing is ever sent as a move.

import { get } from '../api.js';
import { START_FEN, sanText } from '../chess.js';
import {
  PATH,
  SEQ_MODES,
  cleanSequence,
  continuationUci,
  cutLine,
  explorerErrorKey,
  explorerPath,
  extendLine,
  lineCodes,
  parseMoves,
  percents,
  sequenceProblem,
  validFen,
} from '../explorer.js';
import { formatDate, t } from '../i18n.js';
import { analysisPath } from '../tools/openings.js';
import * as platform from '../platform.js';
import '../ui/board.js';
import { html, render } from '../ui/dom.js';
import { errorText, failure, gameRow, loading, membersGate, segment, wdlBar } from '../ui/parts.js';

const STATS_TTL = 300000;
const TREE_TTL = 600000;
const PAGE = 50;
const LIMIT_DEFAULT = 3000;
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

function resultsOf(answer) {
  const r = answer?.results && typeof answer.results === 'object' ? answer.results : answer ?? {};
  const n = (v) => (Number.isFinite(Number(v)) && Number(v) > 0 ? Number(v) : 0);
  return { white: n(r.white), draw: n(r.draw), black: n(r.black), running: n(r.running) };
}

function gameRows(items) {
  return items.map((item) =>
    gameRow({ ...item, myColor: null }, Number.isInteger(item.halfmove) ? { href: `/partien/${encodeURIComponent(item.gameId)}?zug=${item.halfmove}` } : {}),
  );
}

// ---------------------------------------------------------------------------------------------- markup

function lineBar(line) {
  const moves = line.moves.map((m, i) => {
    const white = (line.plyOffset + i) % 2 === 0;
    const no = white ? html`<span class="ana-no">${Math.floor((line.plyOffset + i) / 2) + line.firstNo}.</span> ` : i === 0 ? html`<span class="ana-no">${line.firstNo}…</span> ` : '';
    const current = i === line.moves.length - 1;
    return html`${no}<button type="button" class="${current ? 'ana-move is-current' : 'ana-move'}" data-cut="${i + 1}" aria-current="${current ? 'true' : 'false'}">${sanText(m.san, 'en')}</button> `;
  });
  return html`<nav class="exp-line" aria-label="${t('exp.line')}"><button type="button" class="${line.moves.length ? 'ana-move' : 'ana-move is-current'}" data-cut="0">${t('exp.start')}</button> ${moves}</nav>`;
}

function positionTab(s) {
  const line = { ...s.line, ...numbering(s.root) };
  return html`<div class="game-layout">
    <div class="board-col">
      <vk-board class="exp-board"></vk-board>
      ${lineBar(line)}
      <div class="btn-row"><button type="button" class="btn btn-secondary" data-back-move ${s.line.moves.length ? '' : 'disabled'}>${t('exp.backMove')}</button><a class="btn btn-secondary" href="${analysisPath(s.line.fen, explorerPath({ fen: s.root, moves: s.line.moves }))}" data-link data-analysis>${t('ana.open')}</a></div>
      <details class="card exp-fen" ${s.fenOpen ? 'open' : ''}><summary>${t('exp.fen')}</summary>
        <form data-fen-form novalidate><p class="field"><label class="sr-only" for="exp-fen">${t('exp.fen')}</label><input id="exp-fen" name="fen" autocomplete="off" spellcheck="false" value="${s.line.fen}" aria-describedby="exp-fen-error"></p>
        <p class="field-error" id="exp-fen-error" role="alert" data-fen-error>${s.fenError}</p>
        <p><button type="submit" class="btn btn-secondary">${t('exp.fenApply')}</button></p></form>
      </details>
    </div>
    <div class="side-col">
      <section class="card" aria-live="polite" data-stats></section>
      <section class="card" data-games-card hidden></section>
    </div>
  </div>`;
}

function numbering(fen) {
  const fields = String(fen).split(/\s+/);
  const no = /^\d+$/.test(fields[5] ?? '') && Number(fields[5]) > 0 ? Number(fields[5]) : 1;
  return { plyOffset: fields[1] === 'b' ? 1 : 0, firstNo: no };
}

function statsCard(answer, tree, fen) {
  if (answer.limited) {
    const playable = tree.map((item) => ({ item, uci: continuationUci(item, fen) })).filter((x) => x.uci);
    return html`<p>${t('exp.tooMany', { n: Number(answer.limited.moreThan) || LIMIT_DEFAULT })}</p>${
      playable.length
        ? html`<h2 class="card-title">${t('exp.fromLibrary')}</h2><table class="exp-table"><thead><tr><th scope="col">${t('exp.move')}</th><th scope="col">${t('exp.themes')}</th></tr></thead><tbody>${playable.map(
            ({ item, uci }) => html`<tr><td><button type="button" class="ana-move" data-play="${uci}">${sanText(item.pgn, 'de')}</button></td><td>${Number(item.themes) || 0}</td></tr>`,
          )}</tbody></table>`
        : ''
    }`;
  }
  const r = resultsOf(answer);
  const played = r.white + r.draw + r.black;
  const p = percents(r);
  const next = (Array.isArray(answer.next) ? answer.next : []).map((item) => ({ item, uci: continuationUci(item, fen) })).filter((x) => x.uci);
  return html`<h2 class="card-title">${t('exp.result', { n: Number(answer.total) || 0 })}</h2>${
    played
      ? html`${wdlBar(p)}<p class="muted">${t('exp.wdl', { w: p.white, d: p.draw, b: p.black })}${r.running ? ` · ${t('exp.running', { n: r.running })}` : ''}</p>`
      : html`<p class="muted">${t('exp.noGames')}</p>`
  }${
    next.length
      ? html`<table class="exp-table"><thead><tr><th scope="col">${t('exp.move')}</th><th scope="col">${t('exp.count')}</th><th scope="col">${t('exp.score')}</th></tr></thead><tbody>${next.map(({ item, uci }) => {
          const q = percents(item);
          const label = item.san ? sanText(item.san, 'en') : sanText(item.pgn, 'de');
          return html`<tr><td><button type="button" class="ana-move" data-play="${uci}">${label}</button></td><td>${Number(item.games) || 0}</td><td><span class="sr-only">${t('exp.wdl', { w: q.white, d: q.draw, b: q.black })}</span>${wdlBar(q)}</td></tr>`;
        })}</tbody></table>`
      : ''
  }`;
}

function sequenceTab(s) {
  const opt = (value, label, current) => html`<option value="${value}" ${value === current ? 'selected' : ''}>${label}</option>`;
  return html`<form class="card" data-seq-form novalidate>
      <p class="field"><label for="exp-seq">${t('exp.seqMoves')}</label><br><input id="exp-seq" name="pgn" autocomplete="off" spellcheck="false" value="${s.seq.pgn}" placeholder="e4 c5 Sf3 d6" aria-describedby="exp-seq-hint exp-seq-error"><br><small class="muted" id="exp-seq-hint">${t('exp.seqHint')}</small></p>
      <p class="field"><label for="exp-mode">${t('exp.seqMode')}</label><br><select id="exp-mode" name="mode">${SEQ_MODES.map((m) => opt(m, t(`exp.seqMode.${m}`), s.seq.mode))}</select></p>
      <p class="field"><label for="exp-variant">${t('play.variant')}</label><br><select id="exp-variant" name="chessType">${opt('std', t('play.classic'), s.seq.chessType)}${opt('c960', t('play.c960'), s.seq.chessType)}</select></p>
      <p class="field-error" id="exp-seq-error" role="alert" data-seq-error></p>
      <p><button type="submit" class="btn" data-seq-search>${t('exp.seqSearch')}</button></p>
    </form>
    <section class="card" aria-live="polite" data-seq-results hidden></section>`;
}

// ---------------------------------------------------------------------------------------------- view

export default async function explorer(ctx) {
  ctx.setHeader(t('exp.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;

  const fenParam = typeof ctx.query.fen === 'string' ? ctx.query.fen.trim() : '';
  const root = validFen(fenParam) ? fenParam : START_FEN;
  const s = {
    tab: ctx.query.tab === 'zugfolge' ? 'sequence' : 'position',
    root,
    line: parseMoves(ctx.query.zuege, root),
    fenOpen: false,
    fenError: '',
    asOf: null,
    games: { items: [], total: 0, page: 0, hasMore: false },
    seq: { pgn: typeof ctx.query.pgn === 'string' ? ctx.query.pgn : '', mode: 'start', chessType: 'std', items: [], page: 0, query: null },
  };
  let statsRun = 0;
  let gamesRun = 0;
  let seqRun = 0;
  const $ = (sel) => ctx.el.querySelector(sel);

  function drawFrame() {
    draw(
      ctx,
      html`${segment([{ key: 'position', label: t('exp.position') }, { key: 'sequence', label: t('exp.sequence') }], s.tab, 'exp')}
        <p class="muted" data-as-of ${s.asOf ? '' : 'hidden'}>${s.asOf ? t('exp.asOf', { date: formatDate(s.asOf, true) }) : ''}</p>
        <div data-tab>${s.tab === 'sequence' ? sequenceTab(s) : positionTab(s)}</div>`,
    );
    if (s.tab === 'position') setUpBoard();
  }

  function noteAsOf(answer) {
    if (!answer?.dataAsOf) return;
    s.asOf = answer.dataAsOf;
    const line = $('[data-as-of]');
    if (!line) return;
    line.textContent = t('exp.asOf', { date: formatDate(s.asOf, true) });
    line.hidden = false;
  }

  function setUpBoard() {
    const board = $('vk-board');
    board.coords = platform.prefs.get('coords', true) !== false;
    board.orientation = 'white';
    board.setPosition(s.line.fen, 'std');
    const last = s.line.moves.at(-1);
    board.lastMove = last ? { from: last.uci.slice(0, 2), to: last.uci.slice(2, 4) } : null;
    board.interactive = true;
    board.label = t('exp.boardLabel');
  }

  // ---- position tab

  function lineChanged(line, focus = null) {
    s.line = line;
    s.fenError = '';
    replaceAddress(explorerPath({ fen: s.root, moves: s.line.moves }));
    drawFrame();
    if (focus === 'board') $('vk-board')?.focus?.({ preventScroll: true });
    else if (focus) $(focus)?.focus({ preventScroll: true });
    loadStats();
  }

  function play(uci, focus) {
    const next = extendLine(s.line, uci, s.root);
    if (!next) {
      setUpBoard();
      return;
    }
    lineChanged(next, focus);
  }

  async function loadStats() {
    const mine = ++statsRun;
    gamesRun++;
    s.games = { items: [], total: 0, page: 0, hasMore: false };
    const gamesCard = $('[data-games-card]');
    gamesCard.hidden = true;
    render(gamesCard, html`<h2 class="card-title" data-games-title hidden></h2><div data-games></div><p><button type="button" class="btn btn-secondary" data-show-games>${t('exp.showGames')}</button></p>`);
    const card = $('[data-stats]');
    render(card, loading());
    const fen = s.line.fen;
    let answer;
    try {
      answer = await get('/api/explorer/position', { fen }, { ttl: STATS_TTL });
    } catch (err) {
      if (!ctx.isCurrent() || mine !== statsRun) return;
      render(card, failure(failureText(err), { retry: true }));
      return;
    }
    if (!ctx.isCurrent() || mine !== statsRun) return;
    noteAsOf(answer);
    let tree = [];
    if (answer?.limited && s.root === START_FEN) {
      try {
        const found = await get('/api/themes/tree', { moves: lineCodes(s.line) }, { auth: false, ttl: TREE_TTL });
        tree = Array.isArray(found?.next) ? found.next : [];
      } catch {
        // Without the library's moves the card still says why there are no figures.
      }
      if (!ctx.isCurrent() || mine !== statsRun) return;
    }
    render(card, statsCard(answer ?? {}, tree, fen));
    // The games card offers its button only for a position with games and figures.
    $('[data-games-card]').hidden = Boolean(answer?.limited) || !(Number(answer?.total) > 0);
  }

  async function loadGames(page) {
    const mine = ++gamesRun;
    const list = $('[data-games]');
    const button = $('[data-show-games]');
    button.disabled = true;
    if (page === 1) render(list, loading());
    let answer;
    try {
      answer = await get('/api/explorer/position/games', { fen: s.line.fen, page, pageSize: PAGE }, { ttl: STATS_TTL });
    } catch (err) {
      if (!ctx.isCurrent() || mine !== gamesRun) return;
      button.disabled = false;
      render(list, failure(failureText(err)));
      return;
    }
    if (!ctx.isCurrent() || mine !== gamesRun) return;
    const items = Array.isArray(answer?.items) ? answer.items.filter((i) => i && typeof i === 'object') : [];
    s.games = { items: page === 1 ? items : [...s.games.items, ...items], page, hasMore: answer?.hasMore === true, total: Number(answer?.total) };
    const title = $('[data-games-title]');
    title.textContent = t('exp.games', { n: Number.isFinite(s.games.total) ? s.games.total : s.games.items.length });
    title.hidden = false;
    render(list, html`<div class="game-list">${gameRows(s.games.items)}</div>`);
    button.textContent = t('common.more');
    button.disabled = false;
    button.hidden = !s.games.hasMore;
  }

  function applyFen(form) {
    const fen = form.elements.fen.value.trim();
    if (!validFen(fen)) {
      const error = $('[data-fen-error]');
      error.textContent = t('exp.invalidFen');
      form.elements.fen.setAttribute('aria-invalid', 'true');
      return;
    }
    s.root = fen;
    s.fenOpen = true;
    lineChanged(parseMoves('', fen), '#exp-fen');
  }

  // ---- sequence tab

  async function search(page) {
    const results = $('[data-seq-results]');
    const button = $('[data-seq-search]');
    const mine = ++seqRun;
    button.disabled = true;
    results.hidden = false;
    if (page === 1) render(results, html`<p>${t('exp.searching')}</p>`);
    let answer;
    try {
      answer = await get('/api/explorer/sequence', { ...s.seq.query, page, pageSize: PAGE }, { ttl: STATS_TTL });
    } catch (err) {
      if (!ctx.isCurrent() || mine !== seqRun) return;
      button.disabled = false;
      render(results, failure(failureText(err)));
      return;
    }
    if (!ctx.isCurrent() || mine !== seqRun) return;
    button.disabled = false;
    noteAsOf(answer);
    const items = Array.isArray(answer?.items) ? answer.items.filter((i) => i && typeof i === 'object') : [];
    s.seq.items = page === 1 ? items : [...s.seq.items, ...items];
    s.seq.page = page;
    const total = Number.isFinite(Number(answer?.total)) ? Number(answer.total) : s.seq.items.length;
    render(
      results,
      html`<h2 class="card-title">${t('exp.found', { n: total })}</h2>${
        answer?.limited ? html`<p class="muted">${t('exp.firstOnly', { n: Number(answer.limited.max) || SEQ_MAX_DEFAULT })}</p>` : ''
      }<div class="game-list">${gameRows(s.seq.items)}</div>${answer?.hasMore === true ? html`<p><button type="button" class="btn btn-secondary" data-seq-more>${t('common.more')}</button></p>` : ''}`,
    );
  }

  function startSearch(form) {
    const error = $('[data-seq-error]');
    s.seq.pgn = form.elements.pgn.value;
    s.seq.mode = SEQ_MODES.includes(form.elements.mode.value) ? form.elements.mode.value : 'start';
    s.seq.chessType = form.elements.chessType.value === 'c960' ? 'c960' : 'std';
    const problem = sequenceProblem(s.seq.pgn);
    error.textContent = problem ? t(problem) : '';
    if (problem) {
      form.elements.pgn.setAttribute('aria-invalid', 'true');
      return;
    }
    form.elements.pgn.removeAttribute('aria-invalid');
    s.seq.query = { pgn: cleanSequence(s.seq.pgn), mode: s.seq.mode, chessType: s.seq.chessType };
    search(1);
  }

  // ---- wiring

  function switchTab(tab) {
    if (tab === s.tab) return;
    s.tab = tab;
    replaceAddress(tab === 'sequence' ? `${PATH}?tab=zugfolge` : explorerPath({ fen: s.root, moves: s.line.moves }));
    drawFrame();
    if (tab === 'position') loadStats();
  }

  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="exp"] [data-key]');
    if (tab) {
      switchTab(tab.dataset.key);
      return;
    }
    const cut = e.target.closest?.('[data-cut]');
    if (cut) {
      lineChanged(cutLine(s.line, Number(cut.dataset.cut), s.root), `[data-cut="${cut.dataset.cut}"]`);
      return;
    }
    if (e.target.closest?.('[data-back-move]')) {
      if (s.line.moves.length) lineChanged(cutLine(s.line, s.line.moves.length - 1, s.root), '[data-back-move]');
      return;
    }
    const move = e.target.closest?.('[data-play]');
    if (move) {
      play(move.dataset.play, 'board');
      return;
    }
    if (e.target.closest?.('[data-show-games]')) {
      loadGames(s.games.page + 1);
      return;
    }
    if (e.target.closest?.('[data-seq-more]')) {
      search(s.seq.page + 1);
      return;
    }
    if (e.target.closest?.('[data-stats] [data-retry]')) loadStats();
  };
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    if (e.target.matches?.('[data-fen-form]')) applyFen(e.target);
    else if (e.target.matches?.('[data-seq-form]')) startSearch(e.target);
  };
  ctx.listen(ctx.el, 'vk-move', (e) => {
    const m = e.detail;
    if (m && !m.castle960) play(`${m.from}${m.to}${m.promo ?? ''}`, 'board');
  });

  drawFrame();
  if (s.tab === 'position') await loadStats();
}
