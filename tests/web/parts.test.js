import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { ApiError } from '../../webapp/app/api.js';
import { t } from '../../webapp/app/i18n.js';
import { toString } from '../../webapp/app/ui/dom.js';
import {
  errorBox,
  errorText,
  gameRow,
  guest,
  loginRequired,
  myOutcome,
  offline,
  realName,
  reportedNote,
  resultText,
  segment,
  setMiniBoard,
  setReporter,
  withName,
} from '../../webapp/app/ui/parts.js';
import { eachRow } from './fixtures/rows.mjs';

function draw(tpl) {
  const win = installDocument();
  const holder = win.document.createElement('div');
  holder.innerHTML = toString(tpl);
  return holder;
}

const err = (fields) => new ApiError(fields);

test('result texts for each result', () => {
  const rows = [
    ['1-0', t('result.white')],
    ['0-1', t('result.black')],
    ['1/2-1/2', t('result.draw')],
    ['1/2', t('result.draw')],
    ['*', '*'],
  ];
  eachRow(rows, ([result, want]) => {
    assert.equal(resultText(result), want, result);
  });
  assert.notEqual(t('result.white'), 'result.white', 'the catalogue has the text');
});

test('my outcome for each result and side', () => {
  const rows = [
    ['white', 'finished', '1-0', 'won'],
    ['white', 'finished', '0-1', 'lost'],
    ['black', 'finished', '0-1', 'won'],
    ['black', 'finished', '1-0', 'lost'],
    ['white', 'finished', '1/2-1/2', 'drawn'],
    ['black', 'finished', '1/2', 'drawn'],
    ['white', 'running', '*', null],
    ['white', 'running', '1-0', null],
    [null, 'finished', '1-0', null],
  ];
  eachRow(rows, ([myColor, status, result, want]) => {
    assert.equal(myOutcome({ myColor, status, result }), want, `${myColor} ${status} ${result}`);
  });
});

test('the user text of an error, first match wins', () => {
  const rows = [
    ['none', null, t('error.generic')],
    ['network', err({ message: 'network', code: 'network' }), t('error.network')],
    ['session', err({ message: 'session', code: 'session', status: 401 }), t('error.session')],
    ['rate limit', err({ message: 'x', code: 'rate_limited', status: 429 }), t('error.rateLimited')],
    ['private game', err({ message: 'x', code: 'private_game', status: 403 }), t('game.private')],
    ['not yet visible', err({ message: 'x', code: 'not_yet_visible', status: 403 }), t('game.notVisible')],
    ['missing endpoint', err({ message: 'Route GET /api/x not found', code: 'http_404', status: 404 }), t('error.notYet')],
    ['missing endpoint, no code', err({ message: 'Route GET /api/x', status: 404 }), t('error.notYet')],
    ['404 with a domain code', err({ message: 'Route gone', code: 'not_found', status: 404 }), 'Route gone'],
    ['404 of a plain message', err({ message: 'Not found', status: 404 }), 'Not found'],
    ['503', err({ message: 'x', status: 503 }), t('error.unavailable')],
    ['501', err({ message: 'x', status: 501 }), t('error.unavailable')],
    ['502', err({ message: 'x', status: 502 }), t('error.server', { status: 502 })],
    ['500 over the code network message', err({ message: 'network', code: 'other', status: 500 }), t('error.server', { status: 500 })],
    ['"network" with another code', err({ message: 'network', code: 'other', status: 400 }), t('error.generic')],
    ['empty message', err({ message: '', status: 400 }), t('error.generic')],
    ['own message', err({ message: 'Nickname taken', code: 'taken', status: 409 }), 'Nickname taken'],
  ];
  eachRow(rows, ([name, e, want]) => {
    assert.equal(errorText(e), want, name);
  });
  assert.match(t('error.server', { status: 502 }), /502/);
});

