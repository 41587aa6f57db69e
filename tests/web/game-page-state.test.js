// The game page's machine without a DOM: every move-entry state (idle, pending, sending, waiting), each send
// outcome, the claims, the sequences, the reasons to reload and the restored queued move, as tables of frozen
// states and events.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { toQmv } from '../../webapp/app/chess.js';
import { backEvent, buttonEvent, initialState, shownKey, step } from '../../webapp/app/game/page-state.js';
import { gameRecord as game, m } from './fixtures/game-record.mjs';
import { deepFreeze, runSteps } from './fixtures/machine.mjs';
import { eachRow } from './fixtures/rows.mjs';

const E2E4 = m('e2', 'e4');

// A page that has drawn its game once; `over` changes fields of that state.
function page(over = {}) {
  const s = { ...initialState({ id: '4711' }), game: game(), pushAsked: true, ...over };
  return deepFreeze({ ...s, shown: over.shown === undefined ? shownKey(s) : over.shown });
}

// Runs events from a frozen copy of a state; every state handed on is frozen, so a step that changes one in place
// throws.
const run = (start, events) => runSteps(step, events, structuredClone(start));

// Effects as short words: the type, with what tells them apart.
function words(effects) {
  return effects.map((e) => {
    switch (e.type) {
      case 'toast':
        return e.key ? `toast ${e.key}${e.error ? '!' : ''}` : `toast failure ${e.failure?.code ?? ''}!`;
      case 'load':
        return `load${e.force ? ' force' : ''}${e.keepPending ? ' keep' : ''}`;
      case 'askPush':
        return `askPush ${e.trigger}`;
      case 'pref':
        return `pref ${e.key}=${e.value}`;
      case 'post':
        return `post ${e.body.move}`;
      default:
        return e.type;
    }
  });
}

// The fields of the move entry that the rows compare.
const entry = (s) => ({
  pending: s.pending ? `${s.pending.from}${s.pending.to}` : null,
  sending: s.sending,
  waiting: s.waiting ? s.waiting.body.move : null,
});

function check(rows) {
  eachRow(rows, ([why, from, events, want, effects]) => {
    const got = run(from, events);
    assert.deepEqual(words(got.effects), effects, `${why}: effects`);
    assert.deepEqual(entry(got.state), { pending: null, sending: false, waiting: null, ...want }, `${why}: state`);
  });
}

const choose = (over = {}) => ({ type: 'choose', move: E2E4, confirm: true, askMessage: true, fields: null, ...over });
const netError = { code: 'network', status: 0 };
const refusal = { code: 'not_your_turn', status: 409 };
const BODY = { halfmoveNumber: 1, move: '14340', offerDraw: false, claimDraw: false };

