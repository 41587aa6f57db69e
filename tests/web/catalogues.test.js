// The catalogue checker: reads the six catalogues directly and the literal keys used in app/.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eachRow } from './fixtures/rows.mjs';

const APP = fileURLToPath(new URL('../../webapp/app/', import.meta.url));
const LANGS = ['de', 'en', 'fr', 'es', 'it', 'ru'];
const catalogues = {};
for (const lang of LANGS) catalogues[lang] = (await import(`../../webapp/app/lang/${lang}.js`)).default;
const de = catalogues.de;

// Plural bases: German keys with both "_one" and "_other" forms.
const bases = Object.keys(de)
  .filter((k) => k.endsWith('_one') && Object.hasOwn(de, k.slice(0, -4) + '_other'))
  .map((k) => k.slice(0, -4));

const placeholders = (text) => [...new Set([...String(text).matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();

test('every language has exactly the German keys (Russian also "_few" and "_many" of each plural base)', () => {
  eachRow(LANGS, (lang) => {
    const expected = new Set(Object.keys(de));
    if (lang === 'ru') for (const b of bases) expected.add(`${b}_few`).add(`${b}_many`);
    const keys = new Set(Object.keys(catalogues[lang]));
    const missing = [...expected].filter((k) => !keys.has(k));
    const extra = [...keys].filter((k) => !expected.has(k));
    assert.deepEqual({ missing, extra }, { missing: [], extra: [] }, lang);
  });
});

test('every text is a non-empty string with the German placeholders', () => {
  const problems = [];
  for (const lang of LANGS) {
    for (const [key, text] of Object.entries(catalogues[lang])) {
      if (typeof text !== 'string' || text.trim() === '') {
        problems.push(`${lang} ${key}: empty`);
        continue;
      }
      const source = Object.hasOwn(de, key) ? de[key] : de[key.replace(/_(few|many)$/, '_other')];
      const want = placeholders(source);
      const got = placeholders(text);
      if (want.join() !== got.join()) problems.push(`${lang} ${key}: {${got}} instead of {${want}}`);
    }
  }
  assert.deepEqual(problems, []);
});

test('keys are dotted lower camel case', () => {
  const bad = Object.keys(de).filter((k) => !/^[a-z][a-zA-Z0-9]*(\.[a-zA-Z0-9_]+)+$/.test(k));
  assert.deepEqual(bad, []);
});

test('the catalogue files keep their form: name comment, one default object, one entry a line', () => {
  eachRow(LANGS, (lang) => {
    const text = readFileSync(path.join(APP, 'lang', `${lang}.js`), 'utf8');
    const lines = text.split('\n');
    assert.match(lines[0], /^\/\/ \S/, `${lang}: first line names the language`);
    assert.equal(lines[1], 'export default {', lang);
    const entries = lines.filter((l) => /^\s+'[^']+':/.test(l));
    assert.equal(entries.length, Object.keys(catalogues[lang]).length, `${lang}: one entry a line`);
  });
});

// The keys of a catalogue file in the order they are written.
function writtenKeys(lang) {
  const text = readFileSync(path.join(APP, 'lang', `${lang}.js`), 'utf8');
  return [...text.matchAll(/^\s+'([^']+)':/gm)].map((m) => m[1]);
}

const family = (key) => key.split('.')[0];
const russianOnly = (key) => /_(few|many)$/.test(key) && bases.includes(key.replace(/_(few|many)$/, ''));

test("families stand together, in one order in all six files, so a key's six texts stand at the same place", () => {
  const problems = [];
  const order = writtenKeys('de');
  for (const lang of LANGS) {
    const keys = writtenKeys(lang);
    const seen = new Set();
    keys.forEach((key, i) => {
      const f = family(key);
      if (i > 0 && family(keys[i - 1]) !== f && seen.has(f)) problems.push(`${lang}: family "${f}" split, ${key} stands apart`);
      seen.add(f);
    });
    const common = keys.filter((k) => !(lang === 'ru' && russianOnly(k)));
    const at = common.findIndex((k, i) => k !== order[i]);
    if (at >= 0) problems.push(`${lang}: from ${common[at]} on the order differs from German (${order[at]})`);
    if (lang === 'ru') {
      for (const b of bases) {
        const forms = ['one', 'few', 'many', 'other'].map((form) => keys.indexOf(`${b}_${form}`)).sort((x, y) => x - y);
        if (forms.at(-1) - forms[0] !== 3) problems.push(`ru: the forms of ${b} do not stand together`);
      }
    }
  }
  assert.deepEqual(problems, []);
});

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'lang' ? [] : sourceFiles(full);
    return e.name.endsWith('.js') ? [full] : [];
  });
}

test('every literal key used in app/ has a German text', () => {
  const used = new Map();
  const call = /\b(?:t|hasText)\(\s*(['"])([a-zA-Z][\w.]*)\1/g;
  for (const file of sourceFiles(APP)) {
    for (const m of readFileSync(file, 'utf8').matchAll(call)) {
      if (!used.has(m[2])) used.set(m[2], path.relative(APP, file));
    }
  }
  assert.ok(used.size > 0, 'the scan finds the keys in use');
  const missing = [...used].filter(([key]) => !Object.hasOwn(de, key) && !bases.includes(key)).map(([k, f]) => `${k} (${f})`);
  assert.deepEqual(missing, []);
});
