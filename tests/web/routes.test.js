import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { API_FEATURES } from '../../webapp/app/config.js';
import { VIEWS } from '../../webapp/app/loaders.js';
import {
  ROUTES,
  buildPath,
  deviceUrl,
  hasProfiles,
  inWindow,
  matchRoute,
  playerPath,
  windowKey,
} from '../../webapp/app/routes.js';
import { eachRow } from './fixtures/rows.mjs';

describe('matchRoute', () => {
  test('table', () => {
    const rows = [
      // [url, view, params, path, notFound]
      ['/', 'home', {}, '/'],
      ['', 'home', {}, '/'],
      ['/partien', 'games', {}, '/partien'],
      ['/partien/', 'games', {}, '/partien', false, 'one trailing slash is dropped'],
      ['/partien//', 'home', {}, '/partien/', true, 'only one trailing slash is dropped'],
      ['partien', 'games', {}, '/partien', false, 'a missing leading slash is added'],
      ['/partien/12', 'game', { id: '12' }, '/partien/12'],
      ['/partien/12/analyse', 'analysis', { id: '12' }, '/partien/12/analyse'],
      ['/partien/12/bedenkzeit', 'timeLog', { id: '12' }, '/partien/12/bedenkzeit'],
      ['/partien/12/x', 'home', {}, '/partien/12/x', true],
      ['/Partien', 'home', {}, '/Partien', true, 'literal segments are case-sensitive'],
      ['/unbekannt', 'home', {}, '/unbekannt', true],
      ['/konto/mitgliedschaft', 'membership', {}, '/konto/mitgliedschaft', false, 'a literal route before the parameter one'],
      ['/konto/profil', 'account', { section: 'profil' }, '/konto/profil'],
      ['/konto/zahlung/erfolg', 'membership', {}, '/konto/zahlung/erfolg'],
      ['/spieler/J%C3%BCrgen', 'player', { nick: 'Jürgen' }, '/spieler/J%C3%BCrgen', false, 'segments are decoded'],
      ['/spieler/a%2Fb', 'player', { nick: 'a/b' }, '/spieler/a%2Fb', false, 'an encoded slash stays in its parameter'],
      ['/spieler/a%2Fpartien', 'player', { nick: 'a/partien' }, '/spieler/a%2Fpartien', false, 'an encoded slash cannot reach another route'],
      ['/spieler/x/partien', 'playerGames', { nick: 'x' }, '/spieler/x/partien'],
      ['/spieler/%E0%A4%A', 'home', {}, '/spieler/%E0%A4%A', true, 'a malformed escape is an unknown path'],
      ['/spieler/%', 'home', {}, '/spieler/%', true],
      ['/%70artien', 'games', {}, '/%70artien', false, 'a literal segment compares decoded'],
      ['/info/agb', 'legal', { page: 'agb' }, '/info/agb'],
      ['/oauth-callback', 'callback', {}, '/oauth-callback'],
      ['/partien/12#zug-3', 'game', { id: '12' }, '/partien/12', false, 'the fragment is ignored'],
    ];
    eachRow(rows, ([url, view, params, path, notFound = false, why = url]) => {
      const m = matchRoute(url);
      assert.equal(m.route.view, view, why);
      assert.deepEqual(m.params, params, why);
      assert.equal(m.path, path, why);
      assert.equal(m.notFound === true, notFound, why);
    });
  });

  test('the query: the last value of a repeated key wins; escapes and plus signs decode; bad escapes stay', () => {
    assert.deepEqual(matchRoute('/partien?f=a&f=b&x=1').query, { f: 'b', x: '1' });
    assert.deepEqual(matchRoute('/spielen?next=%2Fpartien%2F7&q=a+b').query, { next: '/partien/7', q: 'a b' });
    assert.deepEqual(matchRoute('/?x=%&y=%zz').query, { x: '%', y: '%zz' });
    assert.deepEqual(matchRoute('/partien/').query, {});
    const unknown = matchRoute('/nirgends?code=1');
    assert.equal(unknown.notFound, true);
    assert.deepEqual(unknown.query, { code: '1' }, 'an unknown path keeps its query');
  });
});

test('route table: 48 entries, every view but the callback has a loader whose file exists', () => {
  assert.equal(ROUTES.length, 48);
  assert.equal(Object.keys(VIEWS).length, 38);
  const views = new Set(ROUTES.map((r) => r.view));
  views.delete('callback');
  assert.deepEqual([...views].sort(), Object.keys(VIEWS).sort());
  eachRow(Object.entries(VIEWS), ([name, loader]) => {
    const file = /import\('\.\/([\w/-]+\.js)'\)/.exec(loader.toString())?.[1];
    assert.ok(file, `${name} loads a view module`);
    assert.ok(existsSync(fileURLToPath(new URL(`../../webapp/app/${file}`, import.meta.url))), `${name}: ${file}`);
  });
  const modules = {
    challengeNew: 'community/challenge-new-page',
    messageNew: 'community/message-new-page',
    playerGames: 'community/player-games-page',
    timeLog: 'game/timelog-page',
    rates: 'tools/rates-page',
    account: 'account/account-page',
    membership: 'membership/membership-page',
    licenses: 'menu/licenses-page',
  };
  eachRow(Object.entries(modules), ([name, file]) => {
    assert.match(VIEWS[name].toString(), new RegExp(`\\./${file}\\.js`));
  });
});

