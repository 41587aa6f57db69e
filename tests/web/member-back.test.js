import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { handleBack, parentPath } from '../../webapp/app/back.js';
import { isMember, memberFlag } from '../../webapp/app/membership/member.js';
import { installDocument } from './fixtures/dom-env.mjs';
import { eachRow } from './fixtures/rows.mjs';

describe('isMember', () => {
  test('the flag of the account answer', () => {
    const rows = [
      [{ account: { member: true } }, true],
      [{ account: { member: false }, member: true }, false, 'the account wins over the top level'],
      [{ member: true }, true],
      [{ account: { nick: 'anna' } }, false],
      [{ account: { nick: 'anna' }, member: 1 }, true],
      [null, false],
      ['text', false],
    ];
    eachRow(rows, ([answer, want, why = JSON.stringify(answer)]) => {
      assert.equal(memberFlag(answer), want, why);
    });
  });

  test('a guest asks nothing; a member asks with a cache of ten minutes; errors count as no member', async () => {
    const calls = [];
    const getFn = async (...a) => {
      calls.push(a);
      return { account: { member: true } };
    };
    assert.equal(await isMember({ getFn, user: () => null }), false);
    assert.equal(calls.length, 0);
    assert.equal(await isMember({ getFn, user: () => ({ id: 1 }) }), true);
    assert.deepEqual(calls[0], ['/api/me/account', undefined, { ttl: 600000 }]);
    const failing = async () => {
      throw Object.assign(new Error('network'), { code: 'network' });
    };
    assert.equal(await isMember({ getFn: failing, user: () => ({ id: 1 }) }), false);
  });
});

test('parentPath', () => {
  const rows = [
    ['/partien', '/partien'],
    ['/', '/'],
    ['//evil.example', '/'],
    ['/\\evil.example', '/', 'a browser reads "\\" as "/": another host'],
    ['/\t/evil.example', '/', 'the parser drops tabs: another host'],
    ['/%5Cevil.example', '/%5Cevil.example', 'an escape stays escaped'],
    ['partien', '/'],
    [false, '/'],
    [null, '/'],
  ];
  eachRow(rows, ([back, want, why = String(back)]) => {
    assert.equal(parentPath(back), want, why);
  });
});

describe('handleBack', () => {
  function env(overrides = {}) {
    const win = installDocument();
    const log = [];
    return {
      win,
      log,
      env: {
        doc: win.document,
        depth: 0,
        path: '/partien/7',
        headerBack: '/partien',
        viewBack: null,
        historyBack: () => log.push('history.back'),
        navigate: (url, opt) => log.push(['navigate', url, opt]),
        chain: new Set(),
        ...overrides,
      },
    };
  }

  test('an open dialog is cancelled first, unless its cancel event is prevented', () => {
    const { win, env: e, log } = env();
    win.document.body.innerHTML = '<dialog id="a" open></dialog><dialog id="b" open></dialog>';
    const [a, b] = win.document.querySelectorAll('dialog');
    let cancels = 0;
    b.addEventListener('cancel', () => cancels++);
    assert.equal(handleBack(e), true);
    assert.equal(cancels, 1);
    assert.equal(b.open, false, 'the topmost dialog closes');
    assert.equal(a.open, true);
    a.addEventListener('cancel', (ev) => ev.preventDefault());
    assert.equal(handleBack(e), true);
    assert.equal(a.open, true, 'a prevented cancel keeps the dialog');
    assert.deepEqual(log, []);
  });

  test('then the promotion chooser of a board, then a context menu', () => {
    const { win, env: e, log } = env();
    win.document.body.innerHTML = '<vk-board><div class="promo"></div></vk-board><div class="ctx-menu"></div>';
    const keys = [];
    win.document.querySelector('vk-board').addEventListener('keydown', (ev) => keys.push(ev.key));
    assert.equal(handleBack(e), true);
    assert.deepEqual(keys, ['Escape']);
    win.document.querySelector('.promo').remove();
    assert.equal(handleBack(e), true);
    assert.equal(win.document.querySelector('.ctx-menu'), null);
    assert.deepEqual(log, []);
  });

  test("then the view's own handler (an exception counts as not handled)", () => {
    const { env: e, log } = env({ viewBack: () => true });
    assert.equal(handleBack(e), true);
    assert.deepEqual(log, []);
    const { env: e2, log: log2 } = env({
      viewBack: () => {
        throw new Error('x');
      },
    });
    assert.equal(handleBack(e2), true);
    assert.deepEqual(log2, [['navigate', '/partien', { replace: true }]]);
  });

  test('with history the key goes back; without it up to the parent, never in a circle; on "/" it is the shell\'s', () => {
    const chain = new Set(['/alt']);
    const { env: e, log } = env({ depth: 2, chain });
    assert.equal(handleBack(e), true);
    assert.deepEqual(log, ['history.back']);
    assert.equal(chain.size, 0, 'history empties the chain');

    const shared = new Set();
    const a = env({ path: '/konto/profil', headerBack: '/konto', chain: shared });
    assert.equal(handleBack(a.env), true);
    assert.deepEqual(a.log, [['navigate', '/konto', { replace: true }]]);
    const b = env({ path: '/konto', headerBack: '/konto/profil', chain: shared });
    assert.equal(handleBack(b.env), true);
    assert.deepEqual(b.log, [['navigate', '/', { replace: true }]], 'a path already left goes home');
    const self = env({ path: '/menue', headerBack: '/menue' });
    handleBack(self.env);
    assert.deepEqual(self.log, [['navigate', '/', { replace: true }]], 'its own path goes home');
    const none = env({ path: '/spielen', headerBack: false });
    handleBack(none.env);
    assert.deepEqual(none.log, [['navigate', '/', { replace: true }]]);

    const home = env({ path: '/', headerBack: false });
    assert.equal(handleBack(home.env), false);
    assert.deepEqual(home.log, []);
  });
});
