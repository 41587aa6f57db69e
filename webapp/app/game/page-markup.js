// The markup of the game page, drawn from its state: player bars with the clock line, status, meta, banners,
// the confirm area with the sequence editor, the typed-move form, the sequence cards, actions, the time card
// and the move list. No state of its own and no handlers; the view wires them by data attributes.

import { lastMoveText, pairMoves, sanText } from '../chess.js';
import * as C from '../clock.js';
import { acceptDepths } from '../ezf.js';
import { formatDate, relTime, t } from '../i18n.js';
import { hasProfiles, playerPath } from '../routes.js';
import { html } from '../ui/dom.js';
import { realName, resultText, withName } from '../ui/parts.js';
import { endReasonText } from './end-reason.js';
import * as G from './page-rules.js';

const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

function playerName(p) {
  const name = html`<strong>${p?.nick ?? '?'}</strong>${realName(p?.realName)}`;
  return hasProfiles() && p?.nick ? html`<a href="${playerPath(p.nick)}">${name}</a>` : name;
}

export function clockLine(game, colour) {
  const parts = [];
  const side = C.sideText(game.clock?.[colour], t);
  if (side) {
    parts.push(html`<span class="${`clock clock-${side.level}`}">${side.level === 'over' ? html`<b>⚠ </b>` : ''}${side.text}</span>`);
  }
  const play = game.playTime?.[colour];
  if (play && typeof play === 'object') {
    parts.push(
      html`<span class="${play.timeTrouble ? 'clock clock-over' : 'clock'}">${C.playTimeText(play, t)}${play.timeTrouble ? ` · ${t('clock.trouble')}` : ''}</span>`,
    );
  }
  for (const v of C.vacations(game.clock?.[colour])) {
    parts.push(html`<span class="chip">${t(`clock.vac.${v.kind}`, { date: formatDate(v.until) })}</span>`);
  }
  return parts.length ? html`<div class="clock-line">${parts}</div>` : '';
}

export function playerBar(state, colour) {
  const game = state.game;
  const d = G.derive(game, state.flipped);
  let chip = '';
  if (d.running && d.toMove === colour) {
    if (!d.myColor) chip = html`<span class="chip">${t('game.toMove')}</span>`;
    else if (colour === d.myColor) chip = html`<span class="chip chip-turn">${t('games.yourTurn')}</span>`;
    else chip = html`<span class="chip">${t('games.theirTurn')}</span>`;
  }
  const p = game[colour];
  return html`<div class="${`player-bar player-${colour}`}"><span class="${`stone stone-${colour}`}" role="img" aria-label="${t(`game.${colour}`)}"></span><span class="player-name">${playerName(p)}${
    isNum(p?.elo) ? html` <small class="muted">${p.elo}</small>` : ''
  }</span>${chip}${d.running ? clockLine(game, colour) : ''}</div>`;
}

function statusLine(state) {
  const game = state.game;
  const st = G.statusOf(state);
  if (st.kind === 'finished') {
    const reason = endReasonText(game, t, withName);
    const result = resultText(game.result);
    const base = reason ? t('game.finishedReason', { result, reason }) : t('game.finished', { result });
    return html`<p class="game-status" data-status="finished">${base}${game.endedAt ? ` · ${t('game.endedOn', { date: formatDate(game.endedAt) })}` : ''}</p>`;
  }
  if (st.kind === 'myTurn') return html`<p class="game-status" data-status="my-turn"><strong>${t('game.yourTurn')}</strong></p>`;
  return html`<p class="game-status" data-status="waiting">${t('game.opponentTurn', { nick: withName(st.player?.nick ?? '?', st.player?.realName) })}</p>`;
}

