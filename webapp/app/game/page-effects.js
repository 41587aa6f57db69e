// The game page's effects: what the view does for each effect of its machine (drawing, toasts, the move request,
// the device queue, the badge, the push question), the reading of the game, its claims and sequences, and the
// queue's entry for this game. Everything works over the page handle of app/game/game-page.
//
// v: {ctx, api, store, platform, queue, id, state, board}; dispatch(v, event) steps the machine and runs the
// effects in their order.

import { t } from '../i18n.js';
import { plugins } from '../plugins.js';
import { html, render, renderKeeping, toast } from '../ui/dom.js';
import { errorBox, errorText, loading } from '../ui/parts.js';
import { messageDialog } from './page-actions.js';
import { focusSend, restoreTyped, scrollMoveList, setBoard, typedMove } from './page-drawing.js';
import { fetchClaims, fetchGame, fetchSequences } from './page-loading.js';
import { gamePage } from './page-markup.js';
import * as G from './page-rules.js';
import { step } from './page-state.js';

// Loading and failures stand inside a root of their own; the page markup brings its root along.
export const frame = (ctx, tpl) => render(ctx.el, html`<div class="game" data-view="game">${tpl}</div>`);

const $ = (v, sel) => v.ctx.el.querySelector(sel);

function env(v) {
  const { platform, store, state } = v;
  return {
    signedIn: store.get('user') != null,
    canOpenWindow: platform.canOpenWindow,
    isSecondary: platform.isSecondary,
    offerDraw: state.offerDraw,
    claimDraw: state.claimDraw,
    now: v.ctx.clock.now(),
  };
}

// ------------------------------------------------------------------------------------------------ drawing

// The board element lives on across redraws, so that answers arriving late (claims, sequences, a reload) never
// cut off a drag, a selection or the keyboard cursor; its position is only set again when it changed. Text typed
// into the move field stays while the position it was typed for stands.
function redraw(v) {
  const el = v.ctx.el;
  const typed = typedMove(el, v.board);
  renderKeeping(el, gamePage(v.state, env(v)), v.board, 'vk-board');
  v.board = el.querySelector('vk-board');
  setBoard(v.board, v.state, v.platform.prefs.get('coords', true) !== false);
  restoreTyped(el, v.board, typed);
  scrollMoveList(el);
}

function showInFrame(v, tpl) {
  frame(v.ctx, tpl);
  v.board = null;
}

// ------------------------------------------------------------------------------------------------ the machine

// One step at once; its effects run in their order, each waiting for the one before.
export function dispatch(v, ev) {
  const result = step(v.state, ev);
  v.state = result.state;
  return runEffects(v, result.effects);
}

async function runEffects(v, effects) {
  for (const effect of effects) {
    if (!v.ctx.isCurrent()) return;
    await EFFECTS[effect.type]?.(v, effect);
  }
}

async function post(v, { body, hadProposal }) {
  let answer;
  try {
    answer = await v.api.post(G.gamePath(v.id, 'move'), body);
  } catch (error) {
    return dispatch(v, { type: 'postFailed', error, body });
  }
  return dispatch(v, { type: 'posted', answer, hadProposal });
}

async function enqueue(v, { body, error }) {
  try {
    await v.queue.enqueue(v.id, body);
  } catch {
    // Not kept on the device: reported like any failure.
    return dispatch(v, { type: 'enqueueFailed', error });
  }
  return dispatch(v, { type: 'enqueued', body });
}

async function sendQueued(v) {
  let outcome;
  try {
    outcome = await v.queue.sendQueued(v.id);
  } catch (err) {
    outcome = { status: 'kept', error: err };
  }
  if (v.ctx.isCurrent()) await dispatch(v, { type: 'sendQueuedDone', outcome });
}

function lowerBadge(v) {
  const { ctx, store, platform } = v;
  const badges = store.get('badges') ?? {};
  const n = typeof badges.partien === 'number' ? badges.partien : 1;
  ctx.setBadges({ partien: Math.max(0, n - 1) });
  // The counts follow from the service: this window asks at once, the main window hears of it.
  store.emit('badges-refresh');
  if (platform.isSecondary) platform.broadcast({ type: 'move-sent' });
}

// What the view does for each of the machine's effects, over the page handle.
const EFFECTS = {
  draw: redraw,
  focusSend: (v) => focusSend(v.ctx.el),
  focusNav: (v, { which }) => $(v, `[data-ply-nav="${which}"]:not([disabled])`)?.focus({ preventScroll: true }),
  vibrate: (v) => v.platform.vibrate(10),
  pref: (v, { key, value }) => v.platform.prefs.set(key, value),
  toast: (v, { key, params, failure, error = false, ms }) => toast(key ? t(key, params) : errorText(failure), { error, ...(ms ? { ms } : {}) }),
  disableSend: (v) => {
    const button = $(v, '[data-act="send"]');
    if (button) button.disabled = true;
  },
  title: (v) => {
    const g = v.state.game;
    if (v.platform.isSecondary) v.platform.setWindowTitle(t('win.game', { white: g.white?.nick ?? '?', black: g.black?.nick ?? '?' }));
  },
  showError: (v, { error }) => showInFrame(v, errorBox(error?.status === 404 ? Object.assign(error, { message: t('game.notFound') }) : error)),
  showLoading: (v) => showInFrame(v, loading()),
  load: (v, { force, keepPending }) => load(v, { force, keepPending }),
  askMessage,
  post,
  enqueue,
  // Not waited for: the entry goes while the page goes on.
  drop: (v) => void v.queue.drop(v.id).catch(() => {}),
  sendQueued,
  lowerBadge,
  askPush: (v, { trigger }) => plugins.push?.maybeAskPush?.(trigger, { navigate: v.ctx.navigate, isCurrent: v.ctx.isCurrent }),
  restoreQueued,
  checkQueue: queueChanged,
};

// ------------------------------------------------------------------------------------------------ reading

export async function load(v, { force = false, keepPending = false } = {}) {
  const { ctx, api, id } = v;
  let record;
  try {
    record = await fetchGame(api, id);
  } catch (error) {
    if (ctx.isCurrent()) await dispatch(v, { type: 'loadFailed', error });
    return false;
  }
  if (!ctx.isCurrent()) return false;
  await dispatch(v, { type: 'loaded', record, keepPending });
  const [sequences, claims] = await Promise.all([fetchSequences(api, id, record), fetchClaims(api, id, record)]);
  if (!ctx.isCurrent()) return false;
  await dispatch(v, { type: 'extras', ...sequences, ...claims, force });
  return true;
}

export async function reloadSequences(v) {
  const sequences = await fetchSequences(v.api, v.id, v.state.game);
  if (v.ctx.isCurrent()) await dispatch(v, { type: 'sequences', ...sequences });
}

async function queuedEntry(v) {
  try {
    return { entry: await v.queue.queued(v.id) };
  } catch {
    return null;
  }
}

export async function restoreQueued(v) {
  const read = await queuedEntry(v);
  if (v.ctx.isCurrent()) await dispatch(v, { type: 'restore', entry: read?.entry ?? null });
}

// Another window sent, dropped or queued this game's move: the waiting bar follows the queue.
export async function queueChanged(v) {
  if (!v.state.game) return;
  const read = await queuedEntry(v);
  if (read && v.ctx.isCurrent()) await dispatch(v, { type: 'queueChanged', entry: read.entry });
}

// The question before a move goes out unconfirmed.
async function askMessage(v) {
  const answer = await messageDialog(v.state);
  if (v.ctx.isCurrent()) await dispatch(v, { type: 'messageAnswered', ...answer });
}
