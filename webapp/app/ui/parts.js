// Building blocks many views repeat: loading, empty, offline and error states, the user text of an error, the
// guest and members-only notices with the members-only gate, the form field, the segmented control, result
// and name texts, medals, the result bar and the game row. Views take these from here and draw none of their own.

import { API_FEATURES } from '../config.js';
import { lastMoveText } from '../chess.js';
import { formatDate, relTime, t } from '../i18n.js';
import { hook } from '../hooks.js';
import { isMember } from '../membership/member.js';
import { isMobileShell } from '../platform.js';
import { store } from '../store.js';
import { html, raw } from './dom.js';
import { isMissingEndpoint } from '../endpoint.js';

// The offline state lives in a module of its own, so the router can hold it from the start without the chess rules.
export { offline } from './offline.js';
// The labelled form field with its hint and error line, and the field errors' texts.
export { describedBy, field, fieldErrorText, focusField, showFieldError, showFormError, tabValue, withLinks } from './fields.js';

export function loading() {
  return html`<div class="empty-state" role="status" aria-live="polite"><span class="spinner" aria-hidden="true"></span><p>${t('common.loading')}</p></div>`;
}

export function empty(text) {
  return html`<div class="empty-state"><p>${text}</p></div>`;
}

export { isMissingEndpoint };

/** The text key (and its values) of an error, first match wins; [null, message] for a message of the API's own. */
export function errorKey(err) {
  if (!err) return ['error.generic'];
  switch (err.code) {
    case 'network':
      return ['error.network'];
    case 'session':
      return ['error.session'];
    case 'rate_limited':
      return ['error.rateLimited'];
    case 'members_only':
      return ['exp.membersOnly'];
    case 'private_game':
      return ['game.private'];
    case 'not_yet_visible':
      return ['game.notVisible'];
    default:
  }
  if (isMissingEndpoint(err)) return ['error.notYet'];
  const status = Number(err.status);
  if (status === 501 || status === 503) return ['error.unavailable'];
  if (status >= 500) return ['error.server', { status }];
  const message = typeof err.message === 'string' ? err.message : '';
  return message !== '' && message !== 'network' ? [null, message] : ['error.generic'];
}

/** The user text of an error, first match wins; a message of the API's own is shown as it is. */
export function errorText(err) {
  const [key, value] = errorKey(err);
  return key === null ? value : t(key, value);
}

const reporter = hook('reporter');

/** The frame's error reporter: given an error, it returns the id of the note it will show once the report arrived. */
export function setReporter(fn) {
  reporter.set(fn);
}

export function reportedNote(err, opt) {
  const report = reporter.current;
  if (!report) return '';
  let id = null;
  try {
    id = report(err, opt);
  } catch {
    // A failing reporter must not take the error box with it.
    id = null;
  }
  if (!id) return '';
  return html`<p class="error-reported" id="${id}" hidden>${t('error.reported')}</p>`;
}

export function errorBox(err, { home = true } = {}) {
  return html`<div class="error-state" role="alert"><p>${errorText(err)}</p>${reportedNote(err)}<div class="error-actions">${
    err?.code === 'session' ? html`<button type="button" class="btn" data-relogin>${t('login.again')}</button>` : ''
  }<button type="button" class="btn btn-secondary" data-retry>${t('common.retry')}</button>${
    home ? html`<a class="btn btn-secondary" href="/">${t('login.err.home')}</a>` : ''
  }</div></div>`;
}

/** A failure told in a text of the view's own (a tool's search error), with a retry and the way home when asked for. */
export function failure(text, { retry = false, home = false } = {}) {
  return html`<div class="error-state" role="alert"><p>${text}</p>${
    retry || home
      ? html`<div class="error-actions">${retry ? html`<button type="button" class="btn btn-secondary" data-retry>${t('common.retry')}</button>` : ''}${
          home ? html`<a class="btn btn-secondary" href="/">${t('login.err.home')}</a>` : ''
        }</div>`
      : ''
  }</div>`;
}

