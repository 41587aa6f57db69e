// The style sheets stay whole: two blocks appended at the same place by a merge can lose a closing brace,
// and a browser then drops every rule after it without a word.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const DIR = fileURLToPath(new URL('../../webapp/styles/', import.meta.url));

test('every block of every style sheet is closed before the next one opens', () => {
  const problems = [];
  for (const name of readdirSync(DIR).filter((f) => f.endsWith('.css'))) {
    const text = readFileSync(DIR + name, 'utf8').replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, ' '));
    const open = [];
    let line = 1;
    for (const ch of text) {
      if (ch === '\n') line++;
      else if (ch === '{') open.push(line);
      else if (ch === '}' && open.pop() === undefined) problems.push(`${name}:${line}: "}" without a block`);
    }
    // Only at-rules (@media, @supports, @keyframes) hold blocks; the sheets here nest no more than that.
    const depth = [];
    let d = 0;
    line = 1;
    let at = false;
    for (let i = 0; i < text.length; i++) {
      const ch = text[i];
      if (ch === '\n') line++;
      if (ch === '@') at = true;
      if (ch === '{') {
        d++;
        depth.push(at);
        if (d > 1 && !depth[d - 2]) problems.push(`${name}:${line}: a rule opens inside a rule`);
        at = false;
      } else if (ch === '}') {
        d--;
        depth.pop();
      } else if (ch === ';') at = false;
    }
    for (const l of open) problems.push(`${name}:${l}: block never closed`);
  }
  assert.deepEqual(problems, []);
});
