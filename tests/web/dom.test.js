import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { CASES, summarize, unsafeParts } from './fixtures/sanitize-corpus.mjs';
import { eachRow } from './fixtures/rows.mjs';

const win = installDocument();
const { html, raw, esc, render, renderKeeping, toString, sanitize, toast, confirmDialog } = await import('../../webapp/app/ui/dom.js');
const { API_FEATURES } = await import('../../webapp/app/config.js');

describe('html', () => {
  test('inserted values', () => {
    const rows = [
      ['escaped text', '<b>"x" & \'y\'</b>', '&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;'],
      ['raw markup', raw('<b>x</b>'), '<b>x</b>'],
      ['false', false, ''],
      ['null', null, ''],
      ['undefined', undefined, ''],
      ['zero', 0, '0'],
      ['empty string', '', ''],
      ['array without separator', ['a', raw('<i>b</i>'), null, '<c>'], 'a<i>b</i>&lt;c&gt;'],
      ['nested template not escaped twice', html`<i>${'<&>'}</i>`, '<i>&lt;&amp;&gt;</i>'],
    ];
    eachRow(rows, ([name, value, expected]) => {
      assert.equal(toString(html`<p>${value}</p>`), `<p>${expected}</p>`, name);
    });
  });

  test('attribute values cannot break out of their quotes', () => {
    const out = toString(html`<a title="${'" onclick="x'}">t</a>`);
    assert.equal(out, '<a title="&quot; onclick=&quot;x">t</a>');
  });

  test('render escapes a plain value and inserts markup', () => {
    const el = win.document.createElement('div');
    assert.equal(render(el, '<b>x</b>').innerHTML, '&lt;b&gt;x&lt;/b&gt;');
    assert.equal(render(el, html`<b>${'x'}</b>`).innerHTML, '<b>x</b>');
    assert.equal(esc(null), '');
  });
});

describe('renderKeeping', () => {
  const page = (note, cls) => html`<h2>${note}</h2><div class="${cls}" data-x="1"><p>${note}</p><input id="kept"><span>after</span></div><p>end</p>`;

  test('the kept element stays in the document with its focus and value; everything around it is new', () => {
    const el = win.document.createElement('div');
    win.document.body.append(el);
    render(el, page('first', 'col'));
    const kept = el.querySelector('#kept');
    kept.value = 'typed';
    kept.focus();
    let removed = 0;
    new win.MutationObserver((records) => {
      removed += records.filter((r) => [...r.removedNodes].includes(kept)).length;
    }).observe(el, { childList: true, subtree: true });

    renderKeeping(el, page('second', 'col wide'), kept, '#kept');
    assert.equal(el.querySelector('#kept'), kept);
    assert.equal(removed, 0, 'never taken out of the document');
    assert.equal(win.document.activeElement, kept);
    assert.equal(kept.value, 'typed');
    assert.equal(el.innerHTML, toString(page('second', 'col wide')).replace('<input id="kept">', kept.outerHTML));
    el.remove();
  });

  test('without a place for the element in the new content, a plain render', () => {
    const el = win.document.createElement('div');
    for (const [name, tpl] of [
      ['no such element', html`<p>gone</p>`],
      ['at another depth', html`<input id="kept"><p>moved</p>`],
      ['under another ancestor', html`<h2></h2><section><p></p><input id="kept"></section>`],
    ]) {
      render(el, page('first', 'col'));
      const kept = el.querySelector('#kept');
      renderKeeping(el, tpl, kept, '#kept');
      assert.equal(el.innerHTML, toString(tpl), name);
      assert.notEqual(el.querySelector('#kept'), kept, name);
    }
    assert.equal(renderKeeping(el, page('x', 'y'), null, '#kept').innerHTML, toString(page('x', 'y')), 'nothing to keep');
  });
});

describe('sanitize', () => {
  for (const c of CASES) {
    test(c.name, () => {
      const out = sanitize(c.in);
      if (c.out !== undefined) assert.equal(out, c.out);
      assert.deepEqual(unsafeParts(summarize(win.document, out)), [], `unsafe output: ${out}`);
    });
  }

  test('player links follow the switch playerProfile', () => {
    const link = '<a href="https://www.veldakorrin.de/db/usermatches.php?user=7">Anna_B</a>';
    API_FEATURES.playerProfile = false;
    assert.equal(sanitize(link), 'Anna_B');
    API_FEATURES.playerProfile = true;
    try {
      assert.equal(sanitize(link), '<a href="/spieler/Anna_B">Anna_B</a>');
      assert.equal(sanitize(link.replace('Anna_B<', 'Anna B<')), 'Anna B', 'a nick with a blank is no player');
    } finally {
      API_FEATURES.playerProfile = false;
    }
  });
});

