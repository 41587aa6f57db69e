import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { accountLang, chooseGuestLang, formSnapshot, restoreForm } from '../../webapp/app/langpick.js';
import { eachRow } from './fixtures/rows.mjs';

function memoryPrefs(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    get: (k, fb = null) => (map.has(k) ? map.get(k) : fb),
    set: (k, v) => map.set(k, v),
    remove: (k) => map.delete(k),
  };
}

describe('languages', () => {
  test('chooseGuestLang', () => {
    const prefs = memoryPrefs();
    assert.equal(chooseGuestLang('pt', prefs), false);
    assert.equal(prefs.map.size, 0);
    assert.equal(chooseGuestLang('fr', prefs), true);
    assert.deepEqual(Object.fromEntries(prefs.map), { lang: 'fr', langGuest: true });
  });

  test('accountLang', () => {
    const rows = [
      // [stored prefs, account language, answer, prefs after]
      ['a guest choice gives way to the account', { lang: 'fr', langGuest: true }, 'de', 'de', { lang: 'fr' }],
      ['a choice made while signed in wins', { lang: 'fr' }, 'de', null, { lang: 'fr' }],
      ['nothing stored: the account language', {}, 'it', 'it', {}],
      ['the same language is not taken again', { lang: 'de', langGuest: true }, 'de', null, { lang: 'de' }],
      ['an account language outside the six', {}, 'pt', null, {}],
      ['no user', { langGuest: true }, undefined, null, {}],
    ];
    eachRow(rows, ([name, stored, language, expected, after]) => {
      const prefs = memoryPrefs(stored);
      assert.equal(accountLang(language === undefined ? null : { id: 1, language }, prefs), expected, name);
      assert.deepEqual(Object.fromEntries(prefs.map), after, `${name}: prefs`);
    });
  });
});

test('a form survives a redraw', () => {
  const win = installDocument();
  const root = win.document.createElement('form');
  const markup = `
    <input name="nick" value="">
    <input name="pw" type="password" value="">
    <input name="terms" type="checkbox">
    <input name="side" type="radio" value="w" checked><input name="side" type="radio" value="b">
    <select name="tc"><option value="3">3</option><option value="5">5</option></select>
    <textarea name="msg"></textarea>
    <input name="token" type="hidden" value="a">
    <select name="language"><option value="de">de</option><option value="fr">fr</option></select>`;
  root.innerHTML = markup;
  const f = (n) => [...root.querySelectorAll(`[name="${n}"]`)];
  f('nick')[0].value = 'anna';
  f('pw')[0].value = 'geheim';
  f('terms')[0].checked = true;
  f('side')[1].checked = true;
  f('tc')[0].value = '5';
  f('msg')[0].value = 'Hallo';
  f('token')[0].value = 'changed';
  f('language')[0].value = 'fr';
  const snap = formSnapshot(root);
  assert.deepEqual(snap.map((r) => r.name), ['nick', 'pw', 'terms', 'side', 'side', 'tc', 'msg']);

  root.innerHTML = markup;
  const events = [];
  root.addEventListener('input', (e) => events.push(['input', e.target.name]));
  root.addEventListener('change', (e) => events.push(['change', e.target.name]));
  assert.equal(restoreForm(root, snap), 7);
  assert.equal(f('nick')[0].value, 'anna');
  assert.equal(f('terms')[0].checked, true);
  assert.deepEqual(f('side').map((r) => r.checked), [false, true]);
  assert.equal(f('tc')[0].value, '5');
  assert.equal(f('msg')[0].value, 'Hallo');
  assert.equal(f('token')[0].value, 'a', 'hidden fields are not restored');
  assert.equal(f('language')[0].value, 'de', 'the language picker is not restored');
  assert.deepEqual(events, [
    ['input', 'nick'],
    ['input', 'pw'],
    ['change', 'terms'],
    ['change', 'side'],
    ['change', 'side'],
    ['change', 'tc'],
    ['input', 'msg'],
  ]);
  assert.equal(restoreForm(root, snap), 0, 'nothing left to change');
});
