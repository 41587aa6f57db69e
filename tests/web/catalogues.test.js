// The catalogue checker: reads the six catalogues directly and the literal keys used in app/.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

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
  for (const lang of LANGS) {
    const expected = new Set(Object.keys(de));
    if (lang === 'ru') for (const b of bases) expected.add(`${b}_few`).add(`${b}_many`);
    const keys = new Set(Object.keys(catalogues[lang]));
    const missing = [...expected].filter((k) => !keys.has(k));
    const extra = [...keys].filter((k) => !expected.has(k));
    assert.deepEqual({ missing, extra }, { missing: [], extra: [] }, lang);
  }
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
  for (const lang of LANGS) {
    const text = readFileSync(path.join(APP, 'lang', `${lang}.js`), 'utf8');
    const lines = text.split('\n');
    assert.match(lines[0], /^\/\/ \S/, `${lang}: first line names the language`);
    assert.equal(lines[1], 'export default {', lang);
    const entries = lines.filter((l) => /^\s+'[^']+':/.test(l));
    assert.equal(entries.length, Object.keys(catalogues[lang]).length, `${lang}: one entry a line`);
  }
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
