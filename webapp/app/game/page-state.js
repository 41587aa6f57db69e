// The game page's state and transitions as a pure machine: move entry (idle, pending, sending, waiting in the
// queue), conditional sequences, claims, replay, the reasons to reload and the restored queued move. The view
// feeds it what the user did and what the service and the queue answered, and carries out the effects it returns
// (draw, requests, toasts); no DOM, no network, no storage here. A state is never changed in place.

import { fromQmv } from '../chess.js';
import * as E from '../ezf.js';
import * as G from './page-rules.js';
import { seqAdd, sequenceStep } from './page-sequences.js';
import { DROP, FOCUS_SEND, drawn, load, out, shownKey, toast } from './page-steps.js';

export { shownKey };

export function initialState({ id, startPly = null, flipped = false }) {
  return {
    id,
    game: null,
    pending: null,
    viewPly: null,
    startPly,
    flipped: flipped === true,
    sending: false,
    waiting: null,
    message: '',
    seq: null,
    proposal: null,
    accepted: null,
    oppSeqs: [],
    mySeqs: [],
    drawClaim: null,
    timeClaim: null,
    offerDraw: false,
    claimDraw: false,
    pushAsked: false,
    // What the last drawing showed of the game, its claims and sequences; null while no game page stands.
    shown: null,
  };
}

// ---------------------------------------------------------------------------------------- loading

function loaded(s, { record, keepPending }) {
  let next = { ...s, game: record };
  if (!keepPending) next = { ...next, pending: null, seq: null, proposal: null, accepted: null };
  if (next.startPly !== null) next = { ...next, viewPly: G.plyAfterLoad(next.startPly, record), startPly: null };
  // The first time, the board stands at once; claims and sequences join it when they arrive.
  if (next.shown === null) return drawn({ ...next, drawClaim: null, timeClaim: null, oppSeqs: [], mySeqs: [] }, { type: 'title' });
  return out(next, { type: 'title' });
}

function extras(s, { opponent, mine, drawClaim, timeClaim, force }) {
  const next = { ...s, oppSeqs: E.playableOffers(opponent, s.game.currentFen), mySeqs: mine, drawClaim, timeClaim };
  // Unchanged, nothing is drawn again: a live event about something else keeps a selection on the board.
  const result = force || shownKey(next) !== s.shown ? drawn(next) : out(next);
  const d = G.derive(next.game);
  if (!next.pushAsked && d.myColor && d.running && !next.game.offline) {
    return out({ ...result.state, pushAsked: true }, ...result.effects, { type: 'askPush', trigger: 'game' });
  }
  return result;
}

// ---------------------------------------------------------------------------------------- moves

function choose(s, { move, confirm, askMessage, fields }) {
  if (s.seq) return seqAdd(s, move, fields);
  if (s.waiting) return out(s);
  const next = { ...s, pending: move, offerDraw: false, claimDraw: false };
  const vibrate = { type: 'vibrate' };
  if (confirm === false && !G.claimable(next.drawClaim, move)) {
    if (askMessage !== false) return out(next, vibrate, { type: 'askMessage' });
    const sent = send(next);
    return out(sent.state, vibrate, ...sent.effects);
  }
  return drawn(next, vibrate, FOCUS_SEND);
}

function messageAnswered(s, { yes, message, askOff }) {
  const next = { ...s, message: typeof message === 'string' ? message : s.message };
  const pref = askOff ? [{ type: 'pref', key: 'askMessage', value: false }] : [];
  if (!yes) return drawn({ ...next, pending: null }, ...pref);
  if (!next.pending) return out(next, ...pref);
  const sent = send(next);
  return out(sent.state, ...pref, ...sent.effects);
}

function send(s) {
  if (!s.pending || s.sending) return out(s);
  if (s.waiting) return sendNow(s);
  const body = G.moveBody(s, { offerDraw: s.offerDraw, claimDraw: s.claimDraw, message: s.message });
  return out({ ...s, sending: true }, { type: 'disableSend' }, { type: 'post', body, hadProposal: !!s.proposal });
}

// The queued body again, under the queue's lock, so that this and a queue run never post it both.
function sendNow(s) {
  if (s.sending || !s.waiting) return out(s);
  return drawn({ ...s, sending: true }, { type: 'sendQueued' });
}

function afterSent(s, answer, hadProposal) {
  const toasts = [toast('game.sent')];
  if (answer?.drawClaim?.accepted === false) toasts.push(toast('game.claimRejected', { error: true, ms: 6000 }));
  if (hadProposal) {
    const outcome = E.proposalOutcome(answer);
    if (outcome?.accepted === false) toasts.push(toast('ezf.rejected', { params: { reason: outcome.reason }, error: true, ms: 6000 }));
    else if (outcome) toasts.push(toast('ezf.proposed', { ms: 6000 }));
  }
  const next = { ...s, sending: false, pending: null, waiting: null, message: '' };
  return out(next, ...toasts, { type: 'lowerBadge' }, load({ force: true }), { type: 'askPush', trigger: 'move' });
}

function refused(s, error) {
  const next = { ...s, sending: false, waiting: null, pending: null };
  return out(next, { type: 'toast', failure: error, error: true, ms: 6000 }, load({ force: true }));
}

function posted(s, { answer, hadProposal }) {
  const done = afterSent(s, answer, hadProposal);
  return out(done.state, DROP, ...done.effects);
}