describe('move entry', () => {
  test('choosing a move from each entry state', () => {
    check([
      ['idle, confirmation on: pending, the send button focused', page(), [choose()], { pending: 'e2e4' }, ['draw', 'vibrate', 'focusSend']],
      ['confirmation off: the message question first', page(), [choose({ confirm: false })], { pending: 'e2e4' }, ['vibrate', 'askMessage']],
      ['confirmation and question off: sent at once', page(), [choose({ confirm: false, askMessage: false })], { pending: 'e2e4', sending: true }, ['vibrate', 'disableSend', 'post 14340']],
      [
        'confirmation off but the move may claim a draw: confirmed on the page',
        page({ drawClaim: { afterMove: [{ qmv: '14340' }] } }),
        [choose({ confirm: false })],
        { pending: 'e2e4' },
        ['draw', 'vibrate', 'focusSend'],
      ],
      ['a move waits in the queue: nothing', page({ pending: E2E4, waiting: { body: BODY } }), [choose({ move: m('d2', 'd4') })], { pending: 'e2e4', waiting: '14340' }, []],
    ]);
  });

  test('the message question answered', () => {
    const asked = page({ pending: E2E4 });
    check([
      ['yes: sent with the message', asked, [{ type: 'messageAnswered', yes: true, message: 'Viel Glück' }], { pending: 'e2e4', sending: true }, ['disableSend', 'post 14340']],
      ['no: the move is taken back', asked, [{ type: 'messageAnswered', yes: false, message: '' }], {}, ['draw']],
      ['never ask again', asked, [{ type: 'messageAnswered', yes: true, message: '', askOff: true }], { pending: 'e2e4', sending: true }, ['pref askMessage=false', 'disableSend', 'post 14340']],
    ]);
    const sent = run(asked, [{ type: 'messageAnswered', yes: true, message: 'Viel Glück' }]);
    assert.equal(sent.effects.at(-1).body.opponentMessage, 'Viel Glück', 'the message goes with the move');
  });

  test('sending and each answer', () => {
    const pending = page({ pending: E2E4 });
    const sending = page({ pending: E2E4, sending: true });
    check([
      ['send: the request with the move', pending, [{ type: 'send' }], { pending: 'e2e4', sending: true }, ['disableSend', 'post 14340']],
      ['send twice: one request', pending, [{ type: 'send' }, { type: 'send' }], { pending: 'e2e4', sending: true }, ['disableSend', 'post 14340']],
      ['send without a move: nothing', page(), [{ type: 'send' }], {}, []],
      [
        'accepted: notice, queue entry gone, badge lowered, reload, push question',
        sending,
        [{ type: 'posted', answer: {}, hadProposal: false }],
        {},
        ['drop', 'toast game.sent', 'lowerBadge', 'load force', 'askPush move'],
      ],
      [
        'accepted with the draw claim refused',
        sending,
        [{ type: 'posted', answer: { drawClaim: { accepted: false } }, hadProposal: false }],
        {},
        ['drop', 'toast game.sent', 'toast game.claimRejected!', 'lowerBadge', 'load force', 'askPush move'],
      ],
      [
        'accepted with the proposed sequence refused',
        sending,
        [{ type: 'posted', answer: { ezfProposal: { accepted: false, reason: 'x' } }, hadProposal: true }],
        {},
        ['drop', 'toast game.sent', 'toast ezf.rejected!', 'lowerBadge', 'load force', 'askPush move'],
      ],
      [
        'accepted with the proposed sequence taken',
        sending,
        [{ type: 'posted', answer: { ezfProposal: { accepted: true } }, hadProposal: true }],
        {},
        ['drop', 'toast game.sent', 'toast ezf.proposed', 'lowerBadge', 'load force', 'askPush move'],
      ],
      ['no network: the move goes into the queue', sending, [{ type: 'postFailed', error: netError, body: BODY }], { pending: 'e2e4', sending: true }, ['enqueue']],
      ['queued: the waiting bar', sending, [{ type: 'postFailed', error: netError, body: BODY }, { type: 'enqueued', body: BODY }], { pending: 'e2e4', waiting: '14340' }, ['enqueue', 'draw']],
      ['not kept on the device: reported as a failure', sending, [{ type: 'enqueueFailed', error: netError }], {}, ['drop', 'toast failure network!', 'load force']],
      ['refused by the service: notice and reload', sending, [{ type: 'postFailed', error: refusal, body: BODY }], {}, ['drop', 'toast failure not_your_turn!', 'load force']],
    ]);
  });

  test('the waiting move: send now and each outcome, undo', () => {
    const waiting = page({ pending: E2E4, waiting: { body: BODY } });
    const sendingQueued = page({ pending: E2E4, waiting: { body: BODY }, sending: true });
    const done = (outcome) => ({ type: 'sendQueuedDone', outcome });
    check([
      ['send now: under the queue\'s lock', waiting, [{ type: 'sendNow' }], { pending: 'e2e4', waiting: '14340', sending: true }, ['draw', 'sendQueued']],
      ['the send button of the waiting bar is send now', waiting, [{ type: 'send' }], { pending: 'e2e4', waiting: '14340', sending: true }, ['draw', 'sendQueued']],
      ['send now twice: once', waiting, [{ type: 'sendNow' }, { type: 'sendNow' }], { pending: 'e2e4', waiting: '14340', sending: true }, ['draw', 'sendQueued']],
      ['sent', sendingQueued, [done({ status: 'sent', answer: {} })], {}, ['toast game.sent', 'lowerBadge', 'load force', 'askPush move']],
      ['gone: a queue run sent it meanwhile', sendingQueued, [done({ status: 'gone' })], {}, ['load force']],
      ['already in the game', sendingQueued, [done({ status: 'already' })], {}, ['load force']],
      ['kept: still no network, the bar stays', sendingQueued, [done({ status: 'kept', error: netError })], { pending: 'e2e4', waiting: '14340' }, ['draw', 'toast failure network!']],
      ['refused', sendingQueued, [done({ status: 'refused', error: refusal })], {}, ['toast failure not_your_turn!', 'load force']],
      ['undo: the entry leaves the queue', waiting, [{ type: 'undo' }], {}, ['draw', 'drop']],
    ]);
  });

  test('the back key: sequence entry first, then a move not yet sent', () => {
    const rows = [
      ['sequence entry', page({ seq: { moves: [E2E4], sans: ['e4'], name: '', geheim: false } }), 'ezfCancel'],
      ['a pending move', page({ pending: E2E4 }), 'undo'],
      ['a move being sent', page({ pending: E2E4, sending: true }), null],
      ['a waiting move', page({ pending: E2E4, waiting: { body: BODY } }), null],
      ['nothing entered', page(), null],
    ];
    eachRow(rows, ([why, s, want]) => {
      assert.equal(backEvent(s)?.type ?? null, want, why);
    });
  });
});

