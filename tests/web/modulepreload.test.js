import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { namedInEntryPage } from '../../tools/modulepreload.mjs';

const tool = fileURLToPath(new URL('../../tools/modulepreload.mjs', import.meta.url));
const webapp = fileURLToPath(new URL('../../webapp', import.meta.url));

describe('the entry page preloads the first view', () => {
  // The import graph as V8 parses it: a module added to or dropped from the first view shows here.
  const graph = execFileSync(process.execPath, [tool], { encoding: 'utf8' }).trim().split('\n');
  const named = namedInEntryPage();

  test('names exactly the static import graph of main.js and the first view', () => {
    const missing = graph.filter((href) => !named.includes(href));
    const extra = named.filter((href) => !graph.includes(href));
    const twice = named.filter((href, i) => named.indexOf(href) !== i);
    assert.deepEqual(
      { missing, extra, twice },
      { missing: [], extra: [], twice: [] },
      'webapp/index.html is out of step with the imports: run node tools/modulepreload.mjs --write',
    );
  });

  test('starts with main.js and the view, and names only files that exist', () => {
    assert.equal(named[0], '/app/main.js', 'main.js is the page script: it goes first');
    assert.ok(named.includes('/app/community/home-page.js'), 'the view of "/" is preloaded');
    assert.ok(named.includes('/app/lang/de.js'), 'catalogues imported by i18n.js, two levels down, are in');
    assert.deepEqual(named.filter((href) => !existsSync(webapp + href)), []);
  });

  test('reads the link lines of the page, nothing else', () => {
    const page = [
      '<link rel="stylesheet" href="/styles/app.css">',
      '<link rel="modulepreload" href="/app/main.js">',
      '<link rel="modulepreload" href="/app/api.js">',
      '<script type="module" src="/app/main.js"></script>',
      '',
    ].join('\n');
    assert.deepEqual(namedInEntryPage(page), ['/app/main.js', '/app/api.js']);
  });
});
