// The board style: the catalogue's checks, which choice is in force, the look applied from the device's
// memory before the catalogue answers, the retry after a failed load, and the notation.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { getMoveStyle } from '../../webapp/app/chess.js';
import {
  SPRITE,
  choosableSets,
  createBoardStyle,
  normalize,
  onSprite,
  resolveSet,
  setName,
  spriteOf,
  validCatalog,
} from '../../webapp/app/boardstyle.js';
import { eachRow } from './fixtures/rows.mjs';

const SHIPPED = JSON.parse(readFileSync(new URL('../../webapp/vendor/pieces/sets.json', import.meta.url), 'utf8'));

const sprites = [];
onSprite((url) => sprites.push(url));

function memoryPrefs(initial = {}) {
  const data = new Map(Object.entries(initial).map(([k, v]) => [k, JSON.stringify(v)]));
  return {
    get: (k, fallback = null) => (data.has(k) ? JSON.parse(data.get(k)) : fallback),
    set: (k, v) => data.set(k, JSON.stringify(v)),
    remove: (k) => data.delete(k),
  };
}

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A board style over memory, a scripted fetch and a jsdom root; each answer is a catalogue, {status}, or an error.
function world({ prefs = {}, answers = [SHIPPED], sync = false, uid = null, lang = 'de' } = {}) {
  const win = installDocument();
  const root = win.document.documentElement;
  const calls = [];
  const fetchFn = async (url) => {
    calls.push(url);
    const a = await answers[Math.min(calls.length - 1, answers.length - 1)];
    if (a instanceof Error) throw a;
    if (a?.status) return { ok: false, status: a.status, json: async () => ({}) };
    if (a === 'unreadable') return { ok: true, status: 200, json: async () => JSON.parse('{') };
    return { ok: true, status: 200, json: async () => a };
  };
  const p = memoryPrefs(prefs);
  const style = createBoardStyle({ prefs: p, fetchFn, root: () => root });
  style.configure({ sync: () => sync, uid: () => uid, lang: () => lang });
  const look = () => ({
    light: root.style.getPropertyValue('--set-light'),
    dark: root.style.getPropertyValue('--set-dark'),
    figuren: root.getAttribute('data-figuren'),
    sprite: sprites.at(-1),
  });
  return { style, prefs: p, calls, look };
}

const DEFAULT_LOOK = { light: '', dark: '', figuren: null, sprite: SPRITE };

describe('catalogue', () => {
  test('validCatalog keeps what can be used and drops the rest', () => {
    const cat = validCatalog({
      default: 'gone',
      sets: [
        { id: 'ok', pieces: 'ok', light: '#AABBCC', dark: '#11223344' },
        { id: 'short', pieces: 'short', light: '#abc', dark: '#112233' },
        { id: 'Upper', pieces: 'upper', light: '#aabbcc', dark: '#112233' },
        { id: 'path', pieces: '../x', light: '#aabbcc', dark: '#112233' },
        { id: 'nodark', pieces: 'nodark', light: '#aabbcc' },
        null,
      ],
      aliases: { 'ok-xl': 'ok', 'short-xl': 'short', 'Bad!': 'ok' },
    });
    assert.deepEqual(cat.sets.map((s) => s.id), ['ok']);
    assert.deepEqual(cat.aliases, { 'ok-xl': 'ok' });
    assert.equal(cat.default, 'tessary');
    assert.deepEqual(validCatalog('nonsense'), { sets: [], aliases: {}, default: 'tessary' });
  });

  test('the shipped catalogue keeps all seven sets, its aliases and its default', () => {
    const cat = validCatalog(SHIPPED);
    assert.deepEqual(cat.sets.map((s) => s.id), ['tessary', 'standard', 'fein', 'regenbogen', 'edel', 'plastik', 'fide']);
    assert.equal(Object.keys(cat.aliases).length, 5);
    assert.equal(cat.default, 'tessary');
    assert.equal(resolveSet('standard-xl', cat).id, 'standard');
    assert.equal(resolveSet('fide', cat).pieces, 'standard');
    assert.equal(resolveSet('unknown', cat), null);
    assert.equal(resolveSet('standard', null), null);
    assert.ok(!choosableSets(cat).some((s) => s.id === 'tessary'), 'the default set is never offered');
    assert.equal(choosableSets(cat).length, 6);
    assert.deepEqual(choosableSets(null), []);
  });

  test('sprites and names', () => {
    assert.equal(spriteOf('tessary'), SPRITE);
    assert.equal(spriteOf('edel'), '/vendor/pieces/edel/sprite.svg');
    const rows = [
      [{ id: 'x', name: { de: 'Fein', fr: 'Fin' } }, 'fr', 'Fin'],
      [{ id: 'x', name: { de: 'Fein', fr: '' } }, 'fr', 'Fein'],
      [{ id: 'x', name: { en: 'Fine' } }, 'ru', 'x'],
      [{ name: 'broken' }, 'de', ''],
      [null, 'de', ''],
    ];
    eachRow(rows, ([set, lang, want]) => {
      assert.equal(setName(set, lang), want, JSON.stringify(set));
    });
  });

  test('normalize keeps only ids of the pattern and the two notations', () => {
    const rows = [
      [{ pieceSet: 'standard', notation: 'letters' }, { pieceSet: 'standard', notation: 'letters' }],
      [{ pieceSet: 'Standard', notation: 'figurine' }, { pieceSet: null, notation: 'figurine' }],
      [{ pieceSet: 'fein!', notation: 'Letters' }, { pieceSet: null, notation: null }],
      [{ pieceSet: 'x'.repeat(41) }, { pieceSet: null, notation: null }],
      [{ pieceSet: 7 }, { pieceSet: null, notation: null }],
      ['standard', { pieceSet: null, notation: null }],
      [null, { pieceSet: null, notation: null }],
    ];
    eachRow(rows, ([v, want]) => {
      assert.deepEqual(normalize(v), want, JSON.stringify(v));
    });
  });
});

