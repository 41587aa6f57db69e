// The game page: one correspondence game between the player bars, with move entry and confirmation, the offline
// queue's waiting bar, conditional sequences, claims, replay and the time card. The rules live in
// app/gamepage and app/ezf; this view keeps the page state, draws and wires.

import { get, post, del } from '../api.js';
import { login } from '../auth.js';
import { fromQmv, parseMoveInput } from '../chess.js';
import { PUBLIC_URL } from '../config.js';
import * as E from '../ezf.js';
import * as G from '../gamepage.js';
import { t } from '../i18n.js';
import * as queue from '../movequeue.js';
import * as platform from '../platform.js';
import { plugins } from '../plugins.js';
import { store } from '../store.js';
import '../ui/board.js';
import { confirmDialog, html, render, renderKeeping, toast } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { errorBox, errorText, loading } from '../ui/parts.js';
import { gamePage } from './game/markup.js';

const SLOW_MS = 1500;

const signedIn = () => store.get('user') != null;

export default async function game(ctx) {
  const id = G.validGameId(ctx.params.id);
  ctx.setHeader(t('game.title', { id: id ?? '' }), '/partien');
  // Loading and failures stand inside a root of their own; the page markup brings its root along.
  const draw = (tpl) => render(ctx.el, html`<div class="game" data-view="game">${tpl}</div>`);
  if (!id) {
    draw(html`<section class="card" data-state="refused"><p>${t('game.notFound')}</p></section>`);
    return undefined;
  }
  const path = `/partien/${id}`;

  const s = {
    id,
    game: null,
    pending: null,
    viewPly: null,
    startPly: G.startPlyOf(ctx.query),
    flipped: platform.prefs.get(`flip.${id}`, false) === true,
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
  };
  let board = null;
  // What the last drawing showed of the game, its claims and sequences.
  let shown = null;
  const shownKey = () => G.recordKey(s.game, s.drawClaim, s.timeClaim) + JSON.stringify([s.oppSeqs, s.mySeqs]);

  const env = () => ({
    signedIn: signedIn(),
    canOpenWindow: platform.canOpenWindow,
    isSecondary: platform.isSecondary,
    offerDraw: s.offerDraw,
    claimDraw: s.claimDraw,
  });

  // ---------------------------------------------------------------------------------------- drawing

  // The board element lives on across redraws, so that answers arriving late (claims, sequences, a reload) never
  // cut off a drag, a selection or the keyboard cursor; its position is only set again when it changed. Text typed
  // into the move field stays while the position it was typed for stands.
  function redraw() {
    const typed = typedMove();
    renderKeeping(ctx.el, gamePage(s, env()), board, 'vk-board');
    board = ctx.el.querySelector('vk-board');
    const view = G.boardView(s);
    board.coords = platform.prefs.get('coords', true) !== false;
    board.orientation = G.derive(s.game, s.flipped).bottom;
    board.label = t('game.boardLabel');
    const position = `${view.chessType} ${view.fen}`;
    if (board.dataset.position !== position) {
      board.setPosition(view.fen, view.chessType);
      board.dataset.position = position;
    }
    board.pieces = view.pieces ?? null;
    board.lastMove = view.lastMove;
    board.interactive = view.interactive;
    shown = shownKey();
    restoreTyped(typed);
    scrollMoveList();
  }

  function typedMove() {
    const field = ctx.el.querySelector('#game-type');
    if (!field?.value) return null;
    const focused = field.ownerDocument.activeElement === field;
    return { position: board?.dataset.position, value: field.value, focused, start: field.selectionStart, end: field.selectionEnd };
  }

  function restoreTyped(typed) {
    const field = ctx.el.querySelector('#game-type');
    if (!typed || !field || typed.position !== board.dataset.position) return;
    field.value = typed.value;
    if (!typed.focused) return;
    field.focus({ preventScroll: true });
    field.setSelectionRange?.(typed.start, typed.end);
  }

  function scrollMoveList() {
    const center = () => {
      const box = ctx.el.querySelector('.move-scroll');
      const cur = box?.querySelector('.is-current');
      if (!box || !cur) return;
      box.scrollTop = cur.offsetTop - box.offsetTop - box.clientHeight / 2 + cur.offsetHeight / 2;
    };
    center();
    globalThis.requestAnimationFrame?.(center);
  }

  function focusSend() {
    const bar = ctx.el.querySelector('.confirm');
    ctx.el.querySelector('[data-act="send"]')?.focus({ preventScroll: true });
    bar?.scrollIntoView?.({ block: 'nearest' });
  }

  // ---------------------------------------------------------------------------------------- loading

  async function loadClaims() {
    s.drawClaim = null;
    s.timeClaim = null;
    const which = G.claimToLoad(s.game);
    if (!which) return;
    try {
      const answer = await get(G.gamePath(id, which === 'draw' ? 'draw-claim' : 'time-claim'), undefined, { ttl: 0, fresh: true });
      if (which === 'draw') s.drawClaim = answer?.drawClaim ?? answer ?? null;
      else s.timeClaim = answer?.timeClaim ?? answer ?? null;
    } catch {
      // No claim to offer: the game works without it.
    }
  }

  async function loadSequences() {
    const want = G.sequencesToLoad(s.game);
    const list = async (on, ...rest) => {
      if (!on) return [];
      try {
        const answer = await get(G.gamePath(id, 'ezf', ...rest), undefined, { ttl: 0, fresh: true });
        return Array.isArray(answer?.ezfList) ? answer.ezfList.filter((x) => x && Array.isArray(x.qmvzugfolge)) : [];
      } catch {
        return [];
      }
    };
    const [opp, mine] = await Promise.all([list(want.opponent), list(want.mine, 'mine')]);
    s.oppSeqs = E.playableOffers(opp, s.game.currentFen);
    s.mySeqs = mine;
  }

  async function load({ keepPending = false, force = false } = {}) {
    let answer;
    try {
      answer = await get(G.gamePath(id), undefined, { offline: true, ttl: 0 });
    } catch (err) {
      if (!ctx.isCurrent()) return false;
      const e = err?.status === 404 ? Object.assign(err, { message: t('game.notFound') }) : err;
      draw(errorBox(e));
      board = null;
      return false;
    }
    if (!ctx.isCurrent()) return false;
    const record = { ...(answer?.game ?? {}), offline: answer?.offline === true };
    if (platform.isSecondary) platform.setWindowTitle(t('win.game', { white: record.white?.nick ?? '?', black: record.black?.nick ?? '?' }));
    s.game = record;
    if (!keepPending) {
      s.pending = null;
      s.seq = null;
      s.proposal = null;
      s.accepted = null;
    }
    if (s.startPly !== null) {
      s.viewPly = G.plyAfterLoad(s.startPly, record);
      s.startPly = null;
    }
    // The first time, the board stands at once; claims and sequences join it when they arrive.
    if (!board) {
      s.drawClaim = s.timeClaim = null;
      s.oppSeqs = s.mySeqs = [];
      redraw();
    }
    await Promise.all([loadSequences(), loadClaims()]);
    if (!ctx.isCurrent()) return false;
    // Unchanged, nothing is drawn again: a live event about something else keeps a selection on the board.
    if (force || shownKey() !== shown) redraw();
    const d = G.derive(s.game);
    if (!s.pushAsked && d.myColor && d.running && !record.offline) {
      s.pushAsked = true;
      plugins.push?.maybeAskPush?.('game', { navigate: ctx.navigate, isCurrent: ctx.isCurrent });
    }
    return true;
  }

  async function restoreQueued() {
    let entry = null;
    try {
      entry = await queue.queued(id);
    } catch {
      entry = null;
    }
    if (!ctx.isCurrent() || !s.game) return;
    const what = G.restoreAction(entry, s.game);
    if (what === 'show') {
      s.pending = fromQmv(entry.body.move);
      s.waiting = { body: entry.body };
      redraw();
    } else if (what === 'drop') {
      queue.drop(id).catch(() => {});
    }
  }

  // ---------------------------------------------------------------------------------------- moves

  function pendingText() {
    return G.pendingText(s.pending, G.baseFen(s), G.isC960(s.game) ? 'c960' : 'std');
  }

  async function messageDialog() {
    const content = html`<p class="field"><label for="dlg-message">${t('game.message')}</label><br><textarea id="dlg-message" rows="2" maxlength="2000">${s.message}</textarea></p><p><label><input type="checkbox" id="dlg-ask-off"> ${t('game.askMessageOff')}</label></p>`;
    return confirmDialog('', {
      title: t('game.confirm', { san: pendingText() }),
      content,
      ok: t('game.send'),
      cancel: t('game.undo'),
      onClose: (dlg) => {
        s.message = dlg.querySelector('#dlg-message')?.value ?? s.message;
        if (dlg.querySelector('#dlg-ask-off')?.checked) platform.prefs.set('askMessage', false);
      },
    });
  }

  async function choose(move) {
    if (s.seq) {
      seqAdd(move);
      return;
    }
    if (s.waiting) return;
    s.pending = move;
    s.offerDraw = false;
    s.claimDraw = false;
    platform.vibrate(10);
    const confirmOn = platform.prefs.get('confirm', true) !== false;
    if (!confirmOn && !G.claimable(s.drawClaim, move)) {
      if (platform.prefs.get('askMessage', true) !== false) {
        const yes = await messageDialog();
        if (!yes) {
          s.pending = null;
          if (ctx.isCurrent()) redraw();
          return;
        }
      }
      if (!ctx.isCurrent() || !s.pending) return;
      send();
      return;
    }
    redraw();
    focusSend();
  }

  function undo() {
    s.pending = null;
    s.proposal = null;
    s.waiting = null;
    queue.drop(id).catch(() => {});
    redraw();
  }

  function lowerBadge() {
    const badges = store.get('badges') ?? {};
    const n = typeof badges.partien === 'number' ? badges.partien : 1;
    ctx.setBadges({ partien: Math.max(0, n - 1) });
  }

  async function afterSent(answer, hadProposal) {
    toast(t('game.sent'));
    if (answer?.drawClaim?.accepted === false) toast(t('game.claimRejected'), { error: true, ms: 6000 });
    if (hadProposal) {
      const outcome = E.proposalOutcome(answer);
      if (outcome?.accepted === false) toast(t('ezf.rejected', { reason: outcome.reason }), { error: true, ms: 6000 });
      else if (outcome) toast(t('ezf.proposed'), { ms: 6000 });
    }
    s.sending = false;
    s.pending = null;
    s.waiting = null;
    s.message = '';
    lowerBadge();
    // The counts follow from the service: this window asks at once, the main window hears of it.
    store.emit('badges-refresh');
    if (platform.isSecondary) platform.broadcast({ type: 'move-sent' });
    await load({ force: true });
    if (ctx.isCurrent()) plugins.push?.maybeAskPush?.('move', { navigate: ctx.navigate, isCurrent: ctx.isCurrent });
  }

  async function refused(err) {
    s.sending = false;
    s.waiting = null;
    s.pending = null;
    toast(errorText(err), { error: true, ms: 6000 });
    await load({ force: true });
  }

  async function send() {
    if (!s.pending || s.sending) return;
    if (s.waiting) {
      sendNow();
      return;
    }
    s.sending = true;
    const sendButton = ctx.el.querySelector('[data-act="send"]');
    if (sendButton) sendButton.disabled = true;
    const body = G.moveBody(s, { offerDraw: s.offerDraw, claimDraw: s.claimDraw, message: s.message });
    const hadProposal = !!s.proposal;
    try {
      const answer = await post(G.gamePath(id, 'move'), body);
      queue.drop(id).catch(() => {});
      await afterSent(answer, hadProposal);
    } catch (err) {
      if (G.sendFailure(err) === 'queue') {
        try {
          await queue.enqueue(id, body);
          s.sending = false;
          s.waiting = { body };
          s.message = '';
          if (ctx.isCurrent()) redraw();
          return;
        } catch {
          // Not kept on the device: reported like any failure.
        }
      }
      queue.drop(id).catch(() => {});
      await refused(err);
    }
  }

  // The queued body again, under the queue's lock, so that this and a queue run never post it both.
  async function sendNow() {
    if (s.sending || !s.waiting) return;
    s.sending = true;
    redraw();
    let outcome;
    try {
      outcome = await queue.sendQueued(id);
    } catch (err) {
      outcome = { status: 'kept', error: err };
    }
    if (!ctx.isCurrent()) return;
    switch (outcome.status) {
      case 'sent':
        await afterSent(outcome.answer, false);
        return;
      case 'gone':
      case 'already':
        s.sending = false;
        s.pending = null;
        s.waiting = null;
        await load({ force: true });
        return;
      case 'kept':
        s.sending = false;
        toast(errorText(outcome.error), { error: true, ms: 6000 });
        redraw();
        return;
      default:
        await refused(outcome.error);
    }
  }

  // ---------------------------------------------------------------------------------------- sequences

  function seqState(moves, name, geheim) {
    const played = E.playSequence(G.baseFen(s), moves);
    return { moves, sans: played.ok ? played.sans : [], name, geheim };
  }

  function keepSeqFields() {
    const name = ctx.el.querySelector('[name="ezfName"]');
    const secret = ctx.el.querySelector('[name="ezfSecret"]');
    return { name: name ? name.value : s.seq.name, geheim: secret ? secret.checked : s.seq.geheim };
  }

  function seqAdd(move) {
    const f = keepSeqFields();
    const next = seqState([...s.seq.moves, move], f.name || s.seq.name, f.geheim);
    if (next.sans.length !== next.moves.length) return redraw();
    s.seq = next;
    redraw();
  }

  async function withdraw(ezfId) {
    const ok = await confirmDialog(t('ezf.withdrawConfirm'), { ok: t('ezf.withdraw'), cancel: t('common.cancel'), danger: true });
    if (!ok || !ctx.isCurrent()) return;
    try {
      await del(G.gamePath(id, 'ezf', ezfId));
      toast(t('ezf.withdrawn'));
      await loadSequences();
      if (ctx.isCurrent()) redraw();
    } catch (err) {
      toast(err?.code === 'not_enabled' ? t('ezf.withdrawOff') : errorText(err), { error: true });
    }
  }

  // ---------------------------------------------------------------------------------------- actions

  async function confirmed(text, ok, danger = false) {
    const yes = await confirmDialog(text, { ok, cancel: t('common.cancel'), danger });
    return yes && ctx.isCurrent();
  }

  async function simplePost(suffix, button) {
    if (button) button.disabled = true;
    try {
      await post(G.gamePath(id, ...suffix), {});
    } catch (err) {
      toast(errorText(err), { error: true });
    }
    await load({ force: true });
  }

  async function timeClaim(button) {
    const opp = s.game[G.derive(s.game).opponent];
    if (!(await confirmed(t('claim.confirm', { nick: opp?.nick ?? '?' }), t('claim.button')))) return;
    button.disabled = true;
    try {
      const answer = await post(G.gamePath(id, 'timeclaim'), {});
      const text = answer?.code === 'reklamiert' ? t('claim.done') : answer?.message || t('claim.done');
      toast(text, { ms: 7000 });
    } catch (err) {
      const f = G.timeClaimFailure(err);
      toast(f.errorText ? errorText(err) : t(f.key, f.params), { error: f.error, ms: 8000 });
    }
    await load({ force: true });
  }

  async function claimDrawNow(button) {
    if (!(await confirmed(t('game.claimDrawNowConfirm'), t('game.claimDrawNow')))) return;
    button.disabled = true;
    try {
      await post(G.gamePath(id, 'draw', 'claim'), {});
      toast(t('game.claimDrawDone'), { ms: 6000 });
    } catch (err) {
      toast(errorText(err), { error: true, ms: 7000 });
    }
    await load({ force: true });
  }

  async function watch(on, button) {
    button.disabled = true;
    try {
      if (on) await post('/api/watchlist', { gameId: Number(id) });
      else await del(`/api/watchlist/${encodeURIComponent(id)}`);
      s.game = { ...s.game, isWatched: on };
      redraw();
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true });
    }
  }

  async function share() {
    const answer = await platform.share(G.shareData(s.game, PUBLIC_URL));
    if (answer === 'copied') toast('✓');
  }

  async function copyId() {
    const ok = await platform.copyText(String(id));
    toast(ok ? t('game.idCopied', { id }) : t('game.copyIdFailed'), { error: !ok });
  }

  const ACTIONS = {
    flip() {
      s.flipped = !s.flipped;
      platform.prefs.set(`flip.${id}`, s.flipped);
      redraw();
    },
    share,
    copyId,
    window() {
      platform.openWindow(path, { key: `partie-${id}`, title: t('win.game', { white: s.game.white?.nick ?? '?', black: s.game.black?.nick ?? '?' }) });
    },
    watchGuest: () => askLogin(path),
    login: () => login(path).catch((err) => console.error('login', err)),
    watch: (b) => watch(true, b),
    unwatch: (b) => watch(false, b),
    timeClaim,
    claimDrawNow,
    async resign(b) {
      if (await confirmed(t('game.resignConfirm'), t('game.resign'), true)) simplePost(['resign'], b);
    },
    async acceptDraw(b) {
      if (await confirmed(t('game.acceptDrawConfirm'), t('game.acceptDraw'))) simplePost(['draw', 'accept'], b);
    },
    undo,
    send,
    sendNow,
    ezfAttach() {
      s.seq = seqState([s.pending], '', false);
      redraw();
    },
    ezfRemove() {
      s.proposal = null;
      redraw();
    },
    ezfRemoveLast() {
      const f = keepSeqFields();
      s.seq = seqState(s.seq.moves.length > 1 ? s.seq.moves.slice(0, -1) : s.seq.moves, f.name, f.geheim);
      redraw();
    },
    ezfCancel() {
      s.seq = null;
      redraw();
    },
    ezfDone() {
      const f = keepSeqFields();
      const built = E.buildProposal(G.baseFen(s), s.seq.moves, { text: f.name, geheim: f.geheim });
      if (!built.ok) {
        toast(t('ezf.needOdd'), { error: true });
        return;
      }
      s.proposal = { proposal: built.proposal, sans: built.sans };
      s.seq = null;
      redraw();
      focusSend();
    },
    ezfAccept(b) {
      const seq = s.oppSeqs.find((x) => String(x.id) === b.dataset.ezfId);
      const n = Number(b.dataset.n);
      const prepared = seq ? E.prepareAccept(s.game.currentFen, seq.qmvzugfolge, n, Number(s.game.halfmoveCount) || 0) : { ok: false };
      if (!prepared.ok) {
        toast(t('error.generic'), { error: true });
        return;
      }
      s.accepted = { ...prepared, id: seq.id, n };
      redraw();
    },
    ezfRelease() {
      s.accepted = null;
      s.pending = null;
      redraw();
    },
    ezfWithdraw: (b) => withdraw(b.dataset.ezfId),
  };

  // ---------------------------------------------------------------------------------------- wiring

  function onClick(e) {
    if (e.target.closest?.('[data-retry]')) {
      draw(loading());
      board = null;
      load({ force: true });
      return;
    }
    const ply = e.target.closest?.('[data-ply]');
    if (ply) {
      s.viewPly = G.choosePly(s.game, Number(ply.dataset.ply));
      redraw();
      return;
    }
    const nav = e.target.closest?.('[data-ply-nav]');
    if (nav) {
      const cur = G.currentPly(s);
      const target = { first: 0, prev: cur - 1, next: cur + 1, last: Infinity }[nav.dataset.plyNav];
      s.viewPly = G.choosePly(s.game, target === Infinity ? Number.MAX_SAFE_INTEGER : target);
      redraw();
      ctx.el.querySelector(`[data-ply-nav="${nav.dataset.plyNav}"]:not([disabled])`)?.focus({ preventScroll: true });
      return;
    }
    const act = e.target.closest?.('[data-act]');
    if (act && Object.hasOwn(ACTIONS, act.dataset.act)) ACTIONS[act.dataset.act](act);
  }

  function onSubmit(e) {
    if (!e.target.matches?.('[data-form="type"]')) return;
    e.preventDefault();
    const field = e.target.elements.move;
    const fen = s.seq ? G.seqFen(s) : G.baseFen(s);
    const parsed = parseMoveInput(field.value, fen, G.isC960(s.game) ? 'c960' : 'std');
    if (!parsed.ok) {
      ctx.el.querySelector('#game-type-error').textContent = t(`game.input.${parsed.error}`);
      field.setAttribute('aria-invalid', 'true');
      return;
    }
    choose(parsed.move);
  }

  function onInput(e) {
    if (e.target.name === 'message') {
      s.message = e.target.value;
      e.target.style.height = 'auto';
      e.target.style.height = `${Math.min(e.target.scrollHeight, 140)}px`;
    } else if (e.target.name === 'offerDraw') s.offerDraw = e.target.checked;
    else if (e.target.name === 'claimDraw') s.claimDraw = e.target.checked;
  }

  const onMove = (e) => {
    if (e.target.closest?.('vk-board')) choose(e.detail);
  };
  // Another window sent, dropped or queued this game's move: the waiting bar follows the queue.
  async function queueChanged() {
    if (!ctx.isCurrent() || !s.game) return;
    let entry = null;
    try {
      entry = await queue.queued(id);
    } catch {
      return;
    }
    if (!ctx.isCurrent()) return;
    const what = G.queueChange(s, entry);
    if (what === 'clear') {
      s.waiting = null;
      s.pending = null;
      if (await load({ force: true })) await restoreQueued();
    } else if (what === 'restore') await restoreQueued();
  }

  const onVisible = () => {
    if (document.visibilityState !== 'visible' || !ctx.isCurrent() || !s.game) return;
    if (s.waiting) queueChanged();
    else if (G.reloadFor(s, 'visible')) load();
  };
  const offQueue = queue.onOtherWindowChange(queueChanged);
  const offEvent = store.on('game-event', (ev) => {
    if (ctx.isCurrent() && s.game && G.reloadFor(s, 'event', ev)) load();
  });
  const offFlushed = store.on('queue-flushed', (results) => {
    if (!ctx.isCurrent() || !s.game || !G.reloadFor(s, 'flushed', results)) return;
    s.waiting = null;
    s.pending = null;
    load({ force: true });
  });
  const offBack = store.on('api-back', () => {
    if (ctx.isCurrent() && s.game && G.reloadFor(s, 'apiBack')) load({ keepPending: true });
  });

  // Named handlers of this view, so that a later game view never runs a former one's.
  ctx.el.onclick = onClick;
  ctx.el.onsubmit = onSubmit;
  ctx.el.oninput = onInput;
  ctx.el.onchange = onInput;
  ctx.el.addEventListener('vk-move', onMove);
  document.addEventListener('visibilitychange', onVisible);

  // A back key (where a platform has one) first leaves sequence entry, then takes back a move not yet sent.
  ctx.onBack(() => {
    if (s.seq) {
      ACTIONS.ezfCancel();
      return true;
    }
    if (s.pending && !s.waiting && !s.sending) {
      undo();
      return true;
    }
    return false;
  });

  // What the page showed before (the list a game was opened from) stays until the game stands; only a slow
  // answer brings the loading state.
  ctx.timeout(() => {
    if (!ctx.el.querySelector('[data-view="game"]')) draw(loading());
  }, SLOW_MS);
  if (await load()) await restoreQueued();

  return () => {
    ctx.el.removeEventListener('vk-move', onMove);
    document.removeEventListener('visibilitychange', onVisible);
    offEvent();
    offFlushed();
    offBack();
    offQueue();
    if (ctx.el.onclick === onClick) ctx.el.onclick = null;
    if (ctx.el.onsubmit === onSubmit) ctx.el.onsubmit = null;
    if (ctx.el.oninput === onInput) ctx.el.oninput = ctx.el.onchange = null;
  };
}