/** Tabs of one choice: items {key, label, badge}, only the active key selected; a badge is a count after the label. */
export function segment(items, active, name = 'seg') {
  return html`<div class="seg" role="tablist" data-segment="${name}">${(items ?? []).map(
    (i) =>
      html`<button type="button" role="tab" data-key="${i.key}" aria-selected="${i.key === active ? 'true' : 'false'}">${i.label}${
        i.badge ? html` <span class="badge">${i.badge}</span>` : ''
      }</button>`,
  )}</div>`;
}

export function resultText(result) {
  if (result === '1-0') return t('result.white');
  if (result === '0-1') return t('result.black');
  if (result === '1/2-1/2' || result === '1/2') return t('result.draw');
  return result;
}

export function myOutcome(item) {
  const color = item?.myColor;
  if ((color !== 'white' && color !== 'black') || item.status !== 'finished') return null;
  const result = String(item.result ?? '');
  if (result.startsWith('1/2')) return 'drawn';
  return (result === '1-0') === (color === 'white') ? 'won' : 'lost';
}

function trimmed(name) {
  return typeof name === 'string' ? name.trim() : '';
}

export function realName(name) {
  const n = trimmed(name);
  return n ? html` <small class="real-name">(${n})</small>` : '';
}

export function withName(nick, name) {
  const n = trimmed(name);
  return n ? `${nick ?? ''} (${n})` : String(nick ?? '');
}

export function membersNo() {
  const pay = API_FEATURES.payments && !isMobileShell();
  return html`<section class="card" data-state="members-no"><p>${t('exp.membersNo')}</p>${
    pay ? html`<p><a class="btn" href="/konto/mitgliedschaft">${t('pay.becomeMember')}</a></p>` : ''
  }</section>`;
}

/** Signed out: the members' notice and a sign-in link that comes back to path. */
export function guest(path) {
  return html`<section class="card" data-state="guest"><p>${t('exp.membersGuest')}</p><p><a class="btn" href="${`/anmelden?next=${encodeURIComponent(path)}`}">${t('login.button')}</a></p></section>`;
}

/** A page that needs a sign-in, signed out: the notice and a sign-in link that comes back to path. */
export function loginRequired(path) {
  return html`<section class="card" data-state="guest"><p>${t('login.required')}</p><p><a class="btn" href="${`/anmelden?next=${encodeURIComponent(path)}`}">${t('login.button')}</a></p></section>`;
}

/**
 * The members-only gate of a view: draws the guest state, the loading state and the members-only notice as they
 * apply, and answers whether the member may go on (false also when the view was left meanwhile).
 */
export async function membersGate(ctx, path, draw) {
  // The view's own services where its context carries them.
  const users = ctx.store ?? store;
  if (!users.get('user')) {
    draw(ctx, guest(path));
    return false;
  }
  draw(ctx, loading());
  const member = await isMember({ getFn: ctx.api?.get, user: () => users.get('user') });
  if (!ctx.isCurrent()) return false;
  if (!member) {
    draw(ctx, membersNo());
    return false;
  }
  return true;
}

export function medal(kind) {
  const label = t(`players.vn.${kind}`);
  return html`<span class="${`medal medal-${kind}`}" role="img" aria-label="${label}" title="${label}"></span>`;
}

function percent(v) {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? Math.min(n, 100) : 0;
}

export function wdlBar({ white, draw, black } = {}) {
  const [w, d, b] = [white, draw, black].map(percent);
  return html`<div class="wdl" role="img" aria-label="${t('exp.wdl', { w, d, b })}"><span class="wdl-w" style="${`width:${w}%`}"></span><span class="wdl-d" style="${`width:${d}%`}"></span><span class="wdl-b" style="${`width:${b}%`}"></span></div>`;
}

// The board module draws the row's mini board; until it is plugged in the row keeps an empty square there.
const miniBoard = hook('miniBoard');

