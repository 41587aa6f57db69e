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

test('the labels of every chart (SVG text in a page module) are set in the font token', () => {
  const app = readFileSync(DIR + 'app.css', 'utf8');
  assert.match(app, /(^|\n)svg text \{\n  font-family: var\(--font\);\n\}/, 'one rule for all SVG text');
  const APP = fileURLToPath(new URL('../../webapp/app/', import.meta.url));
  const charts = readdirSync(APP, { recursive: true }).filter((f) => f.endsWith('.js') && /<text\b/.test(readFileSync(APP + f, 'utf8')));
  assert.ok(charts.length >= 2, `the charts (rating history, distribution) draw their axes as SVG text: ${charts}`);
  for (const f of charts) assert.doesNotMatch(readFileSync(APP + f, 'utf8'), /font-family=/, `${f}: no font of its own`);
});