describe('toast', () => {
  test('an error notice with ms 0 and an action stays until the action is used', async () => {
    let ran = 0;
    const note = toast('Fehler', { error: true, ms: 0, action: { label: 'Nochmal', run: () => ran++ } });
    assert.equal(note.className, 'toast toast-error');
    const box = win.document.getElementById('toasts');
    assert.equal(box.getAttribute('role'), 'status');
    assert.equal(box.getAttribute('aria-live'), 'polite');
    await new Promise((r) => setTimeout(r, 20));
    assert.ok(note.isConnected);
    note.querySelector('button').click();
    assert.equal(ran, 1);
    assert.ok(!note.isConnected);
  });

  test('a notice removes itself after ms and reuses the one container', async () => {
    const note = toast('<b>kurz</b>', { ms: 10 });
    assert.equal(note.textContent, '<b>kurz</b>');
    assert.equal(win.document.querySelectorAll('#toasts').length, 1);
    await new Promise((r) => setTimeout(r, 40));
    assert.ok(!note.isConnected);
  });
});

describe('confirmDialog', () => {
  const open = () => win.document.querySelector('dialog.dialog');

  test('typeToConfirm: the ok button follows the trimmed, case-blind match', async () => {
    let seen = null;
    const answer = confirmDialog('Konto löschen?', {
      ok: 'Löschen',
      cancel: 'Abbrechen',
      danger: true,
      title: 'Achtung',
      typeToConfirm: { label: 'Nick eingeben', value: 'Nick' },
      onClose: (dlg, confirmed) => (seen = [dlg.isConnected, confirmed]),
    });
    const dlg = open();
    assert.match(dlg.id, /^dlg-[0-9a-z]{6}$/);
    assert.equal(dlg.getAttribute('aria-labelledby'), `${dlg.id}-t`);
    const field = dlg.querySelector('input');
    assert.equal(win.document.activeElement, field);
    const ok = dlg.querySelector('button[value="yes"]');
    assert.equal(ok.className, 'btn btn-danger');
    eachRow([['nic', false], [' nick ', true], ['NICK', true], ['nick x', false]], ([typed, enabled]) => {
      field.value = typed;
      field.dispatchEvent(new win.Event('input'));
      assert.equal(ok.disabled, !enabled, `typed ${JSON.stringify(typed)}`);
    });
    field.value = ' nick ';
    field.dispatchEvent(new win.Event('input'));
    field.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Enter' }));
    assert.equal(await answer, true);
    assert.deepEqual(seen, [true, true], 'onClose runs before the dialog goes');
    assert.equal(open(), null);
  });

  test('cancel first and focused; Escape answers false', async () => {
    const answer = confirmDialog('Sicher?', { ok: 'Ja', cancel: 'Nein' });
    const dlg = open();
    const buttons = [...dlg.querySelectorAll('button')].map((b) => b.value);
    assert.deepEqual(buttons, ['no', 'yes']);
    assert.equal(win.document.activeElement.value, 'no');
    dlg.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Escape' }));
    assert.equal(await answer, false);
  });

  test('text and title are escaped', async () => {
    const answer = confirmDialog('<img src=x onerror=alert(1)>', { ok: 'o', cancel: 'c', title: '<b>t</b>' });
    const dlg = open();
    assert.equal(dlg.querySelector('img'), null);
    assert.equal(dlg.querySelector('h2').textContent, '<b>t</b>');
    dlg.querySelector('button[value="yes"]').click();
    assert.equal(await answer, true);
  });
});

describe('openDialog', async () => {
  const { openDialog } = await import('../../webapp/app/ui/dialog.js');

  test('ends once: the first end wins, the element goes, Escape and the browser close are dismissals', async () => {
    const rows = [
      ['a button ends it', (d) => d.end('yes'), 'yes'],
      ['Escape (cancel) gives the dismissal value', (d) => d.dlg.dispatchEvent(new win.Event('cancel', { cancelable: true })), 'later'],
      ['the browser close gives the dismissal value', (d) => d.dlg.dispatchEvent(new win.Event('close')), 'later'],
      ['an end after the end changes nothing', (d) => (d.end('first'), d.end('second')), 'first'],
    ];
    await eachRow(rows, async ([name, act, want]) => {
      const d = openDialog({ className: 'dialog probe', markup: html`<p>x</p>`, dismissed: 'later' });
      assert.ok(d.dlg.isConnected, `${name}: in the document`);
      act(d);
      assert.equal(await d.ended, want, name);
      assert.equal(d.dlg.isConnected, false, `${name}: removed`);
      assert.equal(d.end('again'), false, `${name}: ended once`);
    });
  });

  test('a dismissal with a handler of its own leaves the ending to it', async () => {
    let asked = 0;
    const d = openDialog({ markup: html`<p>x</p>`, dismiss: () => asked++ });
    d.dlg.dispatchEvent(new win.Event('cancel', { cancelable: true }));
    assert.equal(asked, 1);
    assert.ok(d.dlg.isConnected, 'still open until the handler ends it');
    d.end('done');
    assert.equal(await d.ended, 'done');
  });
});