export function setMiniBoard(fn) {
  miniBoard.set(fn);
}

function boardMarkup(fen, flipped) {
  const draw = miniBoard.current;
  if (draw) {
    try {
      return raw(draw(fen, { flipped }));
    } catch {
      // An unreadable position leaves the square empty rather than the list broken.
    }
  }
  return html`<span class="mini-board" aria-hidden="true"></span>`;
}

// A player of a row's title: the nick in a box of its own beside the real name, so that a narrow row shortens the
// real names and keeps the nicks whole.
function player(p) {
  return html`<span class="row-nick">${p?.nick ?? ''}</span>${realName(p?.realName)}`;
}

function dueText(restDays) {
  const n = Number(restDays);
  const text = n < 0 ? t('time.overdue') : n === 0 ? t('time.today') : t('time.daysLeft', { n });
  return html`<span class="${n < 2 ? 'due due-soon' : 'due'}">${text}</span>`;
}

function rightEnd(item, extra, mine) {
  if (extra.watchers !== undefined && extra.watchers !== null) {
    const label = t('games.watchers', { n: Number(extra.watchers) });
    return html`<span class="row-end watchers" title="${label}"><span aria-hidden="true">👁 ${extra.watchers}</span><span class="sr-only">${label}</span></span>`;
  }
  if (item.status === 'finished') {
    const outcome = myOutcome(item);
    return html`<span class="${outcome ? `chip chip-result chip-${outcome}` : 'chip chip-result'}">${resultText(item.result)}</span>`;
  }
  if (mine && item.status === 'running' && item.sideToMove === item.myColor) {
    return extra.queued
      ? html`<span class="chip chip-queued">${t('games.waiting')}</span>`
      : html`<span class="chip chip-turn">${t('games.yourTurn')}</span>`;
  }
  return html`<span class="row-end row-time" title="${formatDate(item.lastMoveAt, true)}">${relTime(item.lastMoveAt)}</span>`;
}

/** One game of a list: a link with mini board, title, sublines and the right end; others' private games stay closed. */
export function gameRow(item, extra = {}) {
  const mine = item.myColor === 'white' || item.myColor === 'black';
  const opponentColor = item.myColor === 'white' ? 'black' : 'white';
  const opponent = mine ? item[opponentColor] : null;
  const title = mine
    ? html`<span class="${`dot dot-${opponentColor}`}" title="${t(`game.${opponentColor}`)}" aria-hidden="true"></span>${player(opponent)}`
    : html`${player(item.white)}<span class="row-vs"> – </span>${player(item.black)}`;
  const sub = [];
  if (mine) sub.push(t('games.youPlay', { color: t(`game.${item.myColor}`) }));
  sub.push(item.tournament?.name || t('games.free'));
  const subline = html`${sub.join(' · ')}${
    extra.restDays !== undefined && extra.restDays !== null ? html` · ${dueText(extra.restDays)}` : ''
  }`;
  const number = t('games.no', { id: item.gameId });

  if (item.private && !mine) {
    return html`<div class="game-row game-row-private"><span class="mini-board lock" aria-hidden="true">🔒</span><span class="row-main"><span class="row-title">${title}</span><span class="row-sub">${subline} · ${t('games.privateShort')}</span><span class="row-id">${number}</span></span></div>`;
  }

  const move =
    lastMoveText(item.lastMovePGN, item.halfmoveCount) ||
    t('games.moveNo', { n: Math.floor((Number(item.halfmoveCount) || 0) / 2) + 1 });
  const href = extra.href || `/partien/${encodeURIComponent(item.gameId)}`;
  return html`<a class="game-row" href="${href}" data-link>${boardMarkup(item.currentFen, item.myColor === 'black')}<span class="row-main"><span class="row-title">${title}</span><span class="row-sub">${subline}</span><span class="row-id">${number}<span class="row-move"> · ${move}</span></span></span>${rightEnd(item, extra, mine)}</a>`;
}
