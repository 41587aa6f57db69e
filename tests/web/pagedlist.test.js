// The paged list shared by the game lists, the tournament pages and the messages: pages append, the button
// disables while a page loads, a failed next page goes below the rows (with or without the button) or in place of
// the list, a late answer is dropped.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';

const win = installDocument();
const { pagedList } = await import('../../webapp/app/ui/pagedlist.js');
const { html } = await import('../../webapp/app/ui/dom.js');

function world(answers, nextFailure) {
  const el = win.document.createElement('main');
  el.innerHTML = '<section data-list></section><div data-more-box></div>';
  let current = true;
  const ctx = { el, isCurrent: () => current };
  const asked = [];
  const given = []; // what load or retry handed on with each page
  const list = pagedList(ctx, {
    listEl: () => el.querySelector('[data-list]'),
    moreEl: () => el.querySelector('[data-more-box]'),
    fetchPage: (n, opt) => {
      asked.push(n);
      given.push(opt);
      return answers(n);
    },
    drawRows: (rows) => html`${rows.map((r) => html`<p class="row">${r}</p>`)}`,
    nextFailure,
  });
  const shown = () => ({
    rows: [...el.querySelectorAll('.row')].map((r) => r.textContent),
    error: !!el.querySelector('.error-state'),
    errorBelow: !!el.querySelector('[data-more-box] .error-state'),
    more: el.querySelector('[data-more]') ? !el.querySelector('[data-more]').disabled : null,
  });
  return { list, shown, asked, given, leave: () => (current = false) };
}

const fail = () => Promise.reject(Object.assign(new Error('x'), { status: 500, code: 'http_500' }));

test('pages append; a failed next page goes below the rows, with the button back, or replaces the list, as the list asks', async () => {
  const rows = [
    ['below', { rows: ['a', 'b'], error: true, errorBelow: true, more: null }],
    ['beside', { rows: ['a', 'b'], error: true, errorBelow: true, more: true }],
    ['list', { rows: [], error: true, errorBelow: false, more: null }],
  ];
  for (const [nextFailure, want] of rows) {
    const w = world((n) => (n === 1 ? Promise.resolve({ items: ['a', 'b'], more: true }) : fail()), nextFailure);
    await w.list.load(1);
    assert.deepEqual(w.shown(), { rows: ['a', 'b'], error: false, errorBelow: false, more: true }, nextFailure);
    await w.list.next();
    assert.deepEqual(w.shown(), want, nextFailure);
    assert.deepEqual(w.asked, [1, 2]);
  }
});

test('retry asks for the failed page again; an answer after leaving or after a later load is dropped', async () => {
  let release;
  const w = world((n) => (n === 1 ? Promise.resolve({ items: ['a'], more: true }) : new Promise((r) => (release = r))), 'below');
  await w.list.load(1);
  const late = w.list.next();
  assert.equal(w.shown().more, false, 'the button is off while the page loads');
  w.leave();
  release({ items: ['b'], more: false });
  await late;
  assert.deepEqual(w.shown().rows, ['a'], 'nothing drawn for a view that has gone');

  const v = world((n) => (n === 2 && v.asked.length === 2 ? fail() : Promise.resolve({ items: [`p${n}`], more: n < 3 })), 'below');
  await v.list.load(1);
  await v.list.next();
  await v.list.retry({ fresh: true });
  assert.deepEqual(v.asked, [1, 2, 2]);
  assert.deepEqual(v.given, [undefined, undefined, { fresh: true }], 'what retry was given reaches the page asked again');
  assert.deepEqual(v.shown().rows, ['p1', 'p2']);
});
