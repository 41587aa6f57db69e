// The stand-in's demo world: the router's choice of route, lists whose rows open, the dashboard, challenges
// that become games, rankings and rating histories, and the reset.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createRouter } from '../../tools/standin/router.mjs';
import { eachRow } from './fixtures/rows.mjs';
import { standinForTests } from './fixtures/standin-api.mjs';

const fixture = standinForTests(['anna', 'bert']);
const { call } = fixture;

describe('router', () => {
  test('a fixed segment wins over a parameter whatever the order of registration', () => {
    const api = createRouter();
    const seen = (name) => () => name;
    api.get('/api/games/:id', seen('game'));
    api.get('/api/games/mine', seen('mine'));
    api.get('/api/players/:nick/elo-history', seen('history'));
    api.get('/api/players/ranking', seen('ranking'));
    api.post('/api/games/:id', seen('post'));
    const rows = [
      ['GET', '/api/games/mine', 'mine'],
      ['HEAD', '/api/games/mine', 'mine'],
      ['GET', '/api/games/4711', 'game'],
      ['GET', '/api/players/ranking', 'ranking'],
      ['GET', '/api/players/anna/elo-history', 'history'],
      ['POST', '/api/games/mine', 'post'],
    ];
    eachRow(rows, ([method, path, want]) => {
      assert.equal(api.match(method, path)?.handler?.(), want, `${method} ${path}`);
    });
    assert.deepEqual(api.match('DELETE', '/api/games/mine'), { methodNotAllowed: true });
    assert.equal(api.match('GET', '/api/games/%E0%A4%A'), null, 'a parameter that cannot be decoded matches nothing');
    assert.deepEqual(api.match('GET', '/api/games/a%2Fb').params, { id: 'a/b' });
  });
});

describe('games', () => {
  test("every row of anna's lists opens the same game; a private game of others does not", async () => {
    const lists = [
      ['/api/games/mine', 'items'],
      ['/api/games/search?playerId=101&status=finished&pageSize=100', 'items'],
      ['/api/watchlist', 'items'],
      ['/api/games/most-watched', 'items'],
      ['/api/games/search?pageSize=100', 'items'],
    ];
    const problems = [];
    await eachRow(lists, async ([path, key]) => {
      const { body } = await call(path, { as: 'anna' });
      assert.ok(body[key].length > 0, `${path} is not empty`);
      for (const item of body[key]) {
        const opened = await call(`/api/games/${item.gameId}`, { as: 'anna' });
        if (item.private && !item.myColor) {
          if (opened.body.code !== 'private_game') problems.push(`${path}: ${item.gameId} is private but opens`);
        } else if (opened.status !== 200 || opened.body.game.currentFen !== item.currentFen) problems.push(`${path}: ${item.gameId} does not open as listed`);
      }
    });
    assert.deepEqual(problems, []);
  });

  test('the list states anna and bert meet', async () => {
    const mine = (await call('/api/games/mine', { as: 'anna' })).body.items;
    const toMove = mine.filter((g) => g.sideToMove === g.myColor);
    assert.deepEqual(toMove.map((g) => g.restDays).slice(0, 4), [-1, 0, 1, 5]);
    assert.ok(toMove.some((g) => g.restDays === 12), 'one game with 12 days left');
    assert.ok(mine.length > toMove.length, 'games where the opponent is to move');
    const finished = (await call('/api/games/search?playerId=101&status=finished&pageSize=100', { as: 'anna' })).body;
    assert.ok(finished.total > 20);
    const outcomes = new Set(finished.items.map((g) => g.result));
    assert.deepEqual([...outcomes].sort(), ['0-1', '1-0', '1/2-1/2']);
    const watched = (await call('/api/games/most-watched', { as: 'anna' })).body.items;
    assert.ok(watched.every((g) => g.watchers > 0) && watched.some((g) => g.private));
    assert.equal((await call('/api/games/most-watched', { as: 'bert' })).body.code, 'members_only');
    assert.equal((await call('/api/games/mine')).status, 401);
  });

  test("the dashboard: anna's games to move, a draw offer, waiting games, challenges, messages and news", async () => {
    const { body } = await call('/api/dashboard?lang=de', { as: 'anna' });
    assert.deepEqual(body.toMove.map((g) => g.restDays).slice(0, 3), [-1, 0, 1]);
    assert.deepEqual(body.pendingDrawOffers.map((o) => o.opponentNick), ['oskar', 'paula']);
    assert.ok(body.waitingCount >= 4);
    assert.deepEqual(body.challenges.map((c) => [c.fromNick, c.conditions.color]), [['clara', 'W'], ['hugo', '?']]);
    assert.equal(body.unreadMessages, 2);
    assert.deepEqual(new Set(body.news.map((n) => n.type ?? 'news')), new Set(['news', 'turnierstart', 'ausschreibung']));
  });
});