describe('error box', () => {
  afterEach(() => setReporter(null));

  test('actions per error code', () => {
    const rows = [
      ['session', err({ message: 'session', code: 'session', status: 401 }), {}, { relogin: true, home: true }],
      ['network', err({ message: 'network', code: 'network' }), {}, { relogin: false, home: true }],
      ['server', err({ message: 'x', status: 500 }), {}, { relogin: false, home: true }],
      ['no error', null, {}, { relogin: false, home: true }],
      ['session without home', err({ message: 'session', code: 'session' }), { home: false }, { relogin: true, home: false }],
    ];
    eachRow(rows, ([name, e, opt, want]) => {
      const box = draw(errorBox(e, opt)).firstElementChild;
      assert.equal(box.getAttribute('role'), 'alert', name);
      assert.ok(box.textContent.includes(errorText(e)), `${name}: shows the error text`);
      assert.equal(!!box.querySelector('button[data-retry]'), true, `${name}: retry`);
      assert.equal(box.querySelector('[data-retry]').textContent, t('common.retry'), name);
      const relogin = box.querySelector('button[data-relogin]');
      assert.equal(!!relogin, want.relogin, `${name}: new sign-in`);
      if (relogin) assert.equal(relogin.textContent, t('login.again'), name);
      const home = box.querySelector('a[href="/"]');
      assert.equal(!!home, want.home, `${name}: way home`);
      if (home) assert.equal(home.textContent, t('login.err.home'), name);
    });
  });

  test('the reported note appears only with a reporter that gives an id, and escapes it', () => {
    assert.equal(toString(reportedNote(new Error('x'))), '');
    setReporter(() => null);
    assert.equal(toString(reportedNote(new Error('x'))), '');
    setReporter(() => {
      throw new Error('reporter broke');
    });
    assert.equal(toString(reportedNote(new Error('x'))), '');
    const seen = [];
    setReporter((e) => {
      seen.push(e.message);
      return 'rep-1"x';
    });
    const note = draw(errorBox(new Error('boom'))).querySelector('p[hidden]');
    assert.deepEqual(seen, ['boom']);
    assert.equal(note.id, 'rep-1"x');
    assert.equal(note.textContent, t('error.reported'));
  });
});

test('offline state: the network text, a retry the caller handles and the way home unless left out', () => {
  const box = draw(offline()).querySelector('[data-state="offline"]');
  assert.equal(box.getAttribute('role'), 'alert');
  assert.equal(box.querySelector('p').textContent, t('error.network'));
  assert.equal(box.querySelector('button[data-retry]').textContent, t('common.retry'));
  assert.equal(box.querySelector('a[href="/"]').textContent, t('login.err.home'));
  assert.equal(draw(offline({ home: false })).querySelector('a'), null);
});

test('names: blanks-only real names are left out, others trimmed and escaped', () => {
  const rows = [
    ['anna', 'Anna Berg', 'anna (Anna Berg)'],
    ['anna', '  Anna  ', 'anna (Anna)'],
    ['anna', '   ', 'anna'],
    ['anna', '', 'anna'],
    ['anna', undefined, 'anna'],
    ['anna', null, 'anna'],
  ];
  eachRow(rows, ([nick, name, want]) => {
    assert.equal(withName(nick, name), want, JSON.stringify(name));
  });
  assert.equal(toString(realName('  ')), '');
  const small = draw(realName(' <b>Jo</b> ')).querySelector('small.real-name');
  assert.equal(small.textContent, '(<b>Jo</b>)');
});

test('segmented control: only the active key is selected, a badge follows the label', () => {
  const seg = draw(segment([{ key: 'a', label: 'Eins' }, { key: 'b', label: 'Zwei', badge: 3 }], 'b', 'list')).firstElementChild;
  assert.equal(seg.getAttribute('role'), 'tablist');
  assert.equal(seg.dataset.segment, 'list');
  const tabs = [...seg.querySelectorAll('[role=tab]')];
  assert.deepEqual(tabs.map((b) => [b.dataset.key, b.getAttribute('aria-selected')]), [['a', 'false'], ['b', 'true']]);
  assert.equal(tabs[1].querySelector('.badge').textContent, '3');
  assert.equal(tabs[0].querySelector('.badge'), null);
});