function meta(state, now) {
  const game = state.game;
  const moves = Array.isArray(game.moves) ? game.moves : [];
  const last = moves.at(-1);
  let lastLine = '';
  if (last) {
    const at = last.playedAt ?? game.lastMoveAt;
    const date = at ? formatDate(at, true) : '';
    const rel = at ? relTime(at, now) : '';
    lastLine = html`<p class="muted" data-last-move>${t('game.lastMove', { san: lastMoveText(last.movePGN, moves.length) || last.move })}${date ? ` · ${date}` : ''}${
      rel && rel !== formatDate(at) ? ` (${rel})` : ''
    }</p>`;
  }
  return html`<div class="game-meta"><p>${t('game.idLabel', { id: game.id })} <button type="button" class="btn-link" data-act="copyId">${t('game.copyId')}</button></p>${lastLine}</div>`;
}

function drawOfferBanner(state) {
  const opp = state.game[G.derive(state.game).opponent];
  return html`<div class="banner" role="status" data-draw-offer><p>${t('game.drawOffered', { nick: opp?.nick ?? '?' })}</p><button type="button" class="btn" data-act="acceptDraw">${t('game.acceptDraw')}</button></div>`;
}

function sanList(sans) {
  return sans.map((s) => sanText(s, 'en')).join(' ');
}

function seqEditor(state) {
  const seq = state.seq;
  const opp = state.game[G.derive(state.game).opponent];
  const odd = seq.moves.length % 2 === 1;
  const ready = odd && seq.moves.length >= 3;
  return html`<div class="confirm ezf-edit" role="group" aria-labelledby="ezf-edit-title"><h2 class="card-title" id="ezf-edit-title">${t('ezf.title')}</h2>
    <ol class="ezf-moves">${seq.sans.map((s, i) => html`<li class="${i % 2 === 0 ? 'ezf-m-own' : 'ezf-m-opp'}">${sanText(s, 'en')}</li>`)}</ol>
    <p>${odd ? t('ezf.expectOpp', { nick: opp?.nick ?? '?' }) : t('ezf.yourReply')}</p>
    <p class="muted">${t('ezf.hint')}</p>
    <p class="field"><label for="ezf-name">${t('ezf.name')}</label><br><input id="ezf-name" name="ezfName" maxlength="50" value="${seq.name}"></p>
    <p><label><input type="checkbox" name="ezfSecret" ${seq.geheim ? 'checked' : ''}> ${t('ezf.secret')}</label></p>
    ${ready ? '' : html`<p class="muted" data-need-odd>${t('ezf.needOdd')}</p>`}
    <div class="btn-row"><button type="button" class="btn btn-secondary" data-act="ezfRemoveLast" ${seq.moves.length <= 1 ? 'disabled' : ''}>${t('ezf.removeLast')}</button><button type="button" class="btn btn-secondary" data-act="ezfCancel">${t('common.cancel')}</button><button type="button" class="btn" data-act="ezfDone" ${ready ? '' : 'disabled'}>${t('ezf.done')}</button></div>
  </div>`;
}

function confirmBar(state, env) {
  const san = G.pendingText(state.pending, G.baseFen(state));
  if (state.waiting) {
    return html`<div class="confirm confirm-waiting" role="status"><span class="chip chip-queued">${t('games.waiting')}</span> <span>${t('game.waiting', { san })}</span><div class="btn-row"><button type="button" class="btn btn-secondary" data-act="undo">${t('game.undo')}</button><button type="button" class="btn" data-act="sendNow" ${state.sending ? 'disabled' : ''}>${t('game.sendNow')}</button></div></div>`;
  }
  const claimable = G.claimable(state.drawClaim, state.pending);
  return html`<div class="confirm" role="group" aria-label="${t('game.confirm', { san: '' })}">
    ${state.accepted ? html`<p class="muted">${t('ezf.accepted', { moves: sanList(state.accepted.sans) })}</p>` : ''}
    <p class="confirm-question">${t('game.confirm', { san })}</p>
    ${
      state.proposal
        ? html`<p data-ezf-attached>${t('ezf.attached', { moves: sanList(state.proposal.sans) })} <button type="button" class="btn-link" data-act="ezfRemove">${t('ezf.remove')}</button></p>`
        : G.isC960(state.game) || G.isDeviceCopy(state.game)
          ? ''
          : html`<p><button type="button" class="btn btn-secondary" data-act="ezfAttach">+ ${t('ezf.attach')}</button></p>`
    }
    <p><label><input type="checkbox" name="offerDraw" ${env.offerDraw ? 'checked' : ''}> ${t('game.offerDraw')}</label></p>
    ${claimable ? html`<p><label><input type="checkbox" name="claimDraw" ${env.claimDraw ? 'checked' : ''}> ${t('game.claimDraw')}</label></p>` : ''}
    <p class="field"><label for="game-message">${t('game.message')}</label><br><textarea id="game-message" name="message" rows="1" maxlength="2000" class="grow">${state.message}</textarea></p>
    <div class="btn-row"><button type="button" class="btn btn-secondary" data-act="undo">${t('game.undo')}</button><button type="button" class="btn" data-act="send" ${state.sending ? 'disabled' : ''}>${t('game.send')}</button></div>
  </div>`;
}

