// The analysis board: variations from a game ("/partien/:id/analyse") or from any position ("/testbrett"). Nothing
// from here reaches the service; the tree lives in this device's page storage, per member and game.

import { parseMoveInput, sanText } from '../chess.js';
import { t } from '../i18n.js';
import { windowKey } from '../routes.js';
import '../ui/board.js';
import { confirmDialog, html, render, toast } from '../ui/dom.js';
import { errorBox, loading } from '../ui/parts.js';
import { initialState, nodeOf, step } from './analysis-state.js';
import * as S from './analysis-storage.js';
import * as A from './analysis-tree.js';
import { gamePath, validGameId } from './page-rules.js';

// The page storage as the tree store needs it.
const treeStorageOf = (platform) => ({
  keys: () => platform.prefs.keys(),
  get: (k) => platform.prefs.get(k, null),
  set: (k, v) => platform.prefs.set(k, v),
  remove: (k) => platform.prefs.remove(k),
});

const uidOf = (store) => {
  const id = store.get('user')?.id;
  return id === undefined || id === null ? 'gast' : String(id);
};

function headersOf(game) {
  const result = game.result === '1/2' ? '1/2-1/2' : ['1-0', '0-1', '1/2-1/2'].includes(game.result) ? game.result : '*';
  return { Event: game.tournament?.name || 'veldaKorrin', Site: 'veldaKorrin', Round: '-', White: game.white?.nick, Black: game.black?.nick, Result: result };
}

// The parts of the page, drawn from the machine's state.
function moveButton(s, m, onPath) {
  const n = s.tree.nodes[m.id];
  const cls = ['ana-move', m.game ? 'is-game' : '', m.id === s.current ? 'is-current' : '', onPath.has(m.id) ? 'on-path' : ''].filter(Boolean).join(' ');
  const no = m.showNo ? html`<span class="ana-no">${m.no}${m.white ? '.' : '…'}</span> ` : '';
  return html`${no}<button type="button" class="${cls}" data-node="${m.id}" aria-current="${m.id === s.current ? 'true' : 'false'}">${sanText(n.san, 'en')}${
    s.isGame && !m.game ? html`<span class="sr-only"> ${t('ana.own')}</span>` : ''
  }</button>`;
}

function variations(s) {
  const rows = A.lines(s.tree);
  const onPath = new Set(A.pathTo(s.tree, s.current));
  const cur = nodeOf(s);
  const buttons = [];
  if (A.inSideLine(s.tree, s.current)) buttons.push(html`<button type="button" class="btn btn-secondary" data-act="promote">${t('ana.promote')}</button>`);
  if (cur.parent !== null && !cur.g) buttons.push(html`<button type="button" class="btn btn-secondary" data-act="delete">${t('ana.delete')}</button>`);
  if (s.isGame) {
    const untouched = !A.hasOwnMoves(s.tree) && s.current === A.lastGameNode(s.tree);
    buttons.push(html`<button type="button" class="btn btn-secondary" data-act="reset" ${untouched ? 'disabled' : ''}>${t('ana.reset')}</button>`);
  } else if (s.tree.nodes[0].children.length) {
    buttons.push(html`<button type="button" class="btn btn-secondary" data-act="clear">${t('ana.clear')}</button>`);
  }
  return html`<section class="card ana-variations"><h2 class="card-title">${t('ana.variations')}</h2>${
    rows.length
      ? html`<div class="ana-lines">${rows.map(
          (r) => html`<p class="ana-line" style="${`margin-inline-start:${r.depth * 1.25}em`}">${r.opens ? '(' : ''}${r.moves.map((m, i) => html`${i ? ' ' : ''}${moveButton(s, m, onPath)}`)}${r.closes ? ')' : ''}</p>`,
        )}</div>`
      : html`<p>${t('ana.empty')}</p>`
  }${s.isGame ? html`<p class="muted">${t('ana.gameMovesNote')}</p>` : ''}<div class="btn-row">${buttons}</div><p class="muted">${t('ana.local')}</p></section>`;
}

function nav(s) {
  const cur = nodeOf(s);
  const atRoot = cur.parent === null;
  const atEnd = cur.children.length === 0;
  const b = (act, label, icon, disabled) =>
    html`<button type="button" class="btn btn-secondary btn-icon" data-nav="${act}" aria-label="${label}" title="${label}" ${disabled ? 'disabled' : ''}><span aria-hidden="true">${icon}</span></button>`;
  return html`<div class="btn-row replay-bar" role="group" aria-label="${t('game.replay')}">${b('first', t('game.first'), '«', atRoot)}${b('back', t('ana.backMove'), '‹', atRoot)}${b('next', t('game.next'), '›', atEnd)}${b('last', t('game.last'), '»', atEnd)}</div>`;
}

