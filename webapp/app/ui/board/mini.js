// The static mini board of game rows: one element whose background layers are the pieces, each the view
// "v-<code>" of the set's sprite named with its address, over the squares as one pattern. Two hundred rows of
// SVG with a reference per piece cost a list many frames; one element a row costs little more than the row.
// A set switch rewrites the address in the boards already drawn.
import { parseFen } from '../../chess.js';
import { html, toString } from '../dom.js';
import { squareCell } from './geometry.js';
import { SPRITE } from '../../boardstyle.js';
import { ensureSprite, isPieceCode, onSpriteSwitch, spriteUrl } from './sprite.js';

// A piece a square wide at column or row n: with the image 1/8 of the board, n/7 of the free room.
const AT = Array.from({ length: 8 }, (_, n) => `${+((n * 100) / 7).toFixed(4)}%`);

// The dark squares in the element's colour over its background colour (the light squares), both set by the
// style sheet from the board's colours; a8 or h1 top left, light. No custom property appears in the layers:
// in the program's engine, piece images reached through the root's properties held the page after a redraw.
const SQUARES = 'repeating-conic-gradient(currentcolor 0 25%,transparent 0 50%) 0 0/25% 25%';

// The start of a piece's layer, up to its code: the address stands unquoted in the layer, so only a plain path
// is taken, anything else falls back to the default set.
const PLAIN_URL = /^[\w\-./:]+$/;
const layerStart = (url) => `url(${url}#v-`;

/** The background layers of a position: the pieces first (on top), the squares last. */
export function miniBoardLayers(fen, orientation = 'white', url = currentUrl()) {
  const { pieces } = parseFen(fen);
  const start = layerStart(url);
  let layers = '';
  for (const sq in pieces) {
    const code = pieces[sq];
    const at = isPieceCode(code) ? squareCell(sq, orientation) : null;
    if (at) layers += `${start}${code}) ${AT[at.c]} ${AT[at.r]}/12.5% 12.5% no-repeat,`;
  }
  return layers + SQUARES;
}

let drawnWith = null;

function currentUrl() {
  const url = spriteUrl();
  return PLAIN_URL.test(url) ? url : SPRITE;
}

// In a browser a board gets its layers when it comes near the screen: a list of two hundred rows parses and
// styles only the boards in view in its first frame, the rest as they scroll near.
const G = globalThis;
const LAZY = 'vk-mini-board';
let near = null;

function drawNear(entries) {
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    const el = entry.target;
    near.unobserve(el);
    try {
      const url = currentUrl();
      el.setAttribute('style', `background:${miniBoardLayers(el.dataset.fen ?? '', el.dataset.side, url)}`);
      drawnWith = url;
    } catch {
      // An unreadable position leaves the board empty rather than the other boards undrawn.
    }
  }
}

const lazy = (() => {
  if (typeof G.IntersectionObserver !== 'function' || !G.customElements || typeof G.HTMLElement !== 'function') return false;
  if (!G.customElements.get(LAZY)) {
    G.customElements.define(
      LAZY,
      class extends G.HTMLElement {
        connectedCallback() {
          near ??= new G.IntersectionObserver(drawNear, { rootMargin: '100% 0px' });
          if (!this.hasAttribute('style')) near.observe(this);
        }

        disconnectedCallback() {
          near?.unobserve(this);
        }
      },
    );
  }
  return true;
})();

// The first boards drawn in one go (a list's first rows, which stand in view) carry their layers at once, so that
// the first frame shows their pieces; the rest wait until they come near the screen.
const AT_ONCE = 12;
let atOnce = 0;

function drawAtOnce() {
  if (atOnce === 0) queueMicrotask(() => (atOnce = 0));
  return ++atOnce <= AT_ONCE;
}

export function miniBoardSvg(fen, orientation = 'white') {
  ensureSprite();
  const side = orientation === 'black' ? 'black' : 'white';
  if (lazy && !drawAtOnce()) {
    return toString(html`<vk-mini-board class="mini-board" aria-hidden="true" data-fen="${fen}" data-side="${side}"></vk-mini-board>`);
  }
  const url = currentUrl();
  drawnWith = url;
  return toString(html`<span class="mini-board" aria-hidden="true" style="background:${miniBoardLayers(fen, side, url)}"></span>`);
}

// The boards in the document show the new set; those drawn later take it from the sprite module.
onSpriteSwitch(() => {
  const doc = globalThis.document;
  const url = currentUrl();
  if (!doc || drawnWith === null || url === drawnWith) return;
  const from = layerStart(drawnWith);
  const to = layerStart(url);
  for (const el of doc.querySelectorAll('.mini-board[style]')) {
    const style = el.getAttribute('style');
    if (style.includes(from)) el.setAttribute('style', style.split(from).join(to));
  }
  drawnWith = url;
});