function confirmArea(state, env) {
  if (state.seq) return html`<div class="confirm-area">${seqEditor(state)}</div>`;
  if (!state.pending) return html`<div class="confirm-area"></div>`;
  return html`<div class="confirm-area">${confirmBar(state, env)}</div>`;
}

function typeForm(state) {
  const d = G.derive(state.game, state.flipped);
  if (!state.seq && !(d.myTurn && !state.pending && !state.waiting && state.viewPly == null)) return '';
  return html`<form class="type-move" data-form="type" novalidate>
    <label for="game-type">${t('game.typeMove')}</label>
    <div class="type-row"><input id="game-type" name="move" placeholder="${t('game.typeMove')}" autocomplete="off" autocapitalize="off" autocorrect="off" spellcheck="false" aria-describedby="game-type-hint game-type-error"><button type="submit" class="btn">${t('game.typeOk')}</button></div>
    <small class="muted" id="game-type-hint">${t(G.typeHintKey(state.game))}</small>
    <p class="field-error" id="game-type-error" role="status" aria-live="polite"></p>
  </form>`;
}

function seqMoves(pgn, ownEven) {
  const list = Array.isArray(pgn) ? pgn : [];
  return html`<span class="ezf-line">${list.map((s, i) => html`<span class="${(i % 2 === 0) === ownEven ? 'ezf-m-own' : 'ezf-m-opp'}">${sanText(s, 'de')}</span> `)}</span>`;
}

function sequenceCards(state) {
  const d = G.derive(state.game, state.flipped);
  const out = [];
  if (state.accepted && !state.pending) {
    out.push(html`<div class="banner" role="status" data-accepted><p>${t('ezf.accepted', { moves: sanList(state.accepted.sans) })}</p><button type="button" class="btn btn-secondary" data-act="ezfRelease">${t('ezf.release')}</button></div>`);
  }
  if (d.myTurn && !state.pending && !state.accepted && !state.seq && state.oppSeqs.length) {
    const opp = state.game[d.opponent];
    out.push(html`<section class="card ezf-opp" data-ezf="opponent"><h2 class="card-title">${t('ezf.oppTitle', { nick: withName(opp?.nick ?? '?', opp?.realName) })}</h2>${state.oppSeqs.map(
      (s) => html`<div class="ezf-item">${s.text ? html`<strong>${s.text}</strong> ` : ''}${seqMoves(s.pgnzugfolge, true)}<div class="btn-row">${acceptDepths(s.qmvzugfolge.length).map(
        (n) => html`<button type="button" class="btn btn-secondary" data-act="ezfAccept" data-ezf-id="${s.id}" data-n="${n}">${t('ezf.acceptN', { n })}</button>`,
      )}</div></div>`,
    )}</section>`);
  }
  if (!d.myTurn && state.mySeqs.length) {
    out.push(html`<section class="card ezf-opp" data-ezf="mine"><h2 class="card-title">${t('ezf.mineTitle')}</h2>${state.mySeqs.map(
      (s) => html`<div class="ezf-item">${s.text ? html`<strong>${s.text}</strong> ` : ''}${s.geheim ? html`<span class="chip">${t('ezf.secretShort')}</span> ` : ''}${seqMoves(s.pgnzugfolge, false)}<div class="btn-row"><button type="button" class="btn btn-danger" data-act="ezfWithdraw" data-ezf-id="${s.id}">${t('ezf.withdraw')}</button></div></div>`,
    )}</section>`);
  }
  return out;
}

