// One-way rooms of the web application: rule modules (DOM-free) never import a view, the page parts of ui/, the
// router or its loader table; only the router imports the loader table. A planted violation in a fixture shows
// that the check finds one.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const APP = fileURLToPath(new URL('../../webapp/app/', import.meta.url));

/** The modules that draw or wire pages: views, the page parts and the start-up around the router. */
const VIEW_SIDE = [
  /^ui\//,
  /-page\.js$/,
  // A page's markup, drawn from its state by the escaping template.
  /-markup\.js$/,
  /^account\/(sections|register)\//,
  /^community\/player\//,
  // The game page's dialogs and their requests, and what it does for its machine's effects: parts of its view.
  /^game\/page-(actions|effects)\.js$/,
  /^membership\/page\//,
  /^menu\/settings\//,
  /^(main|router|loaders|frame|clicks|duties|announce|serviceworker|session|shellhooks|signin)\.js$/,
];
/** What a rule module must not reach: a view, the page parts, the router and its loaders, the start-up. */
const FORBIDDEN = [/^ui\//, /-page\.js$/, /-markup\.js$/, /^(main|router|loaders)\.js$/];

const isViewSide = (rel) => VIEW_SIDE.some((re) => re.test(rel));

/** Every relative import of a source text (static, side-effect and dynamic), resolved against its module. */
export function importsOf(rel, source) {
  const specs = [...source.matchAll(/(?:\bfrom\s*|\bimport\s*\(\s*|^\s*import\s+)['"](\.{1,2}\/[^'"]+)['"]/gm)].map((m) => m[1]);
  return specs.map((s) => path.posix.normalize(path.posix.join(path.posix.dirname(rel), s)));
}

/** The forbidden imports of a rule module: ["rule.js -> ui/x.js"]. */
export function violations(rel, source) {
  if (isViewSide(rel)) return [];
  return importsOf(rel, source)
    .filter((target) => FORBIDDEN.some((re) => re.test(target)))
    .map((target) => `${rel} -> ${target}`);
}

function modules() {
  return readdirSync(APP, { recursive: true })
    .map((f) => f.split(path.sep).join('/'))
    .filter((f) => f.endsWith('.js') && !f.startsWith('lang/'));
}

test('no rule module imports a view, the page parts, the router or its loaders', () => {
  const all = modules();
  const rules = all.filter((f) => !isViewSide(f));
  assert.ok(rules.length > 40, `the scan finds the rule modules (${rules.length})`);
  const found = rules.flatMap((f) => violations(f, readFileSync(APP + f, 'utf8')));
  assert.deepEqual(found, []);
});

// Rules that live beside their views; a pattern of the view side that swallowed one would let it import a page
// unchecked.
const ROOM_RULES = [
  'game/analysis-state.js',
  'game/analysis-storage.js',
  'game/analysis-tree.js',
  'game/board-input.js',
  'game/end-reason.js',
  'game/page-loading.js',
  'game/page-rules.js',
  'game/page-sequences.js',
  'game/page-state.js',
  'game/page-steps.js',
  'game/timelog.js',
  'tools/explorer-state.js',
  'tools/explorer.js',
];

test('the rules beside their views are checked as rule modules', () => {
  const all = new Set(modules());
  for (const rel of ROOM_RULES) {
    assert.ok(all.has(rel), `${rel} exists`);
    assert.equal(isViewSide(rel), false, `${rel} is checked as a rule module`);
  }
});

test('only the router imports the loader table', () => {
  const importers = modules().filter((f) => importsOf(f, readFileSync(APP + f, 'utf8')).includes('loaders.js'));
  assert.deepEqual(importers, ['router.js']);
});

test('the check finds a planted violation, of each kind', () => {
  const planted = [
    ['tools/elocalc.js', "import { html } from '../ui/dom.js';", ['tools/elocalc.js -> ui/dom.js']],
    ['routes.js', "export const VIEWS = { home: () => import('./community/home-page.js') };", ['routes.js -> community/home-page.js']],
    ['game/page-rules.js', "import { gamePage } from './page-markup.js';", ['game/page-rules.js -> game/page-markup.js']],
    ['game/board-input.js', "import '../ui/board.js';", ['game/board-input.js -> ui/board.js']],
    ['community/news.js', "import { navigate } from '../router.js';", ['community/news.js -> router.js']],
    ['menu/tv.js', "import '../menu/tv-page.js';", ['menu/tv.js -> menu/tv-page.js']],
    ['tools/rates-page.js', "import { html } from '../ui/dom.js';", []],
  ];
  for (const [rel, source, want] of planted) assert.deepEqual(violations(rel, source), want, rel);
});
