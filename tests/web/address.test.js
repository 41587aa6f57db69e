// The address the page shows. In the program the router puts it back after a frame's step through the history, so
// it must know every change: only the router and `app/address.js` touch the window's history or address in place.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { currentAddress, replaceAddress, shownAddress } from '../../webapp/app/address.js';

const APP = fileURLToPath(new URL('../../webapp/app/', import.meta.url));
const OWNERS = new Set(['router.js', 'address.js', 'historysteps.js']);
const CHANGES = /\b(?:replaceState|pushState)\s*\(|\bhistory\??\.(?:go|back|forward)\s*\(|\blocation\??\.hash\s*=[^=]/;

test('only the router and the address module change the address in place or step through the history', () => {
  const files = readdirSync(APP, { recursive: true })
    .map((f) => f.split(path.sep).join('/'))
    .filter((f) => f.endsWith('.js'));
  assert.ok(files.length > 100, `the scan finds the modules (${files.length})`);
  const found = files
    .filter((f) => !OWNERS.has(f))
    .flatMap((f) =>
      readFileSync(APP + f, 'utf8')
        .split('\n')
        .map((line, i) => [`${f}:${i + 1}`, line])
        .filter(([, line]) => CHANGES.test(line)),
    )
    .map(([where, line]) => `${where}: ${line.trim()}`);
  assert.deepEqual(found, []);
  assert.ok(CHANGES.test("history.replaceState(history.state, '', path);") && CHANGES.test('location.hash = x'), 'the check finds one');
});

test('replacing the address keeps the entry\'s state and records the address shown', () => {
  const calls = [];
  const location = { pathname: '/spieler', search: '', hash: '' };
  globalThis.location = location;
  globalThis.history = {
    state: { d: 2 },
    replaceState(state, title, url) {
      calls.push([state, url]);
      const u = new URL(url, 'https://app.invalid' + location.pathname);
      Object.assign(location, { pathname: u.pathname, search: u.search, hash: u.hash });
    },
  };
  try {
    replaceAddress('/spieler?art=fern');
    assert.deepEqual(calls, [[{ d: 2 }, '/spieler?art=fern']]);
    assert.equal(currentAddress(), '/spieler?art=fern');
    assert.equal(shownAddress(), '/spieler?art=fern');
  } finally {
    delete globalThis.location;
    delete globalThis.history;
  }
});
