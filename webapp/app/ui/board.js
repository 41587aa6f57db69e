// The chess board of the web application: the element <vk-board>, the mini board of game rows and the piece
// drawings of the set in force. The board style hands this module the set's sprite through its hook, which the
// page plugs in where it starts (`app/main.js`), so that the style module itself needs no DOM module.
import { makeBoardClass } from './board/element.js';

export { miniBoardSvg } from './board/mini.js';
export { miniBoardNear } from './board/near.js';
export { inlineSprite, usePieceSprite } from './board/sprite.js';

const G = globalThis;

export const VkBoard = G.HTMLElement ? makeBoardClass(G.HTMLElement) : null;

if (VkBoard && G.customElements && !G.customElements.get('vk-board')) G.customElements.define('vk-board', VkBoard);