const sideName = (fen) => t(String(fen).split(/\s+/)[1] === 'b' ? 'game.black' : 'game.white');

function page(s, { back, platform }) {
  const cur = nodeOf(s);
  const rows = A.lines(s.tree);
  return html`<div class="game-layout">
    <div class="board-col">
      <vk-board class="ana-board"></vk-board>
      <p class="sr-only" aria-live="polite" data-played>${cur.san ? t('ana.played', { san: sanText(cur.san, 'en') }) : ''}</p>
      ${nav(s)}
    </div>
    <div class="side-col">
      <p class="note" role="note"><strong>${t('ana.banner')}</strong> ${t(s.isGame ? 'ana.bannerText' : 'ana.bannerTextFree')}</p>
      <form class="type-move" data-form="type" novalidate>
        <label class="sr-only" for="ana-type">${t('ana.typeMove', { side: sideName(cur.fen) })}</label>
        <div class="type-row"><input id="ana-type" name="move" autocomplete="off" autocapitalize="off" autocorrect="off" spellcheck="false" placeholder="${t('ana.typeMove', { side: sideName(cur.fen) })}" aria-describedby="ana-type-error"><button type="submit" class="btn">${t('game.typeOk')}</button></div>
        <p class="field-error" id="ana-type-error" role="status" aria-live="polite"></p>
      </form>
      ${variations(s)}
      ${rows.length ? html`<section class="card"><h2 class="card-title">${t('ana.pgn')}</h2><p class="muted">${t('ana.pgnNote')}</p><div class="btn-row"><button type="button" class="btn btn-secondary" data-act="copy">${t('ana.pgnCopy')}</button><button type="button" class="btn btn-secondary" data-act="save">${t('ana.pgnSave')}</button></div></section>` : ''}
      <div class="btn-row">${platform.canOpenWindow && !platform.isSecondary ? html`<button type="button" class="btn btn-secondary" data-act="window">${t('win.open')}</button>` : ''}<a class="btn btn-secondary" href="${back}">${t(s.isGame ? 'ana.back' : 'ana.backFree')}</a></div>
    </div>
  </div>`;
}

const boardTitle = (game) => t('win.board', { white: game.white?.nick ?? '?', black: game.black?.nick ?? '?' });

// What the view does for the machine's effects; v is the page handle.
const EFFECTS = {
  draw(v, { focus }) {
    const { s, ctx, platform } = v;
    v.draw(page(s, v));
    const board = ctx.el.querySelector('vk-board');
    const cur = nodeOf(s);
    const flipped = s.isGame && platform.prefs.get(`flip.${s.id}`, false) === true;
    board.coords = platform.prefs.get('coords', true) !== false;
    board.orientation = s.isGame && (s.game.myColor === 'black') !== flipped ? 'black' : 'white';
    board.setPosition(cur.fen, 'std');
    board.lastMove = cur.uci ? { from: cur.uci.slice(0, 2), to: cur.uci.slice(2, 4) } : null;
    board.interactive = true;
    board.label = t('ana.boardLabel');
    if (focus === 'board') board.focus?.({ preventScroll: true });
    else if (focus) ctx.el.querySelector(focus)?.focus({ preventScroll: true });
  },
  focusNav(v, { act }) {
    const same = v.ctx.el.querySelector(`[data-nav="${act}"]`);
    if (same && !same.disabled) same.focus({ preventScroll: true });
  },
  refused(v) {
    v.ctx.el.querySelector('#ana-type-error').textContent = t('game.input.illegal');
  },
  save: (v) => S.storeTree(treeStorageOf(v.platform), v.s.key, v.s.tree, { now: v.ctx.clock.now() }),
  forget: (v, { key }) => v.platform.prefs.remove(key),
  title(v) {
    if (v.platform.isSecondary) v.platform.setWindowTitle(v.s.isGame ? boardTitle(v.s.game) : t('ana.titleFree'));
  },
  no960: (v) =>
    v.draw(html`<section class="card" data-state="no960"><p>${t('ana.no960')}</p><p><a class="btn btn-secondary" href="${v.back}">${t('ana.back')}</a></p></section>`),
  async confirm(v, { what }) {
    const ok = await confirmDialog(t(`ana.${what}Confirm`), { ok: t(`ana.${what}`), cancel: t('common.cancel'), danger: true });
    if (ok && v.ctx.isCurrent()) v.dispatch({ type: 'confirmed' });
  },
};

