// The static mini board of game rows: one element whose background layers are the pieces, each a view of the
// set's sprite (`--piece-<code>`, kept by the sprite module), over the squares drawn as one pattern. Two hundred
// rows of SVG with a reference per piece cost the list many frames; one element a row costs little more than
// the row, and a set switch only changes the twelve properties the layers refer to.
import { parseFen } from '../../chess.js';
import { html, raw, toString } from '../dom.js';
import { squareCell } from './geometry.js';
import { ensureSprite, isPieceCode } from './sprite.js';

// A piece a square wide at column or row n: with the image 1/8 of the board, n/7 of the free room.
const AT = Array.from({ length: 8 }, (_, n) => `${+((n * 100) / 7).toFixed(4)}%`);

/** The background layers of a position: the pieces first (on top), the squares (`--mb-squares`) last. */
export function miniBoardLayers(fen, orientation = 'white') {
  const { pieces } = parseFen(fen);
  let layers = '';
  for (const sq in pieces) {
    const code = pieces[sq];
    const at = isPieceCode(code) ? squareCell(sq, orientation) : null;
    // The code is one of the twelve and the rest numbers: nothing here needs escaping.
    if (at) layers += `var(--piece-${code}) ${AT[at.c]} ${AT[at.r]}/12.5% 12.5% no-repeat,`;
  }
  return layers + 'var(--mb-squares)';
}

// In a browser a board gets its layers when it comes near the screen: a list of two hundred rows parses and
// styles only the boards in view in its first frame, the rest as they scroll near.
const G = globalThis;
const LAZY = 'vk-mini-board';
let near = null;

function watcher() {
  near ??= new G.IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const el = entry.target;
        near.unobserve(el);
        try {
          el.style.background = miniBoardLayers(el.dataset.fen ?? '', el.dataset.side);
        } catch {
          // An unreadable position leaves the board empty rather than the other boards undrawn.
        }
      }
    },
    { rootMargin: '100% 0px' },
  );
  return near;
}

const lazy = (() => {
  if (typeof G.IntersectionObserver !== 'function' || !G.customElements || typeof G.HTMLElement !== 'function') return false;
  if (!G.customElements.get(LAZY)) {
    G.customElements.define(
      LAZY,
      class extends G.HTMLElement {
        connectedCallback() {
          if (!this.style.background) watcher().observe(this);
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
  return toString(html`<span class="mini-board" aria-hidden="true" style="background:${raw(miniBoardLayers(fen, side))}"></span>`);
}
