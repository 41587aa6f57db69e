import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createStepGuard } from '../../webapp/app/historysteps.js';
import { eachRow } from './fixtures/rows.mjs';

// A window's history as a browser keeps it, the view the router shows, and the guard between them. `step` moves
// through the entries as a browser does: the Navigation API's event first (where there is one), then the entry,
// then the popstate; the guard's own steps are taken once the step before them is done.
function windowWith({ navigationApi, cancelable = true }) {
  const entries = [
    { d: 0, path: '/' },
    { d: 1, path: '/hilfe' },
    { d: 2, path: '/tv?user_code=BCDF-GHJK' },
    { d: 3, path: '/spieler' },
    { d: 3, path: '/spieler#liste', fragment: true },
  ];
  let index = 3;
  const queued = [];
  const drawn = [];
  const history = {
    get state() {
      return { d: entries[index].d };
    },
    go(delta) {
      queued.push(delta);
    },
  };
  const navigation = navigationApi ? { get currentEntry() { return { index }; } } : undefined;
  const guard = createStepGuard({ history, navigation, depth: () => entries[index].d });
  let shown = entries[index].path.split('#')[0];

  function traverse(delta, member) {
    const target = index + delta;
    if (!entries[target]) return;
    if (navigationApi) {
      let prevented = false;
      guard.onNavigate({
        navigationType: 'traverse',
        userInitiated: member,
        cancelable,
        destination: { index: target },
        preventDefault: () => {
          prevented = true;
        },
      });
      if (prevented) return;
    }
    index = target;
    const path = entries[index].path.split('#')[0];
    if (guard.onPopState(path === shown)) {
      shown = path;
      drawn.push(path);
      guard.shown();
    }
  }

  function settle() {
    while (queued.length) traverse(queued.shift(), false);
  }

  return {
    guard,
    drawn,
    /** A step started by `who`: 'frame' (a script without a click), 'member' (the browser's back button) or 'page'. */
    step(who, delta) {
      if (who === 'page') guard.go(delta);
      else traverse(delta, who === 'member');
      settle();
    },
    where: () => entries[index].path,
    shown: () => shown,
  };
}

// The program keeps no entries to step through (tests/web/wayback.test.js, tests/browser/router.test.js).
const CHROMIUM = { navigationApi: true };
const OLD_BROWSER = { navigationApi: false };

describe('history steps', () => {
  test('who may move the window through its entries', () => {
    const rows = [
      // [why, window, steps, where it ends, what the router drew]
      ['Chromium: a frame\'s step is cancelled', CHROMIUM, [['frame', -1]], '/spieler', []],
      ['Chromium: the browser\'s back button', CHROMIUM, [['member', -1], ['member', -1]], '/hilfe', ['/tv?user_code=BCDF-GHJK', '/hilfe']],
      ['Chromium: the page\'s own back button', CHROMIUM, [['page', -1]], '/tv?user_code=BCDF-GHJK', ['/tv?user_code=BCDF-GHJK']],
      ['a browser that cannot tell: every step', OLD_BROWSER, [['frame', -1]], '/tv?user_code=BCDF-GHJK', ['/tv?user_code=BCDF-GHJK']],
      ['Chromium: twice the page\'s own back button', CHROMIUM, [['page', -1], ['page', -1]], '/hilfe', ['/tv?user_code=BCDF-GHJK', '/hilfe']],
      ['a fragment of the shown page draws nothing', OLD_BROWSER, [['page', 1], ['frame', -1], ['frame', 1]], '/spieler#liste', []],
    ];
    eachRow(rows, ([, kind, steps, where, drawn]) => {
      const w = windowWith(kind);
      for (const [who, delta] of steps) w.step(who, delta);
      assert.equal(w.where(), where, 'the entry the window stands on');
      assert.deepEqual(w.drawn, drawn, 'the views the router drew');
      assert.equal(w.shown(), where.split('#')[0], 'the view shows the entry');
    });
  });

  test('a traversal that the browser lets no page cancel is undone once it arrived', () => {
    const w = windowWith({ ...CHROMIUM, cancelable: false });
    w.step('frame', -2);
    assert.equal(w.where(), '/spieler');
    assert.deepEqual(w.drawn, []);
    w.step('member', -1);
    assert.deepEqual(w.drawn, ['/tv?user_code=BCDF-GHJK'], 'the member\'s own step still goes');
  });
});