function actionButtons(state, env) {
  const b = (act, label, extra = '') => html`<button type="button" class="btn btn-secondary" data-act="${act}">${label}${extra}</button>`;
  const out = G.actions(state, env).map((a) => {
    switch (a) {
      case 'flip':
        return b('flip', t('game.flip'));
      case 'share':
        return b('share', t('game.share'));
      case 'window':
        return b('window', t('win.open'));
      case 'analysis':
        return html`<a class="btn btn-secondary" href="${G.analysisHref(state)}" data-analysis>${t('ana.open')}</a>`;
      case 'watchGuest':
        return b('watchGuest', t('game.watch'), html`<span class="sr-only"> ${t('guest.short')}</span>`);
      case 'watch':
        return b('watch', t('game.watch'));
      case 'unwatch':
        return b('unwatch', t('game.unwatch'));
      case 'timeClaim':
        return b('timeClaim', t('claim.button'));
      case 'alreadyClaimed':
        return html`<p class="muted">${t('claim.already', { date: state.timeClaim?.datum ?? '' })}</p>`;
      case 'claimDrawNow':
        return b('claimDrawNow', t('game.claimDrawNow'));
      case 'resign':
        return html`<button type="button" class="btn btn-danger" data-act="resign">${t('game.resign')}</button>`;
      default:
        return '';
    }
  });
  return html`<div class="btn-row game-actions" role="group" aria-label="${t('game.actions')}">${out}</div>`;
}

function timeCard(state) {
  const game = state.game;
  const tc = game.timeControl;
  if (!tc) return '';
  const d = G.derive(game);
  const facts = [];
  const fact = (label, value) => {
    if (value) facts.push(html`<dt>${label}</dt><dd>${value}</dd>`);
  };
  for (const colour of ['white', 'black']) {
    const p = game[colour];
    fact(`${t(`game.${colour}`)} · ${withName(p?.nick ?? '?', p?.realName)}`, C.playerTimeText(game, colour, t));
  }
  fact(t('clock.mode'), tc.rapid ? t('clock.rapid') : C.cycleText(tc, t));
  const setting = tc.playTimeSetting ?? game.playTime;
  if (setting && isNum(setting.perPlayerSeconds)) {
    let v = t('clock.playTimePer', { time: C.duration(setting.perPlayerSeconds, t) });
    if (Number(setting.bonusPerMoveSeconds) > 0) v += `, ${t('clock.bonus', { time: C.duration(setting.bonusPerMoveSeconds, t) })}`;
    fact(t('clock.playTime'), v);
  }
  if (d.running && isNum(game.clock?.currentThinkDays)) {
    fact(t('clock.thinking'), `${t('clock.days', { n: C.roundDays(game.clock.currentThinkDays) })} (${t(game.clock.toMove === 'black' ? 'game.black' : 'game.white')})`);
  }
  fact(t('clock.claimMode'), C.claimModeText(tc, t));
  if (tc.priorClaims !== undefined && tc.priorClaims !== null) fact(t('clock.priorClaims'), tc.priorClaims === 0 ? t('clock.none') : String(tc.priorClaims));
  const rem = C.remindersText(tc, t);
  const status = tc.reminders?.status;
  fact(t('clock.reminders'), rem && status && status !== 'ok' ? `${rem} · ${t(`clock.status.${status}`)}` : rem);
  if (game.tournament) fact(t('clock.tournamentVacation'), t(tc.tournamentVacation ? 'clock.yes' : 'clock.no'));
  const open = ['white', 'black'].some((c) => Number(game.clock?.[c]?.daysLeft) < 0);
  const link = game.timeLogAllowed && !tc.rapid && !G.isDeviceCopy(game) ? html`<p><a href="${`/partien/${game.id}/bedenkzeit`}" data-timelog>${t('tlog.open')}</a></p>` : '';
  return html`<details class="card time-card" ${open ? 'open' : ''}><summary>${t('clock.title')}</summary><dl class="facts">${facts}</dl>${link}</details>`;
}

