// A view's clean-up undoes what it set up outside its element.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createViewScope } from '../../webapp/app/viewscope.js';

function fakeTimers() {
  let next = 0;
  const pending = new Map();
  return {
    setTimer: (fn, ms) => (pending.set(++next, fn), next),
    clearTimer: (id) => pending.delete(id),
    setRepeat: (fn, ms) => (pending.set(++next, fn), next),
    clearRepeat: (id) => pending.delete(id),
    fireAll: () => [...pending.values()].forEach((fn) => fn()),
    get count() {
      return pending.size;
    },
  };
}

test('closing the scope removes a document listener and a timer the view made, and every other undo', () => {
  const timers = fakeTimers();
  const scope = createViewScope(timers);
  const doc = new EventTarget();
  const heard = [];
  scope.listen(doc, 'keydown', (e) => heard.push(e.type));
  scope.timeout(() => heard.push('timeout'), 1000);
  scope.interval(() => heard.push('interval'), 1000);
  let subscribed = true;
  scope.defer(() => {
    subscribed = false;
  });
  scope.defer(() => {
    throw new Error('a failing undo');
  });

  doc.dispatchEvent(new Event('keydown'));
  assert.deepEqual(heard, ['keydown'], 'the listener works while the view stands');
  assert.equal(timers.count, 2);

  scope.close();
  doc.dispatchEvent(new Event('keydown'));
  timers.fireAll();
  assert.deepEqual(heard, ['keydown'], 'nothing is heard after the clean-up');
  assert.equal(timers.count, 0, 'both timers are cleared');
  assert.equal(subscribed, false, 'the subscription is undone despite the failing undo');

  // A view overtaken while it drew may still register afterwards: that is undone at once.
  scope.listen(doc, 'keydown', (e) => heard.push(`late ${e.type}`));
  doc.dispatchEvent(new Event('keydown'));
  assert.deepEqual(heard, ['keydown']);
});

test('an undo answered early removes the listener before the view goes, and closing does not run it twice', () => {
  const scope = createViewScope(fakeTimers());
  const target = new EventTarget();
  let calls = 0;
  let removals = 0;
  const real = target.removeEventListener.bind(target);
  target.removeEventListener = (...a) => {
    removals++;
    real(...a);
  };
  const off = scope.listen(target, 'x', () => calls++);
  off();
  off();
  target.dispatchEvent(new Event('x'));
  assert.equal(calls, 0);
  scope.close();
  assert.equal(removals, 1);
});
