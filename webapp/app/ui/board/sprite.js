// The piece drawings of the set in force, inlined once into the document as SVG symbols that every board and
// mini board refers to locally. Until the first sprite is inlined the pieces refer to the sprite file itself.
// A later set only replaces the symbols: whatever refers to them shows the new pieces without being redrawn.
// A set whose sprite cannot be loaded gives way to the default set.
import { SPRITE } from '../../boardstyle.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const XLINK_NS = 'http://www.w3.org/1999/xlink';
export const HOLDER_ID = 'vk-pieces';
export const LOCAL_PREFIX = 'vkp-';

/** The twelve piece codes a board draws; anything else a damaged FEN holds is an empty square. */
export const PIECE_CODES = Object.freeze(['wk', 'wq', 'wr', 'wb', 'wn', 'wp', 'bk', 'bq', 'br', 'bb', 'bn', 'bp']);
const CODES = new Set(PIECE_CODES);

export function isPieceCode(code) {
  return typeof code === 'string' && CODES.has(code);
}

const LOCAL_REF = '#' + LOCAL_PREFIX;
let ref = SPRITE + '#';
let wanted = null;
// The sprite whose symbols the holder holds, and the external references handed out before there was one.
let inlined = null;
const handedOut = new Set([ref]);
const boards = new Set();

/** What a piece's `use` refers to, followed by its code. */
export function pieceRef() {
  return ref;
}

/** Boards redraw when the reference changes; connecting and leaving are the board's own business. */
export function joinBoards(board) {
  boards.add(board);
}

export function leaveBoards(board) {
  boards.delete(board);
}

function redrawBoards() {
  for (const board of boards) board.redraw();
}

/** The first board or mini board asks for the default set when no set was asked for yet. */
export function ensureSprite() {
  if (wanted === null) usePieceSprite(SPRITE);
}

// Pieces drawn before the first sprite was inlined (the mini boards of a list, which are never drawn again)
// are pointed at the local symbols once, so that every later switch reaches them too.
function goLocal(doc) {
  if (ref === LOCAL_REF) return;
  ref = LOCAL_REF;
  for (const use of doc.getElementsByTagNameNS(SVG_NS, 'use')) {
    const href = use.getAttribute('href');
    const hash = href ? href.indexOf('#') : -1;
    if (hash > 0 && handedOut.has(href.slice(0, hash + 1))) use.setAttribute('href', LOCAL_REF + href.slice(hash + 1));
  }
  redrawBoards();
}

// Fetches a sprite and inlines it while `still()` holds; true once its symbols are in the holder.
async function loadSprite(url, still) {
  const G = globalThis;
  try {
    const res = await G.fetch(url);
    const text = res.ok ? await res.text() : null;
    // An answer for a set that is no longer wanted arrives too late to count.
    if (text === null || !still() || !inlineSprite(text)) return false;
  } catch {
    return false;
  }
  inlined = url;
  goLocal(G.document);
  return true;
}

export function usePieceSprite(url = SPRITE) {
  const G = globalThis;
  if (!G.document || typeof G.fetch !== 'function' || typeof url !== 'string' || url === wanted) return;
  wanted = url;
  if (ref !== LOCAL_REF) {
    ref = url + '#';
    handedOut.add(ref);
    redrawBoards();
  }
  const still = () => url === wanted;
  loadSprite(url, still).then((ok) => {
    // A set that cannot be loaded shows the default set's pieces rather than an empty board.
    if (!ok && still() && url !== SPRITE && inlined !== SPRITE) loadSprite(SPRITE, still);
  });
}

// ------------------------------------------------------------------------------------------------------------

const URL_REF = /url\(\s*(['"]?)#([^'")\s]+)\1\s*\)/g;

function rewriteRefs(value, ids) {
  return value.replace(URL_REF, (whole, quote, id) => (ids.has(id) ? `url(#${LOCAL_PREFIX}${id})` : whole));
}

// Ids become local to the holder, and so does every reference to them; scripts and handlers never come along.
function localise(el, ids) {
  for (const child of [...el.children]) {
    if (child.localName === 'script') child.remove();
    else localise(child, ids);
  }
  for (const attr of [...el.attributes]) {
    const name = attr.name;
    if (/^on/i.test(name)) {
      el.removeAttribute(name);
    } else if (name === 'id') {
      if (ids.has(attr.value)) el.setAttribute('id', LOCAL_PREFIX + attr.value);
    } else if (attr.localName === 'href') {
      const id = attr.value.startsWith('#') ? attr.value.slice(1) : null;
      if (id !== null && ids.has(id)) el.setAttributeNS(attr.namespaceURI, name, '#' + LOCAL_PREFIX + id);
    } else if (attr.value.includes('url(')) {
      el.setAttribute(name, rewriteRefs(attr.value, ids));
    }
  }
  if (el.localName === 'style') el.textContent = rewriteRefs(el.textContent, ids);
}

/**
 * Puts the symbols of a sprite (and the definitions beside them) into a hidden holder at the end of the body,
 * replacing an earlier holder. False, and nothing changed, unless the text is an SVG with a symbol "wk".
 */
export function inlineSprite(text, doc = globalThis.document) {
  if (!doc || typeof text !== 'string') return false;
  const Parser = doc.defaultView?.DOMParser ?? globalThis.DOMParser;
  if (!Parser) return false;
  let parsed;
  try {
    parsed = new Parser().parseFromString(text, 'image/svg+xml');
  } catch {
    return false;
  }
  const svg = parsed?.documentElement;
  if (!svg || svg.localName !== 'svg' || svg.namespaceURI !== SVG_NS) return false;
  if (parsed.getElementsByTagName('parsererror').length > 0) return false;
  const symbols = [...svg.getElementsByTagNameNS(SVG_NS, 'symbol')];
  if (!symbols.some((s) => s.getAttribute('id') === 'wk')) return false;
  const defs = [...svg.children].filter((el) => el.localName === 'defs' && el.namespaceURI === SVG_NS);

  const parts = [...defs, ...symbols.filter((s) => !defs.some((d) => d.contains(s)))];
  const ids = new Set();
  for (const part of parts) {
    if (part.id) ids.add(part.id);
    for (const el of part.querySelectorAll('[id]')) ids.add(el.id);
  }

  const holder = doc.createElementNS(SVG_NS, 'svg');
  holder.setAttribute('id', HOLDER_ID);
  holder.setAttribute('aria-hidden', 'true');
  holder.setAttribute('focusable', 'false');
  holder.setAttribute('style', 'position:absolute;width:0;height:0;overflow:hidden');
  holder.setAttributeNS('http://www.w3.org/2000/xmlns/', 'xmlns:xlink', XLINK_NS);
  for (const part of parts) {
    const copy = doc.importNode(part, true);
    localise(copy, ids);
    holder.append(copy);
  }
  doc.getElementById(HOLDER_ID)?.remove();
  doc.body.append(holder);
  return true;
}
