import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { RELOAD_KEY, VERSION_FILE, appFiles, createBuildCheck, createReloader, isStaleModule, mayReload } from '../../webapp/app/stale.js';
import { eachRow } from './fixtures/rows.mjs';

function memoryStorage(initial = {}) {
  const m = new Map(Object.entries(initial));
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), map: m };
}

const failing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('denied'); } };

test('stale-module failures by their messages', () => {
  const rows = [
    ['Failed to fetch dynamically imported module: http://x/app/views/home.js', true],
    ['error loading dynamically imported module', true],
    ['Importing a module script failed.', true],
    ["The requested module './dom.js' does not provide an export named 'sanitize'", true],
    ['IMPORTING A MODULE SCRIPT FAILED', true],
    ['x is not a function', false],
    ['', false],
  ];
  eachRow(rows, ([message, stale]) => {
    assert.equal(isStaleModule(new Error(message)), stale, message);
  });
  assert.equal(isStaleModule(null), false);
});

describe('mayReload', () => {
  test('once a minute, recorded in the storage', () => {
    const s = memoryStorage();
    assert.equal(mayReload(s, 100000), true);
    assert.equal(s.map.get(RELOAD_KEY), '100000');
    assert.equal(mayReload(s, 159999), false, 'within the minute');
    assert.equal(mayReload(s, 160000), true, 'a minute later');
    assert.equal(mayReload(memoryStorage({ [RELOAD_KEY]: 'kaputt' }), 5), true, 'an unreadable record counts as none');
  });

  test('a failing storage never allows a reload', () => {
    assert.equal(mayReload(failing, 100000), false);
  });
});

test('appFiles: the page\'s own application files, each once', () => {
  const origin = 'http://127.0.0.1:8377';
  const entries = [
    { name: `${origin}/app/main.js` },
    { name: `${origin}/app/main.js` },
    { name: `${origin}/app/views/home.js?v=2` },
    { name: `${origin}/styles/app.css` },
    { name: `${origin}/vendor/pieces/sets.json` },
    { name: `${origin}/api/dashboard?lang=de` },
    { name: `${origin}/config.json` },
    { name: 'https://cdn.example/app/x.js' },
    { name: 'not a url' },
  ];
  assert.deepEqual(appFiles(entries, origin), [
    `${origin}/app/main.js`,
    `${origin}/app/views/home.js?v=2`,
    `${origin}/styles/app.css`,
    `${origin}/vendor/pieces/sets.json`,
  ]);
});

describe('createReloader', () => {
  test('two stale failures within a minute: one reload, the second is swallowed', () => {
    let reloads = 0;
    let muted = 0;
    const r = createReloader({ storage: memoryStorage(), reload: () => reloads++, mute: () => muted++, now: () => 100000 });
    assert.equal(r.once(), true);
    assert.equal(r.once(), true, 'already reloading: nothing to show');
    assert.equal(reloads, 1);
    assert.equal(muted, 1);
    assert.equal(r.active, true);
  });

  test('less than a minute after the last automatic reload (a new page): no reload, the error page shows', () => {
    const storage = memoryStorage({ [RELOAD_KEY]: '100000' });
    let reloads = 0;
    const r = createReloader({ storage, reload: () => reloads++, mute: () => {}, now: () => 130000 });
    assert.equal(r.once(), false);
    assert.equal(reloads, 0);
    assert.equal(r.active, false);
    const none = createReloader({ storage: null, reload: () => reloads++, mute: () => {} });
    assert.equal(none.once(), false, 'without session storage');
  });

  test('start() marks the page and mutes the reports; the caller loads the page itself', () => {
    let muted = false;
    let reloads = 0;
    const r = createReloader({ storage: memoryStorage(), reload: () => reloads++, mute: () => (muted = true) });
    r.start();
    assert.equal(r.active, true);
    assert.equal(muted, true);
    assert.equal(r.once(), true);
    assert.equal(reloads, 0);
  });
});

describe('why a view module did not load', () => {
  // A fake fetch of the version file: the answers in turn (a commit, a status, 'no network', 'not json').
  function service(...answers) {
    const calls = [];
    const fetchFn = async (url, init) => {
      calls.push([url, init?.cache]);
      const a = answers.length > 1 ? answers.shift() : answers[0];
      if (a === 'no network') throw new TypeError('Failed to fetch');
      if (typeof a === 'number') return { ok: a >= 200 && a < 300, status: a, json: async () => ({}) };
      if (a === 'not json') return { ok: true, status: 200, json: async () => JSON.parse('<html>') };
      return { ok: true, status: 200, json: async () => ({ commit: a }) };
    };
    return { fetchFn, calls };
  }

  const ROWS = [
    { name: 'the browser is offline: nothing is asked', online: false, answers: ['abc'], want: 'offline', asked: 0 },
    { name: 'no network', answers: ['abc', 'no network'], want: 'offline' },
    { name: 'the service answers with an error status', answers: ['abc', 503], want: 'offline' },
    { name: 'an answer that is no version file (a login portal)', answers: ['abc', 'not json'], want: 'offline' },
    { name: 'the page\'s own build is still delivered', answers: ['abc', 'abc'], want: 'same' },
    { name: 'a new build', answers: ['abc', 'def'], want: 'changed' },
    { name: 'the start\'s build could not be read', answers: ['no network', 'def'], want: 'changed' },
    { name: 'the start\'s build was never read', remember: false, answers: ['def'], want: 'changed', asked: 1 },
  ];
  for (const row of ROWS) {
    test(row.name, async () => {
      const { fetchFn, calls } = service(...row.answers);
      const check = createBuildCheck({ fetchFn, online: () => row.online !== false });
      if (row.remember !== false) {
        await check.remember();
        await check.remember();
      }
      assert.equal(await check.cause(), row.want);
      const asked = calls.filter(([, cache]) => cache === 'no-store');
      assert.equal(asked.length, row.asked ?? 1);
      assert.ok(calls.every(([url]) => url === VERSION_FILE));
      if (row.remember !== false) assert.deepEqual(calls[0], [VERSION_FILE, 'no-cache'], 'the start\'s build is read once');
      assert.equal(calls.filter(([, cache]) => cache === 'no-cache').length, row.remember === false ? 0 : 1);
    });
  }
});