describe('challenges', () => {
  const valid = { opponentNickname: 'bert', daysPerBatch: 30, movesPerBatch: 10, colorPreference: 'W', chessType: 'std', message: 'Eine Partie?' };

  test('a new challenge is checked field by field', async () => {
    const rows = [
      [{ opponentNickname: 'niemand' }, 'opponentNickname'],
      [{ opponentNickname: 'anna' }, 'opponentNickname'],
      [{ daysPerBatch: 5 }, 'daysPerBatch'],
      [{ movesPerBatch: 0 }, 'movesPerBatch'],
      [{ message: '   ' }, 'message'],
      [{ eloMin: 1500 }, 'opponentNickname'],
      [{ opponentNickname: undefined, eloMin: 1500, eloMax: 1540 }, 'eloMax'],
      [{ opponentNickname: undefined, copies: 6 }, 'copies'],
      [{ durationDays: 45 }, 'durationDays'],
    ];
    const problems = [];
    for (const [change, path] of rows) {
      const res = await call('/api/challenges', { as: 'anna', method: 'POST', body: { ...valid, ...change } });
      const paths = res.body.details?.issues?.map((i) => i.path[0]) ?? [];
      if (res.status !== 400 || !paths.includes(path)) problems.push(`${JSON.stringify(change)} → ${res.status} ${paths}`);
    }
    assert.deepEqual(problems, []);
  });

  test('a challenge to bert reaches him; accepting makes a game both see, declining and withdrawing remove it', async () => {
    const sent = await call('/api/challenges', { as: 'anna', method: 'POST', body: valid });
    assert.equal(sent.status, 201);
    const id = sent.body.challenges[0].id;
    assert.ok((await call('/api/challenges/mine', { as: 'anna' })).body.challenges.some((c) => c.id === id && c.opponentNickname === 'bert'));
    const incoming = (await call('/api/challenges/incoming', { as: 'bert' })).body.directChallenges;
    assert.ok(incoming.some((c) => c.id === id && c.challengerNickname === 'anna'));

    assert.equal((await call(`/api/challenges/${id}/accept`, { as: 'anna', method: 'POST' })).status, 403, 'not by the challenger');
    const accepted = await call(`/api/challenges/${id}/accept`, { as: 'bert', method: 'POST' });
    const gameId = accepted.body.games[0].id;
    const game = (await call(`/api/games/${gameId}`, { as: 'bert' })).body.game;
    assert.deepEqual([game.white.nick, game.black.nick, game.myColor], ['anna', 'bert', 'black'], 'the challenger wished White');
    assert.ok((await call('/api/games/mine', { as: 'anna' })).body.items.some((g) => g.gameId === gameId));

    assert.equal((await call('/api/challenges/506/decline', { as: 'anna', method: 'POST' })).status, 403);
    assert.equal((await call('/api/challenges/506/decline', { as: 'bert', method: 'POST' })).status, 200);
    assert.equal((await call('/api/challenges/505', { as: 'bert', method: 'DELETE' })).status, 403);
    assert.equal((await call('/api/challenges/505', { as: 'anna', method: 'DELETE' })).status, 200);
    assert.equal((await call('/api/challenges/incoming', { as: 'bert' })).body.directChallenges.length, 0);
    assert.equal((await call('/api/challenges/505', { as: 'anna', method: 'DELETE' })).status, 404);
  });
});

