// What a live game event becomes in the main window: nothing, a redraw, a desktop notification or a notice.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { decideAnnouncement, liveTarget } from '../../webapp/app/liverules.js';

// A visible, focused main window of the desktop shell, signed in as member 7, on the home page.
const WINDOW = {
  secondary: false,
  userId: 7,
  path: '/',
  canNotify: true,
  canApns: false,
  nativeNotify: true,
  hidden: false,
  focused: true,
};
const ev = (over) => ({ type: 'zug', gameId: 4711, triggeredBy: 8, ...over });
const notice = (key, target, id = '4711') => ({ action: 'notice', key, vars: { id }, target });
const notify = (key, target, id = '4711') => ({ action: 'notify', key, vars: { id }, target });
const NONE = { action: 'none' };

const rows = [
  ['a move by the opponent, window focused: a notice with its game', ev(), {}, notice('live.move', '/partien/4711')],
  ['the member’s own move ("7" against 7): nothing', ev({ triggeredBy: '7' }), {}, NONE],
  ['the member’s own move (7 against "7")', ev({ triggeredBy: 7 }), { userId: '7' }, NONE],
  ['signed out: nothing', ev(), { userId: null }, NONE],
  ['the game on screen: nothing', ev(), { path: '/partien/4711' }, NONE],
  ['the game on screen, id as text', ev({ gameId: '4711' }), { path: '/partien/4711' }, NONE],
  ['another game on screen: a notice', ev({ gameId: 4712 }), { path: '/partien/4711' }, notice('live.move', '/partien/4712', '4712')],
  ['a challenge while "/spielen" is open: redraw', ev({ type: 'anfrage_neu', gameId: null }), { path: '/spielen' }, { action: 'redraw' }],
  ['an accepted challenge while "/spielen" is open: redraw', ev({ type: 'anfrage_angenommen' }), { path: '/spielen' }, { action: 'redraw' }],
  ['a challenge without a game elsewhere: to "/spielen"', ev({ type: 'anfrage_neu', gameId: null }), {}, notice('live.challenge', '/spielen', '')],
  ['a challenge with a game: to the game', ev({ type: 'anfrage_angenommen' }), {}, notice('live.accepted', '/partien/4711')],
  ['a message naming a game: to "/nachrichten"', ev({ type: 'nachricht' }), {}, notice('live.message', '/nachrichten')],
  ['an unknown type: nothing', ev({ type: 'turnier_start' }), {}, NONE],
  ['a type that is no string: nothing', ev({ type: 7 }), {}, NONE],
  ['draw offer, end and new game have their texts', ev({ type: 'partieende' }), {}, notice('live.end', '/partien/4711')],
  ['window unfocused: a notification, no notice', ev(), { focused: false }, notify('live.move', '/partien/4711')],
  ['window hidden in the tray: a notification', ev({ type: 'remis_angebot' }), { hidden: true, focused: false }, notify('live.draw', '/partien/4711')],
  ['hidden, no target: the notification leads to "/"', ev({ type: 'partie_neu', gameId: null }), { hidden: true }, notify('live.newGame', '/', '')],
  ['nativeNotify off: a notice even while hidden', ev(), { hidden: true, focused: false, nativeNotify: false }, notice('live.move', '/partien/4711')],
  ['nativeNotify unreadable (null) counts as on', ev(), { focused: false, nativeNotify: null }, notify('live.move', '/partien/4711')],
  ['a shell with device push never uses the desktop road', ev(), { focused: false, canApns: true }, notice('live.move', '/partien/4711')],
  ['a plain browser: a notice', ev(), { focused: false, canNotify: false }, notice('live.move', '/partien/4711')],
  ['a secondary window: nothing', ev(), { secondary: true, focused: false }, NONE],
  ['a game id that is a path: nothing', ev({ gameId: '../x' }), {}, NONE],
  ['a game id that is no number, window hidden: no notification', ev({ gameId: 'abc' }), { hidden: true, focused: false }, NONE],
  ['game id 0: nothing', ev({ gameId: 0 }), { focused: false }, NONE],
  ['a negative or fractional game id: nothing', ev({ gameId: -5 }), {}, NONE],
  ['an empty game id: nothing', ev({ gameId: '' }), { focused: false }, NONE],
  ['a message whose game id is broken: nothing', ev({ type: 'nachricht', gameId: '4711x' }), {}, NONE],
];

for (const [name, event, over, expected] of rows) {
  test(`announcement: ${name}`, () => {
    assert.deepEqual(decideAnnouncement(event, { ...WINDOW, ...over }), expected);
  });
}

test('targets: the type’s own target first, then the game, then the play page for challenges', () => {
  const cases = [
    [{ type: 'nachricht', gameId: 1 }, '/nachrichten'],
    [{ type: 'zug', gameId: '12' }, '/partien/12'],
    [{ type: 'anfrage_neu' }, '/spielen'],
    [{ type: 'zug' }, null],
    [{ type: 'zug', gameId: 0 }, null],
  ];
  const wrong = cases.filter(([e, want]) => liveTarget(e) !== want).map(([e, want]) => `${JSON.stringify(e)} → ${liveTarget(e)}, not ${want}`);
  assert.deepEqual(wrong, []);
});
