// The explorer's markup: the line of moves, the position tab with its board and FEN form, the statistics card
// with the continuations or the library's moves, the sequence tab and the rows of games.

import { sanText } from '../chess.js';
import { t } from '../i18n.js';
import { html } from '../ui/dom.js';
import { gameRow, wdlBar } from '../ui/parts.js';
import { SEQ_MODES, continuationUci, explorerPath, percents } from './explorer.js';
import { analysisPath } from './openings.js';

const LIMIT_DEFAULT = 3000;

function resultsOf(answer) {
  const r = answer?.results && typeof answer.results === 'object' ? answer.results : answer ?? {};
  const n = (v) => (Number.isFinite(Number(v)) && Number(v) > 0 ? Number(v) : 0);
  return { white: n(r.white), draw: n(r.draw), black: n(r.black), running: n(r.running) };
}

export function gameRows(items) {
  return items.map((item) =>
    gameRow({ ...item, myColor: null }, Number.isInteger(item.halfmove) ? { href: `/partien/${encodeURIComponent(item.gameId)}?zug=${item.halfmove}` } : {}),
  );
}

export function lineBar(line) {
  const moves = line.moves.map((m, i) => {
    const white = (line.plyOffset + i) % 2 === 0;
    const no = white ? html`<span class="ana-no">${Math.floor((line.plyOffset + i) / 2) + line.firstNo}.</span> ` : i === 0 ? html`<span class="ana-no">${line.firstNo}…</span> ` : '';
    const current = i === line.moves.length - 1;
    return html`${no}<button type="button" class="${current ? 'ana-move is-current' : 'ana-move'}" data-cut="${i + 1}" aria-current="${current ? 'true' : 'false'}">${sanText(m.san, 'en')}</button> `;
  });
  return html`<nav class="exp-line" aria-label="${t('exp.line')}"><button type="button" class="btn btn-secondary" data-cut="0" aria-current="${line.moves.length ? 'false' : 'true'}">${t('exp.start')}</button> ${moves}</nav>`;
}

export function positionTab(s) {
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

export function statsCard(answer, tree, fen) {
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

export function sequenceTab(s) {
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
