// The program's own way back: the addresses the member left, the last one first, kept for a reload of the same
// document and for nothing else.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createWayBack, WAY_BACK_LIMIT } from '../../webapp/app/wayback.js';
import { eachRow } from './fixtures/rows.mjs';

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
  };
}

const walk = (way, ...addresses) => addresses.forEach((a) => way.leave(a));

describe('the way back', () => {
  test('goes back through the addresses left, the last one first, and then ends', () => {
    const way = createWayBack();
    walk(way, '/hilfe', '/tv?user_code=BCDF-GHJK', '/#liste');
    assert.equal(way.depth, 3);
    assert.deepEqual([way.back(), way.back(), way.back(), way.back()], ['/#liste', '/tv?user_code=BCDF-GHJK', '/hilfe', null]);
    assert.equal(way.depth, 0);
  });

  test('keeps the latest addresses up to its limit', () => {
    const way = createWayBack({ limit: 3 });
    walk(way, '/a', '/b', '/c', '/d', '/e');
    assert.deepEqual([way.back(), way.back(), way.back(), way.back()], ['/e', '/d', '/c', null]);
    assert.ok(WAY_BACK_LIMIT >= 50, 'as long a way as a browser keeps');
  });

  test('takes only the program\'s own addresses', () => {
    const way = createWayBack();
    walk(way, '//evil.example/x', 'https://evil.example/', 'hilfe', null, `/${'x'.repeat(3000)}`, '/spieler');
    assert.equal(way.depth, 1);
    assert.equal(way.back(), '/spieler');
  });

  test('an address that a browser reads as another host is never on the way, whether left or stored', () => {
    // [address, kept, why]: the window refuses an address off the page's own scheme and host with an exception.
    const rows = [
      ['/spieler/anna?art=laufend#liste', true, 'a path from the root'],
      ['/%5Cevil.example', true, 'an escape stays escaped, so the path stays on the page\'s host'],
      ['/%2F%2Fevil.example', true, 'likewise for escaped slashes'],
      ['/..//evil.example', true, 'dot segments resolve on the page\'s host, to the path "//evil.example"'],
      ['//evil.example', false, 'another host'],
      ['/\\evil.example', false, 'a browser reads "\\" as "/" in http and https: "//evil.example"'],
      ['/\\/evil.example', false, 'likewise "///evil.example", another host'],
      ['\\\\evil.example', false, 'likewise "//evil.example"'],
      ['/\t/evil.example', false, 'the parser drops tabs: "//evil.example"'],
      ['/\n/evil.example', false, 'and line breaks'],
      ['/\r\n/evil.example', false, 'and carriage returns'],
      ['%2F%2Fevil.example', false, 'not a path from the root (though the parser would not decode it either)'],
      ['hilfe', false, 'not a path from the root'],
      ['https://evil.example/', false, 'a whole address'],
      ['javascript:alert(1)', false, 'another scheme'],
    ];
    for (const base of ['vkapp://localhost/partien', 'http://127.0.0.1:8377/partien']) {
      eachRow(rows, ([address, kept, why]) => {
        const way = createWayBack({ base });
        way.leave(address);
        assert.equal(way.depth, kept ? 1 : 0, `left on ${base}: ${why}`);
        const stored = createWayBack({ base, reloaded: true, storage: memoryStorage({ 'vk.wayBack': JSON.stringify(['/', address]) }) });
        assert.deepEqual([stored.back(), stored.back()], kept ? [address, '/'] : ['/', null], `stored on ${base}: ${why}`);
        if (kept) assert.equal(new URL(address, base).host, new URL(base).host, `the oracle agrees on ${base}`);
      });
    }
  });

  test('a reload keeps the way; any other new document starts without', () => {
    const storage = memoryStorage();
    walk(createWayBack({ storage }), '/hilfe', '/menue');
    const reloaded = createWayBack({ storage, reloaded: true });
    assert.equal(reloaded.depth, 2);
    assert.equal(reloaded.back(), '/menue');
    const again = createWayBack({ storage, reloaded: true });
    assert.deepEqual([again.back(), again.back()], ['/hilfe', null], 'the step back is kept too');

    walk(createWayBack({ storage }), '/hilfe');
    const fresh = createWayBack({ storage });
    assert.equal(fresh.depth, 0, 'the start page sent again, a restarted page');
    assert.equal(createWayBack({ storage, reloaded: true }).depth, 0, 'and the stored way went with it');
  });

  test('a stored way that is not one is dropped; a storage that fails costs only the way after a reload', () => {
    const rows = [
      ['not JSON', '{'],
      ['not a list', '{"0": "/hilfe"}'],
      ['foreign addresses', '["//evil.example/", "javascript:alert(1)", 7]'],
    ];
    eachRow(rows, ([, stored]) => {
      const way = createWayBack({ storage: memoryStorage({ 'vk.wayBack': stored }), reloaded: true });
      assert.equal(way.depth, 0);
    });
    const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } };
    const way = createWayBack({ storage: broken, reloaded: true });
    walk(way, '/hilfe');
    assert.equal(way.back(), '/hilfe');
  });
});