describe('the choice in force', () => {
  test('the account\'s choice with sync on and the same uid (compared as text), else the device\'s', () => {
    const prefs = { boardStyle: { pieceSet: 'fein', notation: null }, boardAccount: { uid: '7', pieceSet: 'edel', notation: 'letters' } };
    const rows = [
      [true, 7, 'edel'],
      [true, '7', 'edel'],
      [true, 8, 'fein'],
      [true, null, 'fein'],
      [false, 7, 'fein'],
    ];
    eachRow(rows, ([sync, uid, want]) => {
      assert.equal(world({ prefs, sync, uid }).style.currentChoice().pieceSet, want, `sync ${sync}, uid ${uid}`);
    });
    const bad = world({ prefs: { boardStyle: { pieceSet: 'Fein!' } } });
    assert.deepEqual(bad.style.currentChoice(), { pieceSet: null, notation: null });
  });

  test('rememberAccount says whether anything changed; uids compare as text', () => {
    const { style, prefs } = world({ uid: 7 });
    const rows = [
      [[{ pieceSet: 'fein' }, null], false, undefined],
      [[{ pieceSet: 'fein' }], true, { uid: 7, pieceSet: 'fein', notation: null }],
      [[{ pieceSet: 'fein', notation: null }, '7'], false, { uid: '7', pieceSet: 'fein', notation: null }],
      [[{ pieceSet: 'fein', notation: 'letters' }, 7], true, { uid: 7, pieceSet: 'fein', notation: 'letters' }],
      [[{ pieceSet: 'fein', notation: 'letters' }, 8], true, { uid: 8, pieceSet: 'fein', notation: 'letters' }],
    ];
    eachRow(rows, ([args, want, stored]) => {
      assert.equal(style.rememberAccount(...args), want, JSON.stringify(args));
      if (stored) assert.deepEqual(prefs.get('boardAccount'), stored);
      else assert.equal(prefs.get('boardAccount'), null, 'nothing stored without a uid');
    });
  });

  test('rememberDevice merges into the device\'s choice', () => {
    const { style, prefs } = world({ prefs: { boardStyle: { pieceSet: 'fein', notation: 'letters' } } });
    assert.deepEqual(style.rememberDevice({ pieceSet: 'edel' }), { pieceSet: 'edel', notation: 'letters' });
    assert.deepEqual(style.rememberDevice({ notation: 'nonsense' }), { pieceSet: 'edel', notation: null });
    assert.deepEqual(prefs.get('boardStyle'), { pieceSet: 'edel', notation: null });
  });
});