test('buttons that are steps of the machine, and those that are not', () => {
  const fields = { name: 'x', geheim: false };
  const rows = [
    ['flip', {}, { type: 'flip' }],
    ['sendNow', {}, { type: 'sendNow' }],
    ['ezfDone', {}, { type: 'ezfDone', fields }],
    ['ezfAccept', { ezfId: '9', n: '2' }, { type: 'ezfAccept', ezfId: '9', n: 2 }],
    ['resign', {}, null],
    ['toString', {}, null],
  ];
  eachRow(rows, ([act, data, want]) => {
    assert.deepEqual(buttonEvent(act, data, fields), want, act);
  });
});

describe('loading', () => {
  const fresh = deepFreeze({ ...initialState({ id: '4711', startPly: 2 }) });
  const ten = game([E2E4, m('e7', 'e5'), m('g1', 'f3')]);

  test('the first answer draws at once, with the start ply; later answers wait for claims and sequences', () => {
    const first = run(fresh, [{ type: 'loaded', record: ten, keepPending: false }]);
    assert.deepEqual(words(first.effects), ['draw', 'title']);
    assert.equal(first.state.viewPly, 2);
    assert.equal(first.state.startPly, null, 'the start ply counts once');
    const again = run(first.state, [{ type: 'loaded', record: ten, keepPending: false }]);
    assert.deepEqual(words(again.effects), ['title']);
  });

  test('claims and sequences: drawn when they change or when forced; the push question once', () => {
    const claim = { now: true, afterMove: [] };
    const extras = (over = {}) => ({ type: 'extras', opponent: [], mine: [], drawClaim: null, timeClaim: null, force: false, ...over });
    const rows = [
      ['nothing new: no drawing', page(), [extras()], []],
      ['forced: drawn', page(), [extras({ force: true })], ['draw']],
      ['a claim arrived: drawn', page(), [extras({ drawClaim: claim })], ['draw']],
      ['first time on a running game of mine: the push question', page({ pushAsked: false }), [extras(), extras()], ['askPush game']],
      ['a device copy asks nothing', page({ pushAsked: false, game: game([], { offline: true }) }), [extras()], []],
    ];
    eachRow(rows, ([why, from, events, want]) => {
      assert.deepEqual(words(run(from, events).effects), want, why);
    });
  });

  test('a pending move survives a reload only when asked to keep it', () => {
    const pending = page({ pending: E2E4 });
    assert.equal(run(pending, [{ type: 'loaded', record: game(), keepPending: false }]).state.pending, null);
    assert.deepEqual(run(pending, [{ type: 'loaded', record: game(), keepPending: true }]).state.pending, E2E4);
  });

  test('a failed load shows the error; retry loads afresh and draws the page anew', () => {
    const failed = run(page(), [{ type: 'loadFailed', error: netError }]);
    assert.deepEqual(words(failed.effects), ['showError']);
    const retried = run(failed.state, [{ type: 'retry' }, { type: 'loaded', record: game(), keepPending: false }]);
    assert.deepEqual(words(retried.effects), ['showLoading', 'load force', 'draw', 'title']);
  });
});