// The page's own actions that change no state: the PGN copied or saved, the board in a window of its own.
async function action(v, name, button) {
  const { s, platform } = v;
  const pgnText = () => A.toPgn(s.tree, s.isGame ? headersOf(s.game) : { Event: 'veldaKorrin', Site: 'veldaKorrin' });
  if (name === 'copy') {
    const ok = await platform.copyText(pgnText());
    toast(t(ok ? 'ana.pgnCopied' : 'ana.pgnCopyFailed'), { error: !ok });
  } else if (name === 'save') {
    button.disabled = true;
    try {
      await platform.saveText(s.isGame ? `veldakorrin-${s.id}.pgn` : 'veldakorrin-testbrett.pgn', pgnText(), 'application/x-chess-pgn');
    } catch {
      // The shell refused ("path", "write"); a cancelled dialog answers without refusing.
      toast(t('ana.pgnSaveFailed'), { error: true });
    } finally {
      button.disabled = false;
    }
  } else if (name === 'window') {
    // The free board opens with the position on screen, so that the new window does not start afresh and
    // overwrite the stored free tree.
    const path = s.isGame ? `/partien/${s.id}/analyse` : `/testbrett?fen=${encodeURIComponent(nodeOf(s).fen)}`;
    platform.openWindow(path, { key: windowKey(v.ctx.path) ?? 'testbrett', title: s.isGame ? boardTitle(s.game) : t('ana.titleFree') });
  } else {
    v.dispatch({ type: name });
  }
}

function wire(v) {
  const { ctx } = v;
  ctx.el.onclick = (e) => {
    const hit = (sel) => e.target.closest?.(sel);
    const n = hit('[data-node]');
    const navButton = hit('[data-nav]');
    const a = hit('[data-act]');
    if (hit('[data-retry]')) v.start();
    else if (n) v.dispatch({ type: 'select', node: Number(n.dataset.node) });
    else if (navButton) v.dispatch({ type: 'nav', act: navButton.dataset.nav });
    else if (a) action(v, a.dataset.act, a);
  };
  ctx.el.onsubmit = (e) => {
    if (!e.target.matches?.('[data-form="type"]')) return;
    e.preventDefault();
    const field = e.target.elements.move;
    const parsed = parseMoveInput(field.value, nodeOf(v.s).fen, 'std');
    if (!parsed.ok) {
      ctx.el.querySelector('#ana-type-error').textContent = t(`game.input.${parsed.error}`);
      field.setAttribute('aria-invalid', 'true');
      return;
    }
    v.dispatch({ type: 'play', move: parsed.move, focus: '#ana-type' });
  };
  ctx.listen(ctx.el, 'vk-move', (e) => {
    if (e.target.closest?.('vk-board')) v.dispatch({ type: 'play', move: e.detail });
  });
  // Another window stored the same tree.
  ctx.defer(
    v.platform.prefs.onOtherWindowChange(({ key, value }) => {
      if (v.s.tree && key === v.s.key && ctx.isCurrent()) v.dispatch({ type: 'stored', text: value === null ? '' : value });
    }),
  );
}

export default async function analysis(ctx) {
  const { api, platform, store } = ctx;
  const isGame = ctx.params.id !== undefined;
  const id = isGame ? validGameId(ctx.params.id) : null;
  const back = isGame ? `/partien/${id ?? ''}` : A.backTarget(ctx.query.zurueck);
  ctx.setHeader(isGame ? t('ana.title', { id: id ?? '' }) : t('ana.titleFree'), isGame && !id ? '/partien' : back);
  const draw = (tpl) => render(ctx.el, html`<div class="analysis" data-view="analysis">${tpl}</div>`);

  if (isGame && !id) {
    draw(html`<section class="card" data-state="refused"><p>${t('game.notFound')}</p></section>`);
    return;
  }

  // The page handle the effects run over: the context's services, the drawing and the machine's state.
  const v = { ctx, platform, back, draw, s: initialState({ id, isGame }), dispatch, start };
  function dispatch(event) {
    const result = step(v.s, event);
    v.s = result.state;
    for (const effect of result.effects) EFFECTS[effect.type]?.(v, effect);
  }
  const read = (key) => platform.prefs.get(key, '');

  async function start() {
    if (!isGame) {
      dispatch({ type: 'free', fen: ctx.query.fen, read });
      return;
    }
    draw(loading());
    let answer;
    try {
      answer = await api.get(gamePath(id), undefined, { offline: true });
    } catch (err) {
      if (ctx.isCurrent()) draw(errorBox(err));
      return;
    }
    if (!ctx.isCurrent()) return;
    dispatch({ type: 'loaded', game: answer?.game ?? {}, read, uid: uidOf(store), ply: ctx.query.ply });
  }

  wire(v);
  await start();
}
