import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { BUSY_SELECTOR, DELAY, isBusy, isDraft, watchBusy } from '../../webapp/app/ui/busy.js';
import { SETS, TABS, iconSvg } from '../../webapp/app/ui/tabicons.js';
import { eachRow } from './fixtures/rows.mjs';

test('tab icons: three sets, one icon per tab, hidden from assistive technology', () => {
  assert.deepEqual(TABS, ['home', 'partien', 'turniere', 'herausforderungen', 'menue']);
  assert.deepEqual(Object.keys(SETS), ['linie', 'figuren', 'weich']);
  const win = installDocument();
  eachRow(Object.keys(SETS), (set) => {
    assert.ok(SETS[set].name && SETS[set].description, set);
    eachRow(TABS, (tab) => {
      const holder = win.document.createElement('div');
      holder.innerHTML = iconSvg(set, tab);
      const svg = holder.firstElementChild;
      assert.equal(svg.namespaceURI, 'http://www.w3.org/2000/svg', `${set}/${tab}`);
      assert.equal(svg.getAttribute('class'), `ti ti-${set}`);
      assert.equal(svg.getAttribute('viewBox'), '0 0 24 24');
      assert.equal(svg.getAttribute('aria-hidden'), 'true');
      assert.equal(svg.getAttribute('focusable'), 'false');
      assert.ok(svg.children.length > 0, `${set}/${tab} draws something`);
    });
  });
  assert.ok(SETS.linie.icons.partien.includes('class="f"'), 'the active tab fills parts of class f');
});

describe('busy watcher', () => {
  test('what counts as input under way', () => {
    const win = installDocument();
    const doc = win.document;
    const rows = [
      ['<div class="game"><div class="sq-sel"></div></div>', true],
      ['<div class="sq-sel"></div>', false],
      ['<div class="game"><div class="promo"></div></div>', true],
      ['<div class="game"><div class="confirm confirm-waiting"></div></div>', false],
      ['<div class="game"><div class="confirm"></div></div>', true],
      ['<div class="game"><div class="confirm ezf-edit"></div></div>', true],
      ['<dialog open></dialog>', true],
      ['<dialog></dialog>', false],
      ['<textarea>   </textarea>', false],
    ];
    eachRow(rows, ([markup, busy]) => {
      doc.body.innerHTML = markup;
      assert.equal(isBusy(doc), busy, markup);
    });
    doc.body.innerHTML = '<textarea>Entwurf</textarea>';
    const area = doc.querySelector('textarea');
    assert.equal(isDraft(area), false, 'the default text is no draft');
    area.value = 'Neu';
    assert.equal(isDraft(area), true);
    assert.equal(isBusy(doc), true);
    assert.ok(BUSY_SELECTOR.includes('dialog[open]'));
  });

  test('reports at once, then once after a burst of changes', async () => {
    const win = installDocument();
    const doc = win.document;
    const reports = [];
    const stop = watchBusy(doc, (b) => reports.push(b));
    doc.body.innerHTML = '<dialog open></dialog>';
    doc.body.appendChild(doc.createElement('p'));
    await new Promise((r) => setTimeout(r, DELAY + 60));
    stop();
    doc.body.innerHTML = '';
    await new Promise((r) => setTimeout(r, DELAY + 60));
    assert.deepEqual(reports, [false, true]);
  });
});

test('applyPrefs: language, theme, board colours and theme colour', async () => {
  const win = installDocument(
    '<!doctype html><html><head><meta name="theme-color" content=""></head><body></body></html>',
  );
  globalThis.localStorage = win.localStorage;
  try {
    const { applyPrefs } = await import('../../webapp/app/ui/theme.js');
    const { store } = await import('../../webapp/app/store.js');
    const root = win.document.documentElement;
    const meta = win.document.querySelector('meta[name="theme-color"]');
    const rows = [
      // [stored prefs, lang, data-theme, data-brett, theme colour]
      [{ lang: 'fr', theme: 'dark', board: 'holz' }, 'fr', 'dark', 'holz', '#0f2240'],
      [{ lang: 'ru', theme: 'light' }, 'ru', 'light', 'blau', '#2a4d80'],
      [{ lang: 'xx', theme: 'auto', board: 'gold' }, 'en', null, 'blau', '#2a4d80'],
      [{ lang: 'it', theme: 'neon' }, 'it', null, 'blau', '#2a4d80'],
    ];
    eachRow(rows, ([stored, lang, theme, board, colour]) => {
      win.localStorage.clear();
      for (const [k, v] of Object.entries(stored)) win.localStorage.setItem('vk.' + k, JSON.stringify(v));
      applyPrefs();
      const name = JSON.stringify(stored);
      assert.equal(root.getAttribute('lang'), lang, name);
      assert.equal(store.get('lang'), lang, name);
      assert.equal(root.getAttribute('data-theme'), theme, name);
      assert.equal(root.getAttribute('data-brett'), board, name);
      assert.equal(meta.getAttribute('content'), colour, name);
    });
  } finally {
    delete globalThis.localStorage;
  }
});