describe('reloads and the queue', () => {
  test('reasons to reload and what holds them back', () => {
    const pending = page({ pending: E2E4 });
    const waiting = page({ pending: E2E4, waiting: { body: BODY } });
    const rows = [
      ['visible, nothing entered', page(), { type: 'visible' }, ['load']],
      ['visible with a pending move', pending, { type: 'visible' }, []],
      ['visible with a waiting move: the queue is read again', waiting, { type: 'visible' }, ['checkQueue']],
      ['a live event of this game', page(), { type: 'liveEvent', ev: { gameId: 4711 } }, ['load']],
      ['a live event of another game', page(), { type: 'liveEvent', ev: { gameId: 4712 } }, []],
      ['a live event while a move is pending', pending, { type: 'liveEvent', ev: { gameId: 4711 } }, []],
      ['the queue sent this game\'s move', waiting, { type: 'flushed', results: [{ gameId: 4711, ok: true }] }, ['load force']],
      ['the queue sent another game\'s move', waiting, { type: 'flushed', results: [{ gameId: 4712, ok: true }] }, []],
      ['the service is back, the device copy shown', page({ game: game([], { offline: true }), pending: E2E4 }), { type: 'apiBack' }, ['load keep']],
      ['the service is back, the game is fresh', page(), { type: 'apiBack' }, []],
      ['another window sent the waiting move', waiting, { type: 'queueChanged', entry: null }, ['load force', 'restoreQueued']],
      ['another window changed nothing of this move', waiting, { type: 'queueChanged', entry: { body: { ...BODY } } }, []],
      ['another window queued a move: it may show here', page(), { type: 'queueChanged', entry: { body: BODY } }, ['restoreQueued']],
      ['before the game is known nothing reloads', page({ game: null }), { type: 'liveEvent', ev: { gameId: 4711 } }, []],
    ];
    eachRow(rows, ([why, from, ev, want]) => {
      assert.deepEqual(words(run(from, [ev]).effects), want, why);
    });
    const cleared = run(waiting, [{ type: 'queueChanged', entry: null }]).state;
    assert.deepEqual(entry(cleared), { pending: null, sending: false, waiting: null }, 'no waiting bar for a move already sent');
  });

  test('a queued move at opening: shown as waiting, dropped when it stands, else left', () => {
    const played = game([E2E4]);
    check([
      ['the next move: the waiting bar', page(), [{ type: 'restore', entry: { body: BODY } }], { pending: 'e2e4', waiting: '14340' }, ['draw']],
      ['already in the game: dropped', page({ game: played }), [{ type: 'restore', entry: { body: BODY } }], {}, ['drop']],
      ['another number: left alone', page({ game: played }), [{ type: 'restore', entry: { body: { ...BODY, halfmoveNumber: 5 } } }], {}, []],
      ['nothing queued', page(), [{ type: 'restore', entry: null }], {}, []],
    ]);
  });
});

