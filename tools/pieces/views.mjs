// The fragment views of a sprite: each symbol drawn once in a row, and a view "v-<code>" onto its place, so that
// "sprite.svg#v-wk" shows one piece wherever an image is wanted (the mini boards' backgrounds). The symbols stay
// as they are for whatever inlines them.
//
//   node tools/pieces/views.mjs FILE...    adds the views to sprites made before them

import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const CODES = ['wk', 'wq', 'wr', 'wb', 'wn', 'wp', 'bk', 'bq', 'br', 'bb', 'bn', 'bp'];

/** The sprite text with the twelve views before its end; a sprite that has them already is returned as it is. */
export function withViews(sprite, size) {
  if (sprite.includes('<view ')) return sprite;
  const parts = CODES.map(
    (code, i) => `<use href="#${code}" x="${i * size}" width="${size}" height="${size}"/><view id="v-${code}" viewBox="${i * size} 0 ${size} ${size}"/>`,
  );
  return sprite.replace(/<\/svg>\s*$/, `${parts.join('\n')}\n</svg>\n`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const file of process.argv.slice(2)) {
    const text = readFileSync(file, 'utf8');
    const size = Number(/<symbol id="wk" viewBox="0 0 (\d+) \1"/.exec(text)?.[1]);
    if (!size) throw new Error(`${file}: no symbol "wk" with a square viewBox`);
    writeFileSync(file, withViews(text, size));
  }
}