function moveList(state) {
  const game = state.game;
  const moves = Array.isArray(game.moves) ? game.moves : [];
  const canReplay = G.replayStart(game) !== null;
  const ply = G.currentPly(state);
  let body;
  if (!moves.length) body = html`<p>${t('game.noMoves')}</p>`;
  else {
    const cell = (m, n) =>
      m
        ? html`<button type="button" class="${n === ply ? 'move is-current' : 'move'}" data-ply="${n}" ${canReplay ? '' : 'disabled'} aria-current="${n === ply ? 'true' : 'false'}">${m.movePGN ? sanText(m.movePGN, 'de') : m.move}</button>`
        : '';
    body = html`<ol class="move-list">${pairMoves(moves).map(
      (p, i) => html`<li><span class="move-no">${p.no}.</span> ${cell(p.white, 2 * i + 1)} ${cell(p.black, 2 * i + 2)}</li>`,
    )}</ol>`;
  }
  const nav = (act, label, icon, disabled) =>
    html`<button type="button" class="btn btn-secondary btn-icon" data-ply-nav="${act}" aria-label="${label}" title="${label}" ${disabled ? 'disabled' : ''}><span aria-hidden="true">${icon}</span></button>`;
  const bar =
    canReplay && moves.length
      ? html`<div class="btn-row replay-bar" role="group" aria-label="${t('game.replay')}">${nav('first', t('game.first'), '«', ply === 0)}${nav('prev', t('game.prev'), '‹', ply === 0)}${nav('next', t('game.next'), '›', ply >= moves.length)}${nav('last', t('game.last'), '»', ply >= moves.length)}</div>`
      : '';
  return html`<section class="card moves-card"><h2 class="card-title">${t('game.moves')}</h2>${bar}<div class="move-scroll">${body}</div><p><a href="/menue/einstellungen?brett">${t('game.boardStyle')}</a></p></section>`;
}

/** The whole page. env: {signedIn, canOpenWindow, isSecondary, offerDraw, claimDraw, now (the clock's ms)}. */
export function gamePage(state, env) {
  const game = state.game;
  const d = G.derive(game, state.flipped);
  const top = d.bottom === 'white' ? 'black' : 'white';
  const b = G.banners(state, env);
  return html`<div class="game game-layout" data-view="game">
    <div class="board-col">${playerBar(state, top)}<vk-board class="game-board"></vk-board>${playerBar(state, d.bottom)}</div>
    <div class="side-col">
      ${b.offline ? html`<p class="banner banner-offline" role="status">${t('app.offline')}</p>` : ''}
      ${statusLine(state)}
      ${meta(state, env.now)}
      ${b.drawOffer ? drawOfferBanner(state) : ''}
      ${confirmArea(state, env)}
      ${typeForm(state)}
      ${sequenceCards(state)}
      ${b.guestLogin ? html`<p class="banner">${t('login.guest')} <button type="button" class="btn" data-act="login">${t('login.button')}</button></p>` : ''}
      ${b.delay ? html`<p class="muted">${t('game.delay', { n: Number(game.moveDelay?.halfmoves) || 0 })}</p>` : ''}
      ${actionButtons(state, env)}
      ${timeCard(state)}
      ${moveList(state)}
    </div>
  </div>`;
}
