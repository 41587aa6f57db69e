// The analysis board: variations from a game ("/partien/:id/analyse") or from any position ("/testbrett"). Nothing
// from here reaches the service; the tree lives in this device's page storage, per member and game.

import * as A from '../analysis.js';
import { get } from '../api.js';
import { START_FEN, parseMoveInput, pickReplayStart, sanText } from '../chess.js';
import { gamePath, validGameId } from '../gamepage.js';
import { t } from '../i18n.js';
import * as platform from '../platform.js';
import { windowKey } from '../routes.js';
import { store } from '../store.js';
import '../ui/board.js';
import { confirmDialog, html, render, toast } from '../ui/dom.js';
import { errorBox, loading } from '../ui/parts.js';

const PREFIX = 'vk.';

// The page storage as the tree store needs it; the preference layer adds the prefix and JSON.
const treeStorage = {
  keys() {
    try {
      const ls = globalThis.localStorage;
      const out = [];
      for (let i = 0; i < ls.length; i += 1) {
        const k = ls.key(i);
        if (k?.startsWith(PREFIX)) out.push(k.slice(PREFIX.length));
      }
      return out;
    } catch {
      return [];
    }
  },
  get: (k) => platform.prefs.get(k, null),
  set: (k, v) => platform.prefs.set(k, v),
  remove: (k) => platform.prefs.remove(k),
};

const uidOf = () => {
  const id = store.get('user')?.id;
  return id === undefined || id === null ? 'gast' : String(id);
};

function headersOf(game) {
  const result = game.result === '1/2' ? '1/2-1/2' : ['1-0', '0-1', '1/2-1/2'].includes(game.result) ? game.result : '*';
  return { Event: game.tournament?.name || 'veldaKorrin', Site: 'veldaKorrin', Round: '-', White: game.white?.nick, Black: game.black?.nick, Result: result };
}