describe('applying the style', () => {
  test('a set\'s look: colours, data-figuren, sprite, remembered for the next start', async () => {
    const { style, prefs, look } = world({ prefs: { boardStyle: { pieceSet: 'standard-xl' } } });
    await style.applyBoardStyle();
    assert.deepEqual(look(), { light: '#f4e4b3', dark: '#b78035', figuren: 'standard', sprite: '/vendor/pieces/standard/sprite.svg' });
    assert.deepEqual(prefs.get('boardLook'), { for: 'standard-xl', id: 'standard', pieces: 'standard', light: '#f4e4b3', dark: '#b78035' });
    assert.equal(style.getCatalog().sets.length, 7);
  });

  test('the remembered look is applied before the catalogue answers', async () => {
    const answer = deferred();
    const cached = { for: 'edel', id: 'edel', pieces: 'edel', light: '#d4ab65', dark: '#945d25' };
    const { style, look } = world({ prefs: { boardStyle: { pieceSet: 'edel' }, boardLook: cached }, answers: [answer.promise] });
    const done = style.applyBoardStyle();
    assert.deepEqual(look(), { light: '#d4ab65', dark: '#945d25', figuren: 'edel', sprite: '/vendor/pieces/edel/sprite.svg' });
    answer.resolve(SHIPPED);
    await done;
    assert.equal(look().figuren, 'edel');
  });

  test('a look remembered for another choice waits for the catalogue', async () => {
    const cached = { for: 'fein', id: 'fein', pieces: 'fein', light: '#c6c3c6', dark: '#848684' };
    const answer = deferred();
    const { style, look } = world({ prefs: { boardStyle: { pieceSet: 'plastik' }, boardLook: cached }, answers: [answer.promise] });
    const done = style.applyBoardStyle();
    assert.notEqual(look().figuren, 'fein');
    answer.resolve(SHIPPED);
    await done;
    assert.equal(look().figuren, 'plastik');
  });

  test('an unknown set removes the remembered look and shows the default look', async () => {
    const cached = { for: 'weg', id: 'weg', pieces: 'weg', light: '#000000', dark: '#111111' };
    const { style, prefs, look } = world({ prefs: { boardStyle: { pieceSet: 'weg' }, boardLook: cached } });
    await style.applyBoardStyle();
    assert.equal(prefs.get('boardLook'), null);
    assert.deepEqual(look(), DEFAULT_LOOK);
  });

  test('no set chosen: the default look without asking for the catalogue', async () => {
    const { style, calls, look } = world({ prefs: { boardStyle: { notation: 'letters' } } });
    await style.applyBoardStyle();
    assert.deepEqual(look(), DEFAULT_LOOK);
    assert.deepEqual(calls, []);
  });

  test('a failed load keeps the remembered look and is tried again at the next application', async () => {
    const cached = { for: 'fein', id: 'fein', pieces: 'fein', light: '#c6c3c6', dark: '#848684' };
    const rows = [
      ['network failure', new TypeError('network')],
      ['unreadable JSON', 'unreadable'],
    ];
    await eachRow(rows, async ([why, failure]) => {
      const { style, calls, look } = world({ prefs: { boardStyle: { pieceSet: 'fein' }, boardLook: cached }, answers: [failure, SHIPPED] });
      await style.applyBoardStyle();
      assert.equal(style.getCatalog(), null, `${why}: no catalogue`);
      assert.equal(look().figuren, 'fein', `${why}: the remembered look stays`);
      await style.applyBoardStyle();
      assert.equal(calls.length, 2, `${why}: tried again`);
      assert.equal(style.getCatalog()?.sets.length, 7, `${why}: loaded the second time`);
    });
  });

  test('a catalogue the server does not have counts as empty and is not asked for again', async () => {
    const { style, calls, look } = world({ prefs: { boardStyle: { pieceSet: 'fein' } }, answers: [{ status: 404 }, SHIPPED] });
    await style.applyBoardStyle();
    await style.applyBoardStyle();
    assert.equal(calls.length, 1);
    assert.deepEqual(look(), DEFAULT_LOOK);
  });

  test('the notation and the language reach the move style', async () => {
    const rows = [
      [{ notation: 'letters' }, 'en', { notation: 'letters', lang: 'en' }],
      [{ notation: null }, 'fr', { notation: 'figurine', lang: 'fr' }],
      [{ notation: 'figurine' }, 'xx', { notation: 'figurine', lang: 'de' }],
    ];
    await eachRow(rows, async ([choice, lang, want]) => {
      const { style } = world({ prefs: { boardStyle: choice }, lang });
      await style.applyBoardStyle();
      assert.deepEqual(getMoveStyle(), want, JSON.stringify(choice));
    });
  });

  test('a sprite chosen before the board module registered is handed to it at once', async () => {
    const { style } = world({ prefs: { boardStyle: { pieceSet: 'fein' } } });
    await style.applyBoardStyle();
    const late = [];
    onSprite((url) => late.push(url));
    assert.deepEqual(late, ['/vendor/pieces/fein/sprite.svg']);
    onSprite((url) => sprites.push(url));
  });
});