function postFailed(s, { error, body }) {
  if (G.sendFailure(error) === 'queue') return out(s, { type: 'enqueue', body, error });
  const r = refused(s, error);
  return out(r.state, DROP, ...r.effects);
}

function sendQueuedDone(s, { outcome }) {
  switch (outcome?.status) {
    case 'sent':
      return afterSent(s, outcome.answer, false);
    case 'gone':
    case 'already':
      return out({ ...s, sending: false, pending: null, waiting: null }, load({ force: true }));
    case 'kept':
      return drawn({ ...s, sending: false }, { type: 'toast', failure: outcome.error, error: true, ms: 6000 });
    default:
      return refused(s, outcome?.error);
  }
}

function undo(s) {
  return drawn({ ...s, pending: null, proposal: null, waiting: null }, DROP);
}

// ---------------------------------------------------------------------------------------- reloads

function reloadStep(s, ev) {
  if (!s.game) return out(s);
  switch (ev.type) {
    case 'visible':
      if (s.waiting) return out(s, { type: 'checkQueue' });
      return G.reloadFor(s, 'visible') ? out(s, load()) : out(s);
    case 'liveEvent':
      return G.reloadFor(s, 'event', ev.ev) ? out(s, load()) : out(s);
    case 'flushed':
      return G.reloadFor(s, 'flushed', ev.results) ? out({ ...s, waiting: null, pending: null }, load({ force: true })) : out(s);
    case 'apiBack':
      return G.reloadFor(s, 'apiBack') ? out(s, load({ keepPending: true })) : out(s);
    case 'queueChanged': {
      const what = G.queueChange(s, ev.entry);
      if (what === 'clear') return out({ ...s, waiting: null, pending: null }, load({ force: true }), { type: 'restoreQueued' });
      return what === 'restore' ? out(s, { type: 'restoreQueued' }) : out(s);
    }
    case 'restore': {
      const what = G.restoreAction(ev.entry, s.game);
      if (what === 'show') return drawn({ ...s, pending: fromQmv(ev.entry.body.move), waiting: { body: ev.entry.body } });
      return what === 'drop' ? out(s, DROP) : out(s);
    }
    default:
      return null;
  }
}

// ---------------------------------------------------------------------------------------- the machine

const INPUTS = { message: 'message', offerDraw: 'offerDraw', claimDraw: 'claimDraw' };

function pageStep(s, ev) {
  switch (ev.type) {
    case 'loaded':
      return loaded(s, ev);
    case 'extras':
      return extras(s, ev);
    case 'loadFailed':
      return out({ ...s, shown: null }, { type: 'showError', error: ev.error });
    case 'retry':
      return out({ ...s, shown: null }, { type: 'showLoading' }, load({ force: true }));
    case 'choose':
      return choose(s, ev);
    case 'messageAnswered':
      return messageAnswered(s, ev);
    case 'send':
      return send(s);
    case 'sendNow':
      return sendNow(s);
    case 'posted':
      return posted(s, ev);
    case 'postFailed':
      return postFailed(s, ev);
    case 'enqueued':
      return drawn({ ...s, sending: false, waiting: { body: ev.body }, message: '' });
    case 'enqueueFailed': {
      const r = refused(s, ev.error);
      return out(r.state, DROP, ...r.effects);
    }
    case 'sendQueuedDone':
      return sendQueuedDone(s, ev);
    case 'undo':
      return undo(s);
    case 'ply':
      return drawn({ ...s, viewPly: G.choosePly(s.game, ev.n) });
    case 'plyNav': {
      const cur = G.currentPly(s);
      const target = { first: 0, prev: cur - 1, next: cur + 1, last: Number.MAX_SAFE_INTEGER }[ev.which];
      if (target === undefined) return out(s);
      return drawn({ ...s, viewPly: G.choosePly(s.game, target) }, { type: 'focusNav', which: ev.which });
    }
    case 'flip':
      return drawn({ ...s, flipped: !s.flipped }, { type: 'pref', key: `flip.${s.id}`, value: !s.flipped });
    case 'watched':
      return drawn({ ...s, game: { ...s.game, isWatched: ev.on === true } });
    case 'input':
      return Object.hasOwn(INPUTS, ev.name) ? out({ ...s, [INPUTS[ev.name]]: ev.value }) : out(s);
    default:
      return sequenceStep(s, ev) ?? reloadStep(s, ev) ?? out(s);
  }
}

/** One transition: {state, effects}; the effects are carried out by the view in their order. */
export function step(state, ev) {
  if (!ev || typeof ev.type !== 'string') return out(state);
  return pageStep(state, ev);
}

const BUTTONS = new Set(['flip', 'undo', 'send', 'sendNow', 'ezfAttach', 'ezfRemove', 'ezfCancel', 'ezfRelease']);

/**
 * The event of a button whose whole work is a step of the machine (by its data-act), or null. data: the button's
 * data attributes; fields: the sequence's name and secrecy as the form shows them, or null.
 */
export function buttonEvent(act, data = {}, fields = null) {
  if (BUTTONS.has(act)) return { type: act };
  if (act === 'ezfRemoveLast' || act === 'ezfDone') return { type: act, fields };
  if (act === 'ezfAccept') return { type: act, ezfId: data.ezfId, n: Number(data.n) };
  return null;
}

/** What a back key does on the page: first leave sequence entry, then take back a move not yet sent; else null. */
export function backEvent(state) {
  if (state.seq) return { type: 'ezfCancel' };
  if (state.pending && !state.waiting && !state.sending) return { type: 'undo' };
  return null;
}
