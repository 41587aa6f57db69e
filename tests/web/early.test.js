import assert from 'node:assert/strict';
import { test } from 'node:test';
import { gameAsk, startEarly } from '../../webapp/app/early.js';
import { fetchGame } from '../../webapp/app/game/page-loading.js';
import { eachRow } from './fixtures/rows.mjs';

const settle = () => new Promise((r) => setTimeout(r, 0));

// What the start-up asks ahead for each entry address, and only where the view's own first GET is known.
test('the entry address decides what is asked ahead', async () => {
  const rows = [
    ['a guest at home', '/', false, [['/api/news/latest', { lang: 'fr' }, { auth: false }]], true],
    ['a guest at home in a mobile shell', '/?x=1', false, [['/api/news/latest', { lang: 'fr', os: 'ios' }, { auth: false }]], true, { os: 'ios' }],
    ['a member at home asks nothing ahead', '/', true, [], true],
    ['a sign-in that cannot be read asks nothing', '/', new Error('keychain'), [], true],
    ['an unknown address draws home', '/gibt-es-nicht', false, [['/api/news/latest', { lang: 'fr' }, { auth: false }]], true],
    ['a game window', '/partien/4711', false, [['/api/games/4711', undefined, { offline: true, ttl: 0 }]], false],
    ['a game window of a member', '/partien/4711?zug=3', true, [['/api/games/4711', undefined, { offline: true, ttl: 0 }]], false],
    ['a game number too long', '/partien/1234567890123', false, [], false],
    ['the games list', '/partien', false, [], false],
    ['the sign-in callback', '/oauth-callback?code=x', false, [], false],
  ];
  await eachRow(rows, async ([, path, signedIn, want, readsSignIn, os = {}]) => {
    const asked = [];
    let reads = 0;
    startEarly(path, {
      prefetch: (...ask) => asked.push(ask),
      signedIn: async () => {
        reads++;
        if (signedIn instanceof Error) throw signedIn;
        return signedIn;
      },
      lang: () => 'fr',
      osParam: () => os,
    });
    await settle();
    assert.deepEqual(asked, want);
    assert.equal(reads > 0, readsSignIn, 'reads the sign-in only where it decides');
  });
});

// The game page's first request is the one asked ahead, so that the API client joins the two.
test('the game page asks for the record exactly as asked ahead', async () => {
  const asked = [];
  const api = { get: async (...ask) => (asked.push(ask), { game: { id: 4711 } }) };
  await fetchGame(api, '4711');
  assert.deepEqual(asked, [gameAsk('4711')]);
});
