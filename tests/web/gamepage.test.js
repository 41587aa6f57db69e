import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { START_FEN, sanText } from '../../webapp/app/chess.js';
import { Chess } from '../../webapp/vendor/chess.js/chess.js';
import * as g from '../../webapp/app/game/page-rules.js';
import { TEN, gameRecord as game, m } from './fixtures/game-record.mjs';
import { eachRow } from './fixtures/rows.mjs';

const state = (over = {}) => ({ game: game(), pending: null, viewPly: null, flipped: false, waiting: null, seq: null, accepted: null, proposal: null, drawClaim: null, timeClaim: null, ...over });

describe('page state', () => {
  test('orientation: black at the bottom exactly when playing black differs from flipped', () => {
    const rows = [
      [null, false, 'white', 'spectator'],
      [null, true, 'black', 'spectator turned the board'],
      ['white', false, 'white', 'white player'],
      ['black', false, 'black', 'black player'],
      ['black', true, 'white', 'black player turned the board'],
    ];
    eachRow(rows, ([myColor, flipped, bottom, why]) => {
      assert.equal(g.derive(game([], { myColor }), flipped).bottom, bottom, why);
    });
  });

  test('side to move, running, my turn', () => {
    const rows = [
      [game(), { toMove: 'white', running: true, myTurn: true }],
      [game([TEN[0]]), { toMove: 'black', running: true, myTurn: false }],
      [game([], { result: '1-0' }), { toMove: 'white', running: false, myTurn: false }],
      [game([], { finished: true }), { toMove: 'white', running: false, myTurn: false }],
      [game([], { myColor: null }), { toMove: 'white', running: true, myTurn: false }],
    ];
    eachRow(rows, ([gm, want]) => {
      const d = g.derive(gm);
      assert.deepEqual({ toMove: d.toMove, running: d.running, myTurn: d.myTurn }, want, JSON.stringify(want));
    });
  });

  test('interactive only on my turn without pending move, waiting move or replay; always while a sequence is entered', () => {
    const rows = [
      [{}, true],
      [{ pending: m('e2', 'e4') }, false],
      [{ waiting: { body: {} } }, false],
      [{ viewPly: 0 }, false],
      [{ game: game([TEN[0]]) }, false],
      [{ game: game([TEN[0]]), seq: { moves: [] } }, true],
    ];
    eachRow(rows, ([over, want]) => {
      assert.equal(g.isInteractive(state(over)), want, JSON.stringify(over));
    });
  });

  test('"?zug=n": replay at ply n below the number of moves, else the current position', () => {
    const ten = game(TEN);
    const rows = [
      [{ zug: '3' }, 3],
      [{ zug: '0' }, 0],
      [{ zug: '10' }, null],
      [{ zug: 'x' }, null],
      [{ zug: '3x' }, null],
      [{}, null],
    ];
    eachRow(rows, ([query, want]) => {
      assert.equal(g.plyAfterLoad(g.startPlyOf(query), ten), want, JSON.stringify(query));
    });
    const noStart = { ...ten, id: 1, startFen: '8/8/8/8/8/8/8/8 w - - 0 1', currentFen: '4k3/8/8/8/8/8/8/4K3 w - - 0 1' };
    assert.equal(g.plyAfterLoad(3, noStart), null, 'no replay start: the current position');
  });

  test('replay start: a wrong startFen falls back to the standard start; nothing fits: no replay', () => {
    const wrong = { ...game(TEN), id: 2, startFen: '4k3/8/8/8/8/8/8/4K3 w - - 0 1' };
    assert.equal(g.replayStart(wrong), START_FEN);
    const none = { ...game(TEN), id: 3, startFen: '4k3/8/8/8/8/8/8/4K3 w - - 0 1', currentFen: '4k3/8/8/8/8/8/8/3K4 b - - 0 1' };
    assert.equal(g.replayStart(none), null);
  });

  test('choosing a ply: the number of moves and above is the current position', () => {
    const ten = game(TEN);
    assert.deepEqual([g.choosePly(ten, 0), g.choosePly(ten, 9), g.choosePly(ten, 10), g.choosePly(ten, 99), g.choosePly(ten, -1)], [0, 9, null, null, 0]);
  });

  test('game ids: 1 to 12 digits only', () => {
    const rows = [['4711', '4711'], ['123456789012', '123456789012'], ['1234567890123', null], ['../../x', null], ['12a', null], ['', null], [undefined, null]];
    eachRow(rows, ([p, want]) => {
      assert.equal(g.validGameId(p), want, String(p));
    });
    assert.equal(g.gamePath('12', 'ezf', '../x'), '/api/games/12/ezf/..%2Fx');
  });
});