export default async function analysis(ctx) {
  const isGame = ctx.params.id !== undefined;
  const id = isGame ? validGameId(ctx.params.id) : null;
  const back = isGame ? `/partien/${id ?? ''}` : A.backTarget(ctx.query.zurueck);
  ctx.setHeader(isGame ? t('ana.title', { id: id ?? '' }) : t('ana.titleFree'), isGame && !id ? '/partien' : back);
  const draw = (tpl) => render(ctx.el, html`<div class="analysis" data-view="analysis">${tpl}</div>`);

  if (isGame && !id) {
    draw(html`<section class="card" data-state="refused"><p>${t('game.notFound')}</p></section>`);
    return undefined;
  }

  const s = { game: null, tree: null, key: null, current: 0, rootFen: START_FEN, replay: false };

  // ---------------------------------------------------------------------------------------- loading

  async function loadGame() {
    draw(loading());
    let answer;
    try {
      answer = await get(gamePath(id), undefined, { offline: true });
    } catch (err) {
      if (!ctx.isCurrent()) return false;
      draw(errorBox(err));
      return false;
    }
    if (!ctx.isCurrent()) return false;
    s.game = answer?.game ?? {};
    return true;
  }

  function mergeGameMoves() {
    A.clearGameMarks(s.tree);
    if (!s.replay) return [0];
    return A.mergeGame(s.tree, s.game.moves);
  }

  function setUp() {
    if (isGame) {
      platform.prefs.remove(`analyse.${id}`);
      const start = pickReplayStart([s.game.startFen, START_FEN], s.game.moves ?? [], s.game.currentFen);
      s.replay = start !== null;
      s.rootFen = start ?? String(s.game.currentFen ?? START_FEN);
      s.key = A.treeKey(uidOf(), id);
      s.tree = A.deserialize(platform.prefs.get(s.key, ''), s.rootFen) ?? A.createTree(s.rootFen);
      const ids = mergeGameMoves();
      const ply = typeof ctx.query.ply === 'string' && /^\d+$/.test(ctx.query.ply) ? Number(ctx.query.ply) : null;
      s.current = ids[ply === null ? ids.length - 1 : Math.min(ply, ids.length - 1)];
      if (platform.isSecondary) platform.setWindowTitle(t('win.board', { white: s.game.white?.nick ?? '?', black: s.game.black?.nick ?? '?' }));
    } else {
      s.rootFen = A.freeStartFen(ctx.query.fen);
      s.key = A.freeKey();
      s.tree = A.deserialize(platform.prefs.get(s.key, ''), s.rootFen) ?? A.createTree(s.rootFen);
      s.current = 0;
      if (platform.isSecondary) platform.setWindowTitle(t('ana.titleFree'));
    }
  }

  function save() {
    A.storeTree(treeStorage, s.key, s.tree);
  }

  // ---------------------------------------------------------------------------------------- drawing

  const node = () => s.tree.nodes[s.current] ?? s.tree.nodes[0];
  const orientation = () => {
    if (!isGame) return 'white';
    const flipped = platform.prefs.get(`flip.${id}`, false) === true;
    return (s.game.myColor === 'black') !== flipped ? 'black' : 'white';
  };

  function moveButton(m, onPath) {
    const n = s.tree.nodes[m.id];
    const cls = ['ana-move', m.game ? 'is-game' : '', m.id === s.current ? 'is-current' : '', onPath.has(m.id) ? 'on-path' : ''].filter(Boolean).join(' ');
    const no = m.showNo ? html`<span class="ana-no">${m.no}${m.white ? '.' : '…'}</span> ` : '';
    return html`${no}<button type="button" class="${cls}" data-node="${m.id}" aria-current="${m.id === s.current ? 'true' : 'false'}">${sanText(n.san, 'en')}${
      isGame && !m.game ? html`<span class="sr-only"> ${t('ana.own')}</span>` : ''
    }</button>`;
  }

  function variations() {
    const rows = A.lines(s.tree);
    const onPath = new Set(A.pathTo(s.tree, s.current));
    const cur = node();
    const buttons = [];
    if (A.inSideLine(s.tree, s.current)) buttons.push(html`<button type="button" class="btn btn-secondary" data-act="promote">${t('ana.promote')}</button>`);
    if (cur.parent !== null && !cur.g) buttons.push(html`<button type="button" class="btn btn-secondary" data-act="delete">${t('ana.delete')}</button>`);
    if (isGame) {
      const untouched = !A.hasOwnMoves(s.tree) && s.current === A.lastGameNode(s.tree);
      buttons.push(html`<button type="button" class="btn btn-secondary" data-act="reset" ${untouched ? 'disabled' : ''}>${t('ana.reset')}</button>`);
    } else if (s.tree.nodes[0].children.length) {
      buttons.push(html`<button type="button" class="btn btn-secondary" data-act="clear">${t('ana.clear')}</button>`);
    }
    return html`<section class="card ana-variations"><h2>${t('ana.variations')}</h2>${
      rows.length
        ? html`<div class="ana-lines">${rows.map(
            (r) => html`<p class="ana-line" style="${`margin-inline-start:${r.depth * 1.25}em`}">${r.opens ? '(' : ''}${r.moves.map((m, i) => html`${i ? ' ' : ''}${moveButton(m, onPath)}`)}${r.closes ? ')' : ''}</p>`,
          )}</div>`
        : html`<p>${t('ana.empty')}</p>`
    }${isGame ? html`<p class="muted">${t('ana.gameMovesNote')}</p>` : ''}<div class="btn-row">${buttons}</div><p class="muted">${t('ana.local')}</p></section>`;
  }

  function nav() {
    const cur = node();
    const atRoot = cur.parent === null;
    const atEnd = cur.children.length === 0;
    const b = (act, label, icon, disabled) =>
      html`<button type="button" class="btn btn-secondary btn-icon" data-nav="${act}" aria-label="${label}" title="${label}" ${disabled ? 'disabled' : ''}><span aria-hidden="true">${icon}</span></button>`;
    return html`<div class="btn-row replay-bar" role="group" aria-label="${t('game.replay')}">${b('first', t('game.first'), '«', atRoot)}${b('back', t('ana.backMove'), '‹', atRoot)}${b('next', t('game.next'), '›', atEnd)}${b('last', t('game.last'), '»', atEnd)}</div>`;
  }

  function sideName(fen) {
    return t(String(fen).split(/\s+/)[1] === 'b' ? 'game.black' : 'game.white');
  }

  function page() {
    const cur = node();
    const rows = A.lines(s.tree);
    return html`<div class="game-layout">
      <div class="board-col">
        <vk-board class="ana-board"></vk-board>
        <p class="sr-only" aria-live="polite" data-played>${cur.san ? t('ana.played', { san: sanText(cur.san, 'en') }) : ''}</p>
        ${nav()}
      </div>
      <div class="side-col">
        <p class="note" role="note"><strong>${t('ana.banner')}</strong> ${t(isGame ? 'ana.bannerText' : 'ana.bannerTextFree')}</p>
        <form class="type-move" data-form="type" novalidate>
          <label class="sr-only" for="ana-type">${t('ana.typeMove', { side: sideName(cur.fen) })}</label>
          <div class="type-row"><input id="ana-type" name="move" autocomplete="off" autocapitalize="off" autocorrect="off" spellcheck="false" placeholder="${t('ana.typeMove', { side: sideName(cur.fen) })}" aria-describedby="ana-type-error"><button type="submit" class="btn">${t('game.typeOk')}</button></div>
          <p class="field-error" id="ana-type-error" role="status" aria-live="polite"></p>
        </form>
        ${variations()}
        ${rows.length ? html`<section class="card"><h2>${t('ana.pgn')}</h2><p class="muted">${t('ana.pgnNote')}</p><div class="btn-row"><button type="button" class="btn btn-secondary" data-act="copy">${t('ana.pgnCopy')}</button><button type="button" class="btn btn-secondary" data-act="save">${t('ana.pgnSave')}</button></div></section>` : ''}
        <div class="btn-row">${platform.canOpenWindow && !platform.isSecondary ? html`<button type="button" class="btn btn-secondary" data-act="window">${t('win.open')}</button>` : ''}<a class="btn btn-secondary" href="${back}">${t(isGame ? 'ana.back' : 'ana.backFree')}</a></div>
      </div>
    </div>`;
  }

  function redraw({ focus = null } = {}) {
    draw(page());
    const board = ctx.el.querySelector('vk-board');
    const cur = node();
    board.coords = platform.prefs.get('coords', true) !== false;
    board.orientation = orientation();
    board.setPosition(cur.fen, 'std');
    board.lastMove = cur.uci ? { from: cur.uci.slice(0, 2), to: cur.uci.slice(2, 4) } : null;
    board.interactive = true;
    board.label = t('ana.boardLabel');
    if (focus === 'board') board.focus?.({ preventScroll: true });
    else if (focus) ctx.el.querySelector(focus)?.focus({ preventScroll: true });
  }

  // ---------------------------------------------------------------------------------------- actions

  function play(move, focus = 'board') {
    const added = A.addMove(s.tree, s.current, move);
    if (added === null) {
      redraw();
      return false;
    }
    s.current = added;
    save();
    redraw({ focus });
    return true;
  }

  function goTo(act) {
    const cur = node();
    if (act === 'first') s.current = 0;
    else if (act === 'back' && cur.parent !== null) s.current = cur.parent;
    else if (act === 'next' && cur.children.length) s.current = cur.children[0];
    else if (act === 'last') {
      let n = cur;
      while (n.children.length) n = s.tree.nodes[n.children[0]];
      s.current = n.id;
    }
    redraw();
    const same = ctx.el.querySelector(`[data-nav="${act}"]`);
    if (same && !same.disabled) same.focus({ preventScroll: true });
  }

  function pgnText() {
    return A.toPgn(s.tree, isGame ? headersOf(s.game) : { Event: 'veldaKorrin', Site: 'veldaKorrin' });
  }

  async function act(name, button) {
    if (name === 'promote') {
      A.promoteLine(s.tree, s.current);
      save();
      redraw();
    } else if (name === 'delete') {
      if (node().g) return;
      s.current = A.deleteNode(s.tree, s.current);
      save();
      redraw();
    } else if (name === 'reset') {
      if (A.hasOwnMoves(s.tree)) {
        const ok = await confirmDialog(t('ana.resetConfirm'), { ok: t('ana.reset'), cancel: t('common.cancel'), danger: true });
        if (!ok || !ctx.isCurrent()) return;
      }
      const { tree, ids } = s.replay ? A.gameTree(s.rootFen, s.game.moves) : { tree: A.createTree(s.rootFen), ids: [0] };
      s.tree = tree;
      s.current = ids.at(-1);
      save();
      redraw();
    } else if (name === 'clear') {
      const ok = await confirmDialog(t('ana.clearConfirm'), { ok: t('ana.clear'), cancel: t('common.cancel'), danger: true });
      if (!ok || !ctx.isCurrent()) return;
      s.tree = A.createTree(s.rootFen);
      s.current = 0;
      save();
      redraw();
    } else if (name === 'copy') {
      const ok = await platform.copyText(pgnText());
      toast(t(ok ? 'ana.pgnCopied' : 'ana.pgnCopyFailed'), { error: !ok });
    } else if (name === 'save') {
      button.disabled = true;
      try {
        await platform.saveText(isGame ? `veldakorrin-${id}.pgn` : 'veldakorrin-testbrett.pgn', pgnText(), 'application/x-chess-pgn');
      } catch {
        // The shell refused ("path", "write"); a cancelled dialog answers without refusing.
        toast(t('ana.pgnSaveFailed'), { error: true });
      } finally {
        button.disabled = false;
      }
    } else if (name === 'window') {
      // The free board opens with the position on screen, so that the new window does not start afresh and
      // overwrite the stored free tree.
      const path = isGame ? `/partien/${id}/analyse` : `/testbrett?fen=${encodeURIComponent(node().fen)}`;
      const title = isGame ? t('win.board', { white: s.game.white?.nick ?? '?', black: s.game.black?.nick ?? '?' }) : t('ana.titleFree');
      platform.openWindow(path, { key: windowKey(ctx.path) ?? 'testbrett', title });
    }
  }

  // ---------------------------------------------------------------------------------------- wiring

  ctx.el.onclick = (e) => {
    if (e.target.closest?.('[data-retry]')) {
      start();
      return;
    }
    const n = e.target.closest?.('[data-node]');
    if (n) {
      s.current = Number(n.dataset.node);
      redraw({ focus: `[data-node="${s.current}"]` });
      return;
    }
    const navButton = e.target.closest?.('[data-nav]');
    if (navButton) {
      goTo(navButton.dataset.nav);
      return;
    }
    const a = e.target.closest?.('[data-act]');
    if (a) act(a.dataset.act, a);
  };
  ctx.el.onsubmit = (e) => {
    if (!e.target.matches?.('[data-form="type"]')) return;
    e.preventDefault();
    const field = e.target.elements.move;
    const parsed = parseMoveInput(field.value, node().fen, 'std');
    const error = ctx.el.querySelector('#ana-type-error');
    if (!parsed.ok) {
      error.textContent = t(`game.input.${parsed.error}`);
      field.setAttribute('aria-invalid', 'true');
      return;
    }
    if (play(parsed.move, '#ana-type')) return;
    ctx.el.querySelector('#ana-type-error').textContent = t('game.input.illegal');
  };
  const onMove = (e) => {
    if (e.target.closest?.('vk-board')) play(e.detail);
  };
  ctx.el.addEventListener('vk-move', onMove);

  // Another window stored the same tree: take it over when its root matches.
  const onStorage = (e) => {
    if (!s.tree || e.key !== PREFIX + s.key || !ctx.isCurrent()) return;
    let text;
    try {
      text = e.newValue === null ? '' : JSON.parse(e.newValue);
    } catch {
      return;
    }
    const tree = A.deserialize(text, s.rootFen);
    if (!tree) return;
    s.tree = tree;
    let ids = [0];
    if (isGame) ids = mergeGameMoves();
    if (!s.tree.nodes[s.current]) s.current = ids.at(-1);
    redraw();
  };
  globalThis.addEventListener?.('storage', onStorage);

  async function start() {
    if (isGame) {
      if (!(await loadGame())) return;
      if (s.game.chessType === 'c960') {
        draw(html`<section class="card" data-state="no960"><p>${t('ana.no960')}</p><p><a class="btn btn-secondary" href="${back}">${t('ana.back')}</a></p></section>`);
        return;
      }
    }
    setUp();
    redraw();
  }

  await start();
  return () => {
    ctx.el.removeEventListener('vk-move', onMove);
    globalThis.removeEventListener?.('storage', onStorage);
  };
}
