#!/usr/bin/env node
// The modules that the entry page names for preloading: the static import graph of app/main.js and of the view
// that "/" shows first, as V8 itself parses them. With them in the entry page, the page fetches its whole first
// view at once instead of one level of imports after the other.
//
//   node tools/modulepreload.mjs            # lists the graph, one address a line, main.js first
//   node tools/modulepreload.mjs --write    # puts the list into webapp/index.html
//
// tests/web/modulepreload.test.js holds the entry page to the graph.

import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import vm from 'node:vm';

const WEBAPP = fileURLToPath(new URL('../webapp/', import.meta.url));
const ENTRY_PAGE = path.join(WEBAPP, 'index.html');
const LINK = /^<link rel="modulepreload" href="([^"]+)">\n/gm;

// The view module "/" loads, read from the router's loader table (`() => import('./community/home-page.js')`).
async function firstViewModule() {
  const loadersFile = path.join(WEBAPP, 'app/loaders.js');
  const { matchRoute } = await import(pathToFileURL(path.join(WEBAPP, 'app/routes.js')).href);
  const { VIEWS } = await import(pathToFileURL(loadersFile).href);
  const loader = VIEWS[matchRoute('/').route.view];
  const specifier = /import\(\s*['"]([^'"]+)['"]\s*\)/.exec(String(loader))?.[1];
  if (!specifier) throw new Error('the first view has no loader of the form () => import(...)');
  return path.resolve(path.dirname(loadersFile), specifier);
}

/** The addresses of every module statically imported from the entries, breadth first, the entries first. */
export function staticGraph(entries) {
  const seen = new Set(entries);
  const order = [...entries];
  for (let i = 0; i < order.length; i++) {
    const file = order[i];
    const module = new vm.SourceTextModule(readFileSync(file, 'utf8'), { identifier: file });
    for (const specifier of module.dependencySpecifiers) {
      if (!specifier.startsWith('.') && !specifier.startsWith('/')) {
        throw new Error(`${path.relative(WEBAPP, file)}: "${specifier}" is no address the page can load`);
      }
      const target = specifier.startsWith('/') ? path.join(WEBAPP, specifier) : path.resolve(path.dirname(file), specifier);
      if (!seen.has(target)) {
        seen.add(target);
        order.push(target);
      }
    }
  }
  return order.map((file) => '/' + path.relative(WEBAPP, file).split(path.sep).join('/'));
}

/** The addresses the entry page names for preloading, in its order. */
export function namedInEntryPage(text = readFileSync(ENTRY_PAGE, 'utf8')) {
  return [...text.matchAll(LINK)].map((m) => m[1]);
}

async function main() {
  const graph = staticGraph([path.join(WEBAPP, 'app/main.js'), await firstViewModule()]);
  if (!process.argv.includes('--write')) {
    console.log(graph.join('\n'));
    return;
  }
  const text = readFileSync(ENTRY_PAGE, 'utf8');
  const at = text.search(LINK);
  if (at < 0) throw new Error('index.html names no module for preloading: add one line to mark the place');
  const links = graph.map((href) => `<link rel="modulepreload" href="${href}">\n`).join('');
  const without = text.replace(LINK, '');
  writeFileSync(ENTRY_PAGE, without.slice(0, at) + links + without.slice(at));
  console.log(`index.html names ${graph.length} modules`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (typeof vm.SourceTextModule !== 'function') {
    // V8's module parser is behind a flag: run again with it.
    const again = spawnSync(
      process.execPath,
      ['--experimental-vm-modules', '--no-warnings', fileURLToPath(import.meta.url), ...process.argv.slice(2)],
      { stdio: 'inherit' },
    );
    process.exit(again.status ?? 1);
  }
  await main();
}
