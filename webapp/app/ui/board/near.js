// The mini boards of a long list, drawn as they come near the screen. The first boards of one drawing (a list's
// first rows, which stand in view) come at once; each of the others is held by an empty element of the board's
// size that an intersection observer replaces with the board. Two hundred boards of 64 squares and their pieces
// cost a list many frames; the boards near the screen cost one.
import { esc } from '../dom.js';
import { miniBoardSvg } from './mini.js';
import { ensureSprite } from './sprite.js';

const G = globalThis;
const HOLDER = 'vk-mini-board';
const AT_ONCE = 12;
let near = null;

// The boards that came near in one go are parsed together, each then put in its holder's place.
function drawNear(entries) {
  const holders = [];
  const boards = [];
  for (const entry of entries) {
    if (!entry.isIntersecting || !entry.target.isConnected) continue;
    near.unobserve(entry.target);
    try {
      boards.push(miniBoardSvg(entry.target.dataset.fen ?? '', entry.target.dataset.side));
      holders.push(entry.target);
    } catch {
      // An unreadable position leaves its square empty rather than the other boards undrawn.
    }
  }
  if (holders.length === 0) return;
  const parsed = holders[0].ownerDocument.createElement('template');
  parsed.innerHTML = boards.join('');
  const drawn = [...parsed.content.children];
  holders.forEach((holder, i) => holder.replaceWith(drawn[i]));
}

const lazy = (() => {
  if (typeof G.IntersectionObserver !== 'function' || !G.customElements || typeof G.HTMLElement !== 'function') return false;
  if (!G.customElements.get(HOLDER)) {
    G.customElements.define(
      HOLDER,
      class extends G.HTMLElement {
        connectedCallback() {
          near ??= new G.IntersectionObserver(drawNear, { rootMargin: '100% 0px' });
          near.observe(this);
        }

        disconnectedCallback() {
          near?.unobserve(this);
        }
      },
    );
  }
  return true;
})();

let atOnce = 0;

function drawAtOnce() {
  if (atOnce === 0) queueMicrotask(() => (atOnce = 0));
  return ++atOnce <= AT_ONCE;
}

/** A mini board for a list: the board itself, or, past the first boards of a drawing, its holder. */
export function miniBoardNear(fen, orientation = 'white') {
  const side = orientation === 'black' ? 'black' : 'white';
  if (!lazy || drawAtOnce()) return miniBoardSvg(fen, side);
  ensureSprite();
  return `<${HOLDER} class="mini-board" aria-hidden="true" data-fen="${esc(fen)}" data-side="${side}"></${HOLDER}>`;
}
