// Every pictograph the application can show (in its modules, catalogues and style sheets) has a font on this
// machine: the setup installs a colour emoji font, and without one these marks are empty boxes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const WEBAPP = fileURLToPath(new URL('../../webapp/', import.meta.url));
const SETUP = fileURLToPath(new URL('../../scripts/setup-deps.sh', import.meta.url));

function files(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'vendor' ? [] : files(full);
    return /\.(js|css|html)$/.test(e.name) ? [full] : [];
  });
}

/** The pictographs in use, each with a file that shows it. */
function pictographs() {
  const found = new Map();
  for (const f of files(WEBAPP)) {
    for (const [ch] of readFileSync(f, 'utf8').matchAll(/\p{Extended_Pictographic}/gu)) {
      if (ch.codePointAt(0) < 0x80 || /[©®]/.test(ch)) continue;
      if (!found.has(ch)) found.set(ch, path.relative(WEBAPP, f));
    }
  }
  return found;
}

test('the setup installs a colour emoji font', () => {
  assert.match(readFileSync(SETUP, 'utf8'), /\bfonts-noto-color-emoji\b/);
});

test('every pictograph the pages can show has a font here', () => {
  const used = pictographs();
  for (const ch of ['👁', '🔒', '🎄', '❄']) assert.ok(used.has(ch), `the scan finds ${ch}`);
  const missing = [...used]
    .filter(([ch]) => {
      const hex = ch.codePointAt(0).toString(16);
      return execFileSync('fc-list', [`:charset=${hex}`, 'family'], { encoding: 'utf8' }).trim() === '';
    })
    .map(([ch, file]) => `${ch} (U+${ch.codePointAt(0).toString(16).toUpperCase()}, ${file})`);
  assert.deepEqual(missing, []);
});