describe('what the board shows', () => {
  test('replay, pending move, accepted sequence and the last-move mark', () => {
    const ten = game(TEN);
    const replay = g.boardView(state({ game: ten, viewPly: 2 }));
    assert.equal(replay.pieces.e4, 'wp');
    assert.equal(replay.pieces.f3, undefined, 'the third move is not yet made');
    assert.deepEqual(replay.lastMove, { from: 'e7', to: 'e5' });
    assert.equal(g.boardView(state({ game: ten, viewPly: 0 })).lastMove, null);

    const current = g.boardView(state({ game: ten }));
    assert.equal(current.pieces, null);
    assert.deepEqual(current.lastMove, { from: 'd7', to: 'd6' });

    const pending = g.boardView(state({ pending: m('e2', 'e4') }));
    assert.equal(pending.pieces.e4, 'wp');
    assert.equal(pending.pieces.e2, undefined);
    assert.deepEqual(pending.lastMove, { from: 'e2', to: 'e4' });

    const castle = { from: 'e1', to: 'g1', promo: null, castle960: true, rookSquare: 'h1' };
    assert.deepEqual(g.boardView(state({ game: game([], { chessType: 'c960', currentFen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1' }), pending: castle })).lastMove, { from: 'e1', to: 'h1' });

    const accepted = g.boardView(state({ accepted: { fen: 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2', halfmoveNumber: 3 } }));
    assert.equal(accepted.lastMove, null);
    assert.match(accepted.fen, /4p3\/4P3/);

    const seq = g.boardView(state({ seq: { moves: [m('e2', 'e4'), m('e7', 'e5')] } }));
    assert.match(seq.fen, /4p3\/4P3/);
    assert.deepEqual(seq.lastMove, { from: 'e7', to: 'e5' });
  });
});

describe('move entry', () => {
  test('claimable: an afterMove entry equal on its first five characters', () => {
    const claim = { now: false, afterMove: [{ qmv: '14340;x' }, { qmv: 12 }] };
    const rows = [
      [claim, m('e2', 'e4'), true],
      [claim, m('e2', 'e3'), false],
      [{ afterMove: 'no list' }, m('e2', 'e4'), false],
      [null, m('e2', 'e4'), false],
      [claim, null, false],
    ];
    eachRow(rows, ([dc, mv, want]) => {
      assert.equal(g.claimable(dc, mv), want, JSON.stringify([dc, mv]));
    });
  });

  test('pending move text: the SAN chess.js gives, Chess960 castling, else the squares', () => {
    // The Chess960 positions: the stand-in's game 4786 after 1. e4 e5 (king f1, rooks g1 and a1), the same with
    // the rook on h1, and one whose castling field chess.js refuses.
    const c960 = 'rbbqnkrn/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RBBQNKRN w KQkq - 0 2';
    const c960h = 'rbbqnkrn/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RBBQNK1R w KQkq - 0 2';
    const refused = 'rbbqnkrn/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RBBQNKRN w GAga - 0 2';
    const promo = '4k3/1P6/8/8/8/8/8/4K3 w - - 0 1';
    const castle = (from, to, rookSquare) => ({ from, to, promo: null, castle960: true, rookSquare });
    const san = (fen, mv) => sanText(new Chess(fen).move(mv.promo ? { from: mv.from, to: mv.to, promotion: mv.promo } : mv).san, 'en');
    // [why, move, base position, expected text or "oracle" for chess.js's SAN]
    const rows = [
      ['a knight move', m('g1', 'f3'), START_FEN, 'oracle'],
      ['a promotion', { ...m('b7', 'b8'), promo: 'q' }, promo, 'oracle'],
      ['Chess960: a pawn move chess.js can play', m('d2', 'd3'), c960, 'oracle'],
      ['Chess960: a piece move chess.js can play', m('d1', 'h5'), c960, 'oracle'],
      ['Chess960: king onto the g1 rook', castle('f1', 'g1', 'g1'), c960, 'O-O'],
      ['Chess960: king onto the h1 rook, which chess.js would read as Kg1', castle('f1', 'g1', 'h1'), c960h, 'O-O'],
      ['Chess960: king onto the a1 rook', castle('f1', 'c1', 'a1'), c960, 'O-O-O'],
      ['Chess960: a castling field chess.js refuses', m('d2', 'd3'), refused, 'd2–d3'],
      ['a move chess.js cannot play', m('b1', 'b5'), START_FEN, 'b1–b5'],
      ['no move', null, START_FEN, ''],
    ];
    eachRow(rows, ([why, mv, fen, want]) => {
      assert.equal(g.pendingText(mv, fen), want === 'oracle' ? san(fen, mv) : want, why);
    });
    assert.equal(san(c960h, m('f1', 'g1')), '♔g1', 'chess.js reads that castling as a king move');
    assert.equal(san(c960, m('d2', 'd3')), 'd3');
  });

  test('the move body', () => {
    const drawClaim = { afterMove: [{ qmv: '14340' }] };
    const plain = g.moveBody(state({ pending: m('e2', 'e4'), drawClaim }), { offerDraw: true, claimDraw: true, message: '  hallo  ' });
    assert.deepEqual(plain, { halfmoveNumber: 1, move: '14340', offerDraw: true, claimDraw: true, opponentMessage: 'hallo' });
    const notClaimable = g.moveBody(state({ pending: m('d2', 'd4'), drawClaim }), { claimDraw: true, message: '   ' });
    assert.deepEqual(notClaimable, { halfmoveNumber: 1, move: '13330', offerDraw: false, claimDraw: false });
    const proposal = { text: '', qmvzugfolge: ['13330', '63430', '06250'], pgnzugfolge: ['-', '-', '-'], geheim: false };
    const withSeq = g.moveBody(state({ game: game([], { halfmoveCount: 20 }), pending: m('d2', 'd4'), accepted: { id: 9, znr: 3, halfmoveNumber: 25 }, proposal: { proposal } }));
    assert.equal(withSeq.halfmoveNumber, 25);
    assert.deepEqual(withSeq.ezfAccept, { id: 9, znr: 3 });
    assert.deepEqual(withSeq.ezfProposals, [proposal]);
  });

  test('only a network failure queues a move', () => {
    const rows = [
      [{ code: 'network', status: 0 }, 'queue'],
      [{ code: 'http_503', status: 503 }, 'refused'],
      [{ code: 'http_502', status: 502 }, 'refused'],
      [{ code: 'wrong_halfmove', status: 409 }, 'refused'],
      [{ code: 'session', status: 401 }, 'refused'],
    ];
    eachRow(rows, ([err, want]) => {
      assert.equal(g.sendFailure(err), want, err.code);
    });
  });

  test('the move field\'s hint names only forms the variant takes', () => {
    const rows = [
      ['standard chess: SAN, squares and castling', game(), 'game.typeHint'],
      ['Chess960: squares only', game([], { chessType: 'c960' }), 'game.typeHint960'],
    ];
    eachRow(rows, ([why, gm, want]) => {
      assert.equal(g.typeHintKey(gm), want, why);
    });
  });

  test('a queued move at opening: shown, dropped or left', () => {
    const played = game([TEN[0]]);
    const rows = [
      [{ body: { halfmoveNumber: 2, move: '64440' } }, played, 'show', 'count + 1'],
      [{ body: { halfmoveNumber: 1, move: '14340' } }, played, 'drop', 'already played'],
      [{ body: { halfmoveNumber: 1, move: '13330' } }, played, 'leave', 'another move stands there'],
      [{ body: { halfmoveNumber: 5, move: '13330' } }, played, 'leave', 'a number ahead'],
      [null, played, 'none', 'no entry'],
    ];
    eachRow(rows, ([entry, gm, want, why]) => {
      assert.equal(g.restoreAction(entry, gm), want, why);
    });
  });
});

describe('reloads', () => {
  test('triggers and what holds them back', () => {
    const rows = [
      [{}, 'visible', null, true, 'visible, nothing under way'],
      [{ pending: m('e2', 'e4') }, 'visible', null, false, 'a pending move'],
      [{ seq: { moves: [] } }, 'visible', null, false, 'a sequence being entered'],
      [{ accepted: { fen: 'x' } }, 'event', { gameId: 4711 }, false, 'an accepted sequence'],
      [{}, 'event', { gameId: '4711' }, true, 'a live event for this game'],
      [{}, 'event', { gameId: 4712 }, false, 'a live event for another game'],
      [{ pending: m('e2', 'e4') }, 'event', { gameId: 4711 }, false, 'live event while a move is pending'],
      [{ waiting: { body: {} }, pending: m('e2', 'e4') }, 'flushed', [{ gameId: 4711, ok: true }], true, 'the queue sent this game'],
      [{ waiting: { body: {} } }, 'flushed', [{ gameId: 4712, ok: true }], false, 'the queue sent another game'],
      [{}, 'flushed', [{ gameId: 4711, ok: true }], false, 'nothing waiting here'],
      [{ game: game([], { offline: true }), pending: m('e2', 'e4') }, 'apiBack', null, true, 'api back on the device copy, pending kept'],
      [{ game: game([], { offline: true }), sending: true }, 'apiBack', null, false, 'while sending'],
      [{}, 'apiBack', null, false, 'not the device copy'],
    ];
    eachRow(rows, ([over, trigger, data, want, why]) => {
      assert.equal(g.reloadFor(state(over), trigger, data), want, why);
    });
  });

  test('another window changed the queue: the waiting bar follows the entry', () => {
    const body = { halfmoveNumber: 1, move: '14340', offerDraw: false, claimDraw: false };
    const waiting = { waiting: { body }, pending: m('e2', 'e4') };
    const rows = [
      [waiting, null, 'clear', 'the move the bar shows went out in the other window'],
      [waiting, { body: { ...body, move: '13330' } }, 'clear', 'replaced by another move'],
      [waiting, { body: { ...body } }, 'none', 'still the same entry'],
      [{ ...waiting, sending: true }, null, 'none', 'this page is sending it itself and waits for its answer'],
      [{}, { body }, 'restore', 'nothing entered here: a queued move may show'],
      [{}, null, 'restore', 'nothing entered, nothing queued'],
      [{ pending: m('e2', 'e4') }, { body }, 'none', 'a move being confirmed here stays'],
      [{ seq: { moves: [] } }, null, 'none', 'a sequence being entered'],
    ];
    eachRow(rows, ([over, entry, want, why]) => {
      assert.equal(g.queueChange(state(over), entry), want, why);
    });
  });

  test('an unchanged game keeps the selection: the record key only changes with the record or the claims', () => {
    const a = game(TEN);
    assert.equal(g.recordKey(a, null, null), g.recordKey(structuredClone(a), null, null));
    assert.notEqual(g.recordKey(a, null, null), g.recordKey(a, { now: true }, null));
    assert.notEqual(g.recordKey(a, null, null), g.recordKey({ ...a, offline: true }, null, null));
  });
});

describe('claims and actions', () => {
  const env = { signedIn: true, canOpenWindow: true, isSecondary: false };
  test('which claim is asked for', () => {
    const rows = [
      [game(), 'draw'],
      [game([TEN[0]]), 'time'],
      [game([], { offline: true }), null],
      [game([], { myColor: null }), null],
      [game([], { result: '0-1' }), null],
    ];
    eachRow(rows, ([gm, want]) => {
      assert.equal(g.claimToLoad(gm), want, JSON.stringify(want));
    });
    assert.deepEqual(g.sequencesToLoad(game()), { opponent: true, mine: false });
    assert.deepEqual(g.sequencesToLoad(game([TEN[0]])), { opponent: false, mine: true });
    assert.deepEqual(g.sequencesToLoad(game([], { chessType: 'c960' })), { opponent: false, mine: false });
    assert.deepEqual(g.sequencesToLoad(game([], { offline: true })), { opponent: false, mine: false });
  });

  test('actions by situation', () => {
    const rows = [
      ['my turn, draw claim now', state({ drawClaim: { now: true } }), env, ['flip', 'share', 'window', 'analysis', 'claimDrawNow', 'resign']],
      ['draw claim on the device copy', state({ game: game([], { offline: true }), drawClaim: { now: true } }), env, ['flip', 'share', 'window', 'analysis', 'resign']],
      ['draw claim with a pending move', state({ drawClaim: { now: true }, pending: m('e2', 'e4') }), env, ['flip', 'share', 'window', 'analysis', 'resign']],
      ['their turn, time claim allowed', state({ game: game([TEN[0]]), timeClaim: { allowed: true } }), env, ['flip', 'share', 'window', 'analysis', 'timeClaim', 'resign']],
      ['their turn, already claimed', state({ game: game([TEN[0]]), timeClaim: { allowed: false, code: 'already_claimed' } }), env, ['flip', 'share', 'window', 'analysis', 'alreadyClaimed', 'resign']],
      ['Chess960 has no analysis board', state({ game: game([], { chessType: 'c960' }) }), env, ['flip', 'share', 'window', 'resign']],
      ['secondary window', state(), { ...env, isSecondary: true }, ['flip', 'share', 'analysis', 'resign']],
      ['spectator', state({ game: game([], { myColor: null }) }), env, ['flip', 'share', 'window', 'analysis', 'watch']],
      ['spectator watching', state({ game: game([], { myColor: null, isWatched: true }) }), env, ['flip', 'share', 'window', 'analysis', 'unwatch']],
      ['signed out', state({ game: game([], { myColor: null }) }), { signedIn: false }, ['flip', 'share', 'analysis', 'watchGuest']],
      ['finished', state({ game: game([], { result: '1-0', finished: true }) }), env, ['flip', 'share', 'window', 'analysis']],
    ];
    eachRow(rows, ([why, st, e, want]) => {
      assert.deepEqual(g.actions(st, e), want, why);
    });
  });

  test('banners', () => {
    const offer = game([], { drawOfferFrom: 102 });
    assert.equal(g.banners(state({ game: offer }), { signedIn: true }).drawOffer, true);
    assert.equal(g.banners(state({ game: { ...offer, drawOfferFrom: 101 } }), { signedIn: true }).drawOffer, false, 'my own offer');
    assert.equal(g.banners(state({ game: { ...offer, myColor: null } }), { signedIn: true }).drawOffer, false, 'spectators');
    assert.equal(g.banners(state({ game: game([], { moveDelay: { halfmoves: 4, hiddenHalfmoves: 2 } }) })).delay, true);
    assert.equal(g.banners(state({ game: game([], { offline: true }) })).offline, true);
  });

  test('time-claim failures', () => {
    const rows = [
      [{ code: 'not_exceeded', details: { resttage: 3, grenze: 5 } }, { key: 'claim.notYetLimit', params: { n: 3, limit: 5 }, error: false }],
      [{ code: 'not_exceeded', details: {} }, { key: 'claim.notYet', params: { n: '?' }, error: false }],
      [{ code: 'already_claimed', details: { datum: '3.1.2026' } }, { key: 'claim.already', params: { date: '3.1.2026' }, error: true }],
      [{ code: 'own_turn' }, { key: 'claim.ownTurn', params: {}, error: true }],
      [{ code: 'rapid' }, { key: 'claim.rapid', params: {}, error: true }],
      [{ code: 'game_finished' }, { key: 'claim.finished', params: {}, error: true }],
      [{ code: 'http_500', status: 500 }, { errorText: true, error: true }],
    ];
    eachRow(rows, ([err, want]) => {
      assert.deepEqual(g.timeClaimFailure(err), want, err.code);
    });
  });

  test('share data and the analysis link', () => {
    assert.deepEqual(g.shareData(game(), 'https://app.example/'), { title: 'veldaKorrin', text: 'anna – bert', url: 'https://app.example/partien/4711' });
    assert.equal(g.analysisHref(state()), '/partien/4711/analyse');
    assert.equal(g.analysisHref(state({ viewPly: 3 })), '/partien/4711/analyse?ply=3');
  });
});