describe('sequences and replay', () => {
  const withPending = page({ pending: E2E4 });

  test('a sequence entered after the pending move, changed and proposed with the move', () => {
    const entered = run(withPending, [
      { type: 'ezfAttach' },
      choose({ move: m('e7', 'e5'), fields: { name: 'Spanisch', geheim: true } }),
      choose({ move: m('g1', 'f3') }),
    ]).state;
    assert.deepEqual(entered.seq.sans, ['e4', 'e5', 'Nf3']);
    assert.deepEqual([entered.seq.name, entered.seq.geheim], ['Spanisch', true], 'name and secrecy from the form');
    const illegal = run(entered, [choose({ move: m('e2', 'e4') })]);
    assert.equal(illegal.state.seq.moves.length, 3, 'a move that cannot be played is not added');
    const shorter = run(entered, [{ type: 'ezfRemoveLast', fields: null }]).state;
    assert.deepEqual(shorter.seq.sans, ['e4', 'e5']);
    const even = run(shorter, [{ type: 'ezfDone', fields: null }]);
    assert.deepEqual(words(even.effects), ['toast ezf.needOdd!'], 'an even number of moves is no proposal');
    const done = run(entered, [{ type: 'ezfDone', fields: { name: 'Spanisch', geheim: false } }]);
    assert.deepEqual(words(done.effects), ['draw', 'focusSend']);
    assert.equal(done.state.seq, null);
    assert.deepEqual(done.state.proposal.sans, ['e4', 'e5', 'Nf3']);
    const sent = run(done.state, [{ type: 'send' }]).effects.at(-1);
    assert.equal(sent.hadProposal, true);
    assert.equal(sent.body.ezfProposals.length, 1);
    assert.equal(run(done.state, [{ type: 'ezfRemove' }]).state.proposal, null);
    assert.equal(run(entered, [{ type: 'ezfCancel' }]).state.seq, null);
  });

  test('accepting an offered sequence and letting it go', () => {
    const offer = { id: 9, qmvzugfolge: [toQmv(E2E4), toQmv(m('e7', 'e5')), toQmv(m('g1', 'f3'))] };
    const offered = run(page(), [{ type: 'extras', opponent: [offer], mine: [], drawClaim: null, timeClaim: null }]).state;
    assert.equal(offered.oppSeqs.length, 1);
    const accepted = run(offered, [{ type: 'ezfAccept', ezfId: '9', n: 2 }]).state;
    assert.deepEqual([accepted.accepted.id, accepted.accepted.halfmoveNumber, accepted.accepted.znr], [9, 3, 1]);
    assert.deepEqual(words(run(offered, [{ type: 'ezfAccept', ezfId: '8', n: 2 }]).effects), ['toast error.generic!'], 'an unknown offer');
    const released = run(accepted, [{ type: 'ezfRelease' }]).state;
    assert.equal(released.accepted, null);
  });

  test('replay steps and turning the board', () => {
    const played = page({ game: game([E2E4, m('e7', 'e5'), m('g1', 'f3')]) });
    const rows = [
      ['a ply from the list', [{ type: 'ply', n: 1 }], 1, ['draw']],
      ['the last ply is the current position', [{ type: 'ply', n: 3 }], null, ['draw']],
      ['back from the current position', [{ type: 'plyNav', which: 'prev' }], 2, ['draw', 'focusNav']],
      ['to the start', [{ type: 'plyNav', which: 'first' }], 0, ['draw', 'focusNav']],
      ['an unknown step', [{ type: 'plyNav', which: 'sideways' }], null, []],
    ];
    eachRow(rows, ([why, events, ply, want]) => {
      const got = run(played, events);
      assert.equal(got.state.viewPly, ply, `${why}: ply`);
      assert.deepEqual(words(got.effects), want, `${why}: effects`);
    });
    const flipped = run(played, [{ type: 'flip' }]);
    assert.deepEqual(words(flipped.effects), ['draw', 'pref flip.4711=true']);
  });
});
