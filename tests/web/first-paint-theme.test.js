// The classic script that sets the stored theme before the entry page first paints: what it sets for each stored
// value and system preference, and that `applyPrefs`, which takes over once the modules ran, sets the same.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { JSDOM } from 'jsdom';
import { installDocument } from './fixtures/dom-env.mjs';
import { eachRow } from './fixtures/rows.mjs';

const SCRIPT = readFileSync(new URL('../../webapp/app/ui/first-paint-theme.js', import.meta.url), 'utf8');
const HEAD = '<!doctype html><html><head><meta name="theme-color" content="#2a4d80"></head><body></body></html>';
const REFUSED = Symbol('page storage refused');

const ROWS = [
  // [what, stored vk.theme (raw text, null: none), system prefers dark, data-theme, theme colour]
  ['dark chosen on a light system', '"dark"', false, 'dark', '#0f2240'],
  ['dark chosen on a dark system', '"dark"', true, 'dark', '#0f2240'],
  ['light chosen on a dark system', '"light"', true, 'light', '#2a4d80'],
  ['automatic on a dark system', '"auto"', true, null, '#0f2240'],
  ['automatic on a light system', '"auto"', false, null, '#2a4d80'],
  ['nothing stored, dark system', null, true, null, '#0f2240'],
  ['nothing stored, light system', null, false, null, '#2a4d80'],
  ['an unknown theme', '"neon"', true, null, '#0f2240'],
  ['the theme not as JSON', 'dark', false, null, '#2a4d80'],
  ['a JSON value of another type', '["dark"]', false, null, '#2a4d80'],
  ['page storage refused', REFUSED, true, null, '#0f2240'],
];

/** A page storage holding vk.theme as given, or one whose every access throws. */
function storageWith(raw) {
  if (raw === REFUSED) {
    return () => {
      throw new Error('SecurityError');
    };
  }
  const items = new Map(raw === null ? [] : [['vk.theme', raw]]);
  const storage = {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
    removeItem: (k) => items.delete(k),
    key: (i) => [...items.keys()][i] ?? null,
    get length() {
      return items.size;
    },
  };
  return () => storage;
}

const mediaOf = (dark) => (query) => ({ matches: dark && query === '(prefers-color-scheme: dark)', media: query });

test('before the first paint the document takes the stored theme and its theme colour', () => {
  eachRow(ROWS, ([what, raw, systemDark, theme, colour]) => {
    const dom = new JSDOM(HEAD, { url: 'https://app.veldakorrin.de/', runScripts: 'outside-only' });
    const { window } = dom;
    Object.defineProperty(window, 'localStorage', { get: storageWith(raw), configurable: true });
    window.matchMedia = mediaOf(systemDark);
    window.eval(SCRIPT);
    const root = window.document.documentElement;
    assert.equal(root.getAttribute('data-theme'), theme, what);
    assert.equal(window.document.querySelector('meta[name="theme-color"]').content, colour, what);
    assert.equal(window.theme, undefined, `${what}: the script leaves no global behind`);
  });
});

test('applyPrefs sets what the script set before the first paint', async () => {
  const win = installDocument(HEAD);
  const { applyPrefs } = await import('../../webapp/app/ui/theme.js');
  try {
    eachRow(ROWS, ([what, raw, systemDark, theme, colour]) => {
      Object.defineProperty(globalThis, 'localStorage', { get: storageWith(raw), configurable: true });
      globalThis.matchMedia = mediaOf(systemDark);
      applyPrefs();
      assert.equal(win.document.documentElement.getAttribute('data-theme'), theme, what);
      assert.equal(win.document.querySelector('meta[name="theme-color"]').content, colour, what);
    });
  } finally {
    delete globalThis.localStorage;
    delete globalThis.matchMedia;
  }
});
