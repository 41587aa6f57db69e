import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { BUSY_SELECTOR, DELAY, isBusy, isDraft, watchBusy } from '../../webapp/app/ui/busy.js';
import { SETS, TABS, iconSvg } from '../../webapp/app/ui/tabicons.js';

test('tab icons: three sets, one icon per tab, hidden from assistive technology', () => {
  assert.deepEqual(TABS, ['home', 'partien', 'turniere', 'herausforderungen', 'menue']);
  assert.deepEqual(Object.keys(SETS), ['linie', 'figuren', 'weich']);
  const win = installDocument();
  for (const set of Object.keys(SETS)) {
    assert.ok(SETS[set].name && SETS[set].description, set);
    for (const tab of TABS) {
      const holder = win.document.createElement('div');
      holder.innerHTML = iconSvg(set, tab);
      const svg = holder.firstElementChild;
      assert.equal(svg.namespaceURI, 'http://www.w3.org/2000/svg', `${set}/${tab}`);
      assert.equal(svg.getAttribute('class'), `ti ti-${set}`);
      assert.equal(svg.getAttribute('viewBox'), '0 0 24 24');
      assert.equal(svg.getAttribute('aria-hidden'), 'true');
      assert.equal(svg.getAttribute('focusable'), 'false');
      assert.ok(svg.children.length > 0, `${set}/${tab} draws something`);
    }
  }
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
    for (const [markup, busy] of rows) {
      doc.body.innerHTML = markup;
      assert.equal(isBusy(doc), busy, markup);
    }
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
