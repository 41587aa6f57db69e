import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createStore, store } from '../../webapp/app/store.js';

test('the page store starts with its initial state', () => {
  assert.equal(store.get('user'), null);
  assert.equal(store.get('online'), true);
  assert.equal(store.get('theme'), 'auto');
  assert.equal(store.get('lang'), 'de');
  assert.equal(store.get('season'), null);
  assert.deepEqual(store.get('badges'), {});
  assert.equal(store.get('reachable'), undefined);
});

test('set notifies only on a change by identity', () => {
  const s = createStore({ user: null });
  const seen = [];
  s.on('user', (v) => seen.push(v));
  s.on('badges', (v) => seen.push(v));
  s.set('user', null);
  const badges = { partien: 1 };
  s.set('badges', badges);
  s.set('badges', badges);
  s.set('badges', { partien: 1 });
  s.update('badges', (b) => ({ ...b, herausforderungen: 2 }));
  assert.deepEqual(seen, [badges, { partien: 1 }, { partien: 1, herausforderungen: 2 }]);
  s.set('never', undefined);
  assert.equal(s.get('never'), undefined);
});

test('createStore copies its initial object', () => {
  const initial = { a: 1 };
  const s = createStore(initial);
  s.set('a', 2);
  assert.equal(initial.a, 1);
});

test('a throwing listener does not stop the next one', (t) => {
  const errors = t.mock.method(console, 'error', () => {});
  const s = createStore();
  const seen = [];
  s.on('user', () => {
    throw new Error('boom');
  });
  s.on('user', (v) => seen.push(v));
  s.set('user', { id: 1 });
  assert.deepEqual(seen, [{ id: 1 }]);
  assert.equal(errors.mock.calls.length, 1);
  assert.equal(errors.mock.calls[0].arguments[0], 'store listener');
  assert.equal(errors.mock.calls[0].arguments[1], 'user');
});

test('subscribing or unsubscribing during an emit counts from the next emit', () => {
  const s = createStore();
  const seen = [];
  let offB = null;
  s.on('ev', (v) => {
    seen.push(`a${v}`);
    if (v === 1) s.on('ev', (w) => seen.push(`late${w}`));
    if (v === 1) offB();
  });
  offB = s.on('ev', (v) => seen.push(`b${v}`));
  s.emit('ev', 1);
  s.emit('ev', 2);
  assert.deepEqual(seen, ['a1', 'b1', 'a2', 'late2']);
});

test('emit stores nothing; "*" listeners hear every key after the others', () => {
  const s = createStore();
  const seen = [];
  s.on('*', (k, v) => seen.push(['*', k, v]));
  s.on('game-event', (v) => seen.push(['ge', v]));
  s.emit('game-event', 5);
  s.set('lang', 'fr');
  assert.equal(s.get('game-event'), undefined);
  assert.deepEqual(seen, [['ge', 5], ['*', 'game-event', 5], ['*', 'lang', 'fr']]);
});

test('off removes only its own registration', () => {
  const s = createStore();
  let n = 0;
  const fn = () => n++;
  const off1 = s.on('k', fn);
  s.on('k', fn);
  off1();
  off1();
  s.emit('k');
  assert.equal(n, 1);
});