describe('game row', () => {
  afterEach(() => setMiniBoard(null));

  const base = {
    gameId: 4711,
    white: { nick: 'weiss', realName: 'Wera Weiß' },
    black: { nick: 'schwarz', realName: '' },
    myColor: 'white',
    status: 'running',
    result: '*',
    sideToMove: 'white',
    currentFen: 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1',
    halfmoveCount: 1,
    lastMovePGN: 'e4',
    lastMoveAt: '2026-12-12T10:00:00Z',
    tournament: null,
    private: false,
  };
  const row = (item, extra) => draw(gameRow({ ...base, ...item }, extra)).firstElementChild;

  test('right end: result chip styled by my outcome, my turn, a queued move, watchers', () => {
    const drawn = row({ status: 'finished', result: '1/2-1/2' });
    assert.equal(drawn.querySelector('.chip').className, 'chip chip-result chip-drawn');
    assert.equal(drawn.querySelector('.chip').textContent, t('result.draw'));
    const lost = row({ myColor: 'black', status: 'finished', result: '1-0' });
    assert.ok(lost.querySelector('.chip').classList.contains('chip-lost'));
    const queued = row({}, { queued: true });
    assert.equal(queued.querySelector('.chip-queued').textContent, t('games.waiting'));
    assert.equal(row({}).querySelector('.chip-turn').textContent, t('games.yourTurn'));
    const waiting = row({ sideToMove: 'black' });
    assert.equal(waiting.querySelector('.chip'), null, 'not my turn: the time of the last move');
    assert.ok(waiting.querySelector('.row-time'));
    const watched = row({ myColor: null }, { watchers: 5 });
    assert.equal(watched.querySelector('.watchers .sr-only').textContent, t('games.watchers', { n: 5 }));
  });

  test('due text after the rest days', () => {
    const rows = [
      [-1, t('time.overdue'), true],
      [0, t('time.today'), true],
      [1, t('time.daysLeft', { n: 1 }), true],
      [2, t('time.daysLeft', { n: 2 }), false],
    ];
    eachRow(rows, ([restDays, text, soon]) => {
      const due = row({}, { restDays }).querySelector('.due');
      assert.equal(due.textContent, text, String(restDays));
      assert.equal(due.classList.contains('due-soon'), soon, String(restDays));
    });
    assert.equal(row({}).querySelector('.due'), null);
  });

  test('title, sublines and link of my game and of others', () => {
    const mine = row({ myColor: 'black', tournament: { name: 'Herbstpokal' } });
    assert.equal(mine.getAttribute('href'), '/partien/4711');
    assert.ok(mine.hasAttribute('data-link'));
    assert.equal(mine.querySelector('.dot').className, 'dot dot-white');
    assert.match(mine.querySelector('.row-title').textContent, /^weiss \(Wera Weiß\)$/);
    assert.equal(
      mine.querySelector('.row-sub').textContent,
      `${t('games.youPlay', { color: t('game.black') })} · Herbstpokal`,
    );
    assert.equal(mine.querySelector('.row-id').firstChild.textContent, t('games.no', { id: 4711 }));
    assert.match(mine.querySelector('.row-move').textContent, /1\. .*e4/);
    const others = row({ myColor: null, halfmoveCount: 0, lastMovePGN: '' }, { href: '/tv/4711' });
    assert.equal(others.getAttribute('href'), '/tv/4711');
    assert.equal(others.querySelector('.row-title').textContent, 'weiss (Wera Weiß) – schwarz');
    assert.equal(others.querySelector('.row-sub').textContent, t('games.free'));
    assert.equal(others.querySelector('.row-move').textContent, ` · ${t('games.moveNo', { n: 1 })}`);
  });

  test('mini board: black at the bottom when I play black; a failing board leaves the row whole', () => {
    const calls = [];
    setMiniBoard((fen, opt) => {
      calls.push([fen, opt.flipped]);
      return '<svg class="mb"></svg>';
    });
    assert.ok(row({ myColor: 'black' }).querySelector('svg.mb'));
    row({ myColor: 'white' });
    row({ myColor: null });
    assert.deepEqual(calls.map((c) => c[1]), [true, false, false]);
    assert.equal(calls[0][0], base.currentFen);
    setMiniBoard(() => {
      throw new Error('bad fen');
    });
    assert.ok(row({}).querySelector('.mini-board'));
  });

  test("others' private game: no link, no board, the game number alone", () => {
    setMiniBoard(() => '<svg class="mb"></svg>');
    const closed = row({ myColor: null, private: true }, { watchers: 3 });
    assert.equal(closed.localName, 'div');
    assert.equal(closed.querySelector('a, [href], svg'), null);
    assert.ok(closed.querySelector('.lock'));
    assert.ok(closed.querySelector('.row-sub').textContent.endsWith(` · ${t('games.privateShort')}`));
    assert.equal(closed.querySelector('.row-id').textContent, t('games.no', { id: 4711 }));
    const minePrivate = row({ private: true });
    assert.equal(minePrivate.localName, 'a', 'my own private game opens as usual');
  });
});

describe('sign-in links of the guest states', () => {
  test('come back to the whole path, its query included', () => {
    eachRow(
      [
        ['members-only notice', guest],
        ['sign-in required', loginRequired],
      ],
      ([, part]) => {
        const href = draw(part('/hilfsmittel/eroeffnungen?eco=B18&zug=3')).querySelector('a.btn').getAttribute('href');
        const url = new URL(href, 'http://x.test');
        assert.equal(url.pathname, '/anmelden');
        assert.equal(url.searchParams.get('next'), '/hilfsmittel/eroeffnungen?eco=B18&zug=3');
        assert.deepEqual([...url.searchParams.keys()], ['next']);
      },
    );
  });
});
