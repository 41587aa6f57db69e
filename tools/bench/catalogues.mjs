#!/usr/bin/env node
// What the six text catalogues cost at start: parsing and evaluating each catalogue in Debian's Chromium
// (headless, the test flags), from memory, so that neither the network nor the HTTP cache counts.
// Beside today's catalogues it times the same six files grown to a given number of keys (their own
// entries repeated under new keys), so that the growth of the catalogues can be followed.
//
//   node tools/bench/catalogues.mjs [runs] [grown-keys]    # default 30 runs, 1400 keys; prints a table

import { readFileSync } from 'node:fs';
import { launchChromium } from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 30);
const grownKeys = Number(process.argv[3] ?? 1400);
if (!Number.isInteger(runs) || runs < 1 || !Number.isInteger(grownKeys) || grownKeys < 1) {
  console.error('usage: node tools/bench/catalogues.mjs [runs] [grown-keys]');
  process.exit(2);
}

const LANGS = ['de', 'en', 'fr', 'es', 'it', 'ru'];
const source = (lang) => readFileSync(new URL(`../../webapp/app/lang/${lang}.js`, import.meta.url), 'utf8');
const ENTRY = /^\s+'[^']+':.*$/gm;

// The catalogue with its entries repeated under numbered keys until it holds `keys` entries.
function grown(text, keys) {
  const entries = text.match(ENTRY);
  const extra = [];
  for (let i = 0; entries.length + extra.length < keys; i++) {
    const line = entries[i % entries.length];
    extra.push(line.replace(/'([^']+)':/, `'$1.x${Math.floor(i / entries.length)}':`));
  }
  return text.replace(/\n};\s*$/, '\n' + extra.join('\n') + '\n};\n');
}

const sets = {
  today: Object.fromEntries(LANGS.map((l) => [l, source(l)])),
  grown: Object.fromEntries(LANGS.map((l) => [l, grown(source(l), grownKeys)])),
};

// In the page: each text twice per run, as a module imported from a fresh blob address (what the page
// does; an empty module shows what the import itself costs) and as the body of a function (parsing and
// evaluating the object alone). A comment with a random number keeps the engine's code cache out.
async function timeImports({ texts, runs }) {
  const fresh = (text) => text + `\n// ${Math.random()}`;
  const imported = async (text) => {
    const url = URL.createObjectURL(new Blob([fresh(text)], { type: 'text/javascript' }));
    const t0 = performance.now();
    await import(url);
    const ms = performance.now() - t0;
    URL.revokeObjectURL(url);
    return ms;
  };
  const evaluated = (text) => {
    const body = fresh(text.replace('export default', 'return'));
    const t0 = performance.now();
    new Function(body)();
    return performance.now() - t0;
  };
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const out = { empty: [], six: [], sixParsed: [] };
  for (const lang of Object.keys(texts)) out[lang] = [];
  for (let r = 0; r < runs; r++) {
    out.empty.push(await imported('export default {};'));
    let sum = 0;
    let parsed = 0;
    for (const [lang, text] of Object.entries(texts)) {
      sum += await imported(text);
      const ms = evaluated(text);
      out[lang].push(ms);
      parsed += ms;
    }
    out.six.push(sum);
    out.sixParsed.push(parsed);
  }
  return Object.fromEntries(Object.entries(out).map(([k, xs]) => [k, median(xs)]));
}

const browser = await launchChromium();
try {
  const rows = [];
  for (const [name, texts] of Object.entries(sets)) {
    const page = await browser.newPage();
    await page.goto('data:text/html,<title>catalogues</title>');
    const result = await page.evaluate(timeImports, { texts, runs });
    await page.close();
    const keys = texts.de.match(ENTRY).length;
    const kb = Object.values(texts).reduce((n, t) => n + Buffer.byteLength(t), 0) / 1024;
    rows.push({ name, keys, kb, result });
  }
  const head = ['catalogues', 'keys (German)', 'size of the six', ...LANGS, 'six parsed', 'six imported', 'empty import'];
  console.log(`| ${head.join(' | ')} |`);
  console.log(`|${head.map(() => '---|').join('')}`);
  for (const { name, keys, kb, result } of rows) {
    const ms = [...LANGS.map((l) => result[l]), result.sixParsed, result.six, result.empty].map((v) => v.toFixed(1));
    console.log(`| ${[name, keys, `${kb.toFixed(0)} KB`, ...ms].join(' | ')} |`);
  }
  console.log(`\nmedians of ${runs} runs, ms`);
} finally {
  await browser.close();
}