test('view modules: each draws into the element and names its route', async (t) => {
  const { installDocument } = await import('./fixtures/dom-env.mjs');
  const win = installDocument();
  // The board element is a custom element of this document.
  Object.assign(globalThis, { HTMLElement: win.HTMLElement, customElements: win.customElements, CustomEvent: win.CustomEvent });
  // Views that load data meet a network that fails at once: no test reaches the service's real address.
  const api = await import('../../webapp/app/api.js');
  const { timing } = api;
  const platform = await import('../../webapp/app/platform.js');
  const { store } = await import('../../webapp/app/store.js');
  const realFetch = globalThis.fetch;
  const wait = timing.retryWait;
  globalThis.fetch = () => Promise.reject(new TypeError('offline'));
  timing.retryWait = 0;
  t.after(() => {
    globalThis.fetch = realFetch;
    timing.retryWait = wait;
  });
  await eachRow(Object.entries(VIEWS), async ([name, loader]) => {
    const el = win.document.createElement('main');
    let header = null;
    const ctx = {
      el,
      path: `/x/${name}`,
      params: {},
      query: {},
      setHeader: (...a) => (header = a),
      setBadges: () => {},
      navigate: () => {},
      onBack: () => {},
      isCurrent: () => true,
      // The view's scope, as the router gives it.
      listen: () => {},
      timeout: () => {},
      interval: () => {},
      defer: () => {},
      // The services, as the router gives them.
      api,
      store,
      platform,
      clock: { now: () => Date.now() },
    };
    const cleanup = await (await loader()).default(ctx);
    assert.ok(cleanup === undefined || typeof cleanup === 'function', name);
    assert.equal(el.querySelector('[data-view]')?.getAttribute('data-view'), name);
    // Only a placeholder names its route; a built view draws its own screen.
    if (el.querySelector('.placeholder')) assert.match(el.textContent, new RegExp(`/x/${name}`));
    assert.ok(header, `${name} draws its header`);
  });
});

test('buildPath encodes each parameter as one segment', () => {
  assert.equal(buildPath('/partien/:id', { id: 12 }), '/partien/12');
  assert.equal(buildPath('/spieler/:nick/partien', { nick: 'a/b c' }), '/spieler/a%2Fb%20c/partien');
  assert.equal(buildPath('/turniere'), '/turniere');
  const built = buildPath('/spieler/:nick', { nick: 'x/partien' });
  assert.deepEqual(matchRoute(built).params, { nick: 'x/partien' }, 'what buildPath makes, matchRoute reads back');
});

test('window keys and the paths a secondary window shows itself', () => {
  const rows = [
    // [path, windowKey, inWindow]
    ['/partien/77', 'partie-77', true],
    ['/partien/77/', 'partie-77', true],
    ['/partien/77?zug=3#x', 'partie-77', true],
    ['/partien/77/analyse', 'testbrett-77', true],
    ['/testbrett', 'testbrett', true],
    ['/testbrett//', 'testbrett', true],
    ['/partien/77/bedenkzeit', null, true],
    ['/partien/77/bedenkzeit?x=1', null, true],
    ['/partien', null, false],
    ['/partien/abc', null, false],
    ['/partien/-1', null, false],
    ['/', null, false],
    ['/spielen', null, false],
  ];
  eachRow(rows, ([path, key, own]) => {
    assert.equal(windowKey(path), key, path);
    assert.equal(inWindow(path), own, path);
  });
});

test('player paths, profile links and the TV page', () => {
  assert.equal(playerPath('Jürgen K'), '/spieler/J%C3%BCrgen%20K');
  assert.equal(playerPath('a/b'), '/spieler/a%2Fb');
  const before = API_FEATURES.playerProfile;
  API_FEATURES.playerProfile = true;
  assert.equal(hasProfiles(), true);
  API_FEATURES.playerProfile = false;
  assert.equal(hasProfiles(), false);
  API_FEATURES.playerProfile = before;
  assert.equal(deviceUrl('?user_code=ABCD'), '/oauth/device?user_code=ABCD');
  assert.equal(deviceUrl('?'), '/oauth/device');
  assert.equal(deviceUrl(''), '/oauth/device');
  assert.equal(deviceUrl('user_code=ABCD'), '/oauth/device');
  assert.equal(deviceUrl(null), '/oauth/device');
});