describe('players', () => {
  test('rankings of more than 50 in each chess type; "me" finds anna on the second page', async () => {
    await eachRow(['std', 'c960'], async (chessType) => {
      const { body } = await call(`/api/players/ranking?chessType=${chessType}&pageSize=50`);
      assert.ok(body.total > 50 && body.hasMore, chessType);
      assert.deepEqual(body.items.map((r) => r.rank), Array.from({ length: 50 }, (_, i) => i + 1));
      assert.ok(!body.items.some((r) => r.nick === 'karl' || r.nick === 'spieler-4417'), 'no deceased or anonymized account');
    });
    const { body } = await call('/api/players/ranking?chessType=std&me=1&pageSize=50', { as: 'anna' });
    assert.equal(body.me.page, 2);
    assert.ok(body.items.some((r) => r.nick === 'anna' && r.rank === body.me.rank));
  });

  test('player answers show the special accounts', async () => {
    const player = async (nick, as) => (await call(`/api/players/${nick}`, { as })).body.player;
    assert.equal((await player('clara')).vnTitle.valid, true);
    assert.equal((await player('elena')).vnTitle.valid, false);
    assert.equal((await player('dmitri')).iccfTitle, 'IM');
    assert.equal((await player('karl')).status, 'deceased');
    assert.equal((await player('spieler-4417')).name, undefined);
    assert.equal((await player('greta', 'anna')).name, undefined);
    assert.ok((await player('felix')).vacationUntil);
    assert.deepEqual((await player('ines')).chessTypes, ['c960']);
    assert.equal((await player('anna', 'anna')).email, 'anna@example.invalid');
    assert.equal((await player('anna', 'bert')).email, undefined);
    const photo = await fetch(fixture.standin.url + (await player('clara')).photoPath);
    assert.equal(photo.headers.get('content-type'), 'image/svg+xml');
    assert.equal((await call('/api/players/niemand')).body.code, 'player_not_found');
  });

  test('rating histories: anna over years, members only for others, one kept private', async () => {
    const history = (nick, as, type = 'std') => call(`/api/players/${nick}/elo-history?chessType=${type}`, { as });
    const anna = (await history('anna', 'anna')).body.points;
    assert.ok(anna.length > 60);
    assert.equal(anna.at(-1).elo, 1864, "the last point is today's rating");
    assert.ok(Number(anna.at(-1).date.slice(0, 4)) - Number(anna[0].date.slice(0, 4)) >= 3);
    assert.ok((await history('anna', 'anna', 'c960')).body.points.length >= 3);
    assert.equal((await history('anna', 'bert')).body.code, 'members_only');
    assert.equal((await history('jonas', 'anna')).body.code, 'elo_log_private');
    assert.equal((await history('bert', 'bert')).status, 200);
  });

  test('suggestions put nicks that start with the text first', async () => {
    const { body } = await call('/api/players/autocomplete?q=AN&limit=8&scope=nickname');
    assert.equal(body.suggestions[0].nickname, 'anna');
  });
});

test('the registration options name countries in the asked language and the German states', async () => {
  const { body } = await call('/api/registration/options?lang=en');
  assert.equal(body.countries.find((c) => c.code === 'GER').name, 'Germany');
  assert.equal(body.states.GER.find((s) => s.code === 'BY').name, 'Bayern');
});

test('a reset brings back the world as it started', async () => {
  await call('/api/challenges/506/decline', { as: 'bert', method: 'POST' });
  await call('/__standin/reset', { method: 'POST' });
  assert.equal((await call('/api/challenges/incoming', { as: 'bert' })).body.directChallenges.length, 1);
});
