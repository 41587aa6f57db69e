// The stand-in's tournaments, announcements, messages and vacations: tables whose games open, registrations
// that change the field and start a tournament, messages that reach their recipient, and the vacation checks.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';

let standin;
before(async () => {
  standin = await start({ port: 0 });
  for (const [nick, memberId] of [['anna', 101], ['bert', 102]]) {
    standin.state.oauth.access.set(`token-${nick}`, { memberId, exp: Date.now() / 1000 + 3600, clientId: 'test', revoked: false });
  }
});
after(() => standin.close());
beforeEach(() => standin.reset());

async function call(path, { as, method = 'GET', body } = {}) {
  const headers = as ? { Authorization: `Bearer token-${as}` } : {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(standin.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}

// "YYYY-MM-DD" of the local day `days` from today.
function day(days) {
  const d = new Date();
  const x = new Date(d.getFullYear(), d.getMonth(), d.getDate() + days);
  return `${x.getFullYear()}-${String(x.getMonth() + 1).padStart(2, '0')}-${String(x.getDate()).padStart(2, '0')}`;
}

describe('tournaments', () => {
  test("anna's group: 15 players, every pair one game that opens, running, finished and fresh results", async () => {
    const { body } = await call('/api/tournaments/301', { as: 'anna' });
    const tour = body.tournament;
    assert.equal(tour.group, 'A');
    assert.deepEqual(tour.groups, ['A', 'Nord West', 'Süd & Ost']);
    assert.equal(tour.standings.length, 15);
    const cells = tour.standings.flatMap((r) => r.results.flatMap((e) => [e.white, e.black].filter(Boolean)));
    assert.equal(cells.length, 15 * 14, 'each game seen from both sides');
    const ids = new Set(cells.map((c) => c.gameId));
    assert.equal(ids.size, 105);
    assert.ok(cells.some((c) => c.result === '*') && cells.some((c) => c.result === 0.5) && cells.some((c) => c.fresh));
    const problems = [];
    for (const id of ids) {
      const opened = await call(`/api/games/${id}`, { as: 'anna' });
      if (opened.status !== 200 || opened.body.game.tournament?.id !== 301) problems.push(id);
    }
    assert.deepEqual(problems, []);
    for (const row of tour.standings) {
      const points = row.results.flatMap((e) => [e.white, e.black].filter(Boolean)).filter((c) => c.result !== '*').reduce((a, c) => a + c.result, 0);
      assert.equal(row.points, points, row.player.nick);
    }
  });

  test('the lists: paging of the running ones, a name search, anna’s own with group, place and progress', async () => {
    const running = (await call('/api/tournaments?status=running&page=1&pageSize=25')).body;
    assert.ok(running.total > 25 && running.tournaments.length === 25);
    const found = (await call('/api/tournaments?status=finished&q=nordsee')).body.tournaments;
    assert.deepEqual(found.map((t) => t.id), [303]);
    assert.equal(found[0].winners.length, 3);
    const mine = (await call('/api/tournaments/mine?status=running', { as: 'anna' })).body.tournaments;
    const open = mine.find((t) => t.id === 301);
    assert.equal(open.myGroup, 'A');
    assert.ok(open.place >= 1 && open.progress.games === 14);
    assert.equal((await call('/api/tournaments/mine')).status, 401);
  });

  test('groups by name, the championship, and what is not there', async () => {
    const south = (await call(`/api/tournaments/301?group=${encodeURIComponent('Süd & Ost')}`)).body.tournament;
    assert.equal(south.standings.length, 4);
    const games = (await call(`/api/tournaments/301/games?group=${encodeURIComponent('Süd & Ost')}`)).body;
    assert.equal(games.total, 6);
    const champ = (await call('/api/tournaments/304', { as: 'anna' })).body.tournament;
    assert.equal(champ.standingsType, 'championship');
    assert.deepEqual(champ.rounds, { current: 4, total: 7 });
    assert.ok(champ.standings.every((r) => typeof r.buchholz === 'number' && r.results.length === 4));
    assert.equal((await call('/api/tournaments/301?group=Z')).body.code, 'group_not_found');
    assert.equal((await call('/api/tournaments/999')).body.code, 'tournament_not_found');
  });
});

describe('announcements', () => {
  test('registering changes the field; withdrawing puts it back; the reasons say why not', async () => {
    const before = (await call('/api/announcements/402', { as: 'anna' })).body.announcement;
    assert.equal(before.registration.canRegister, true);
    assert.equal((await call('/api/announcements/402/registration', { as: 'anna', method: 'POST', body: { comment: ' Gern ' } })).status, 200);
    const after = (await call('/api/announcements/402', { as: 'anna' })).body.announcement;
    assert.equal(after.registeredCount, before.registeredCount + 1);
    assert.equal(after.participantList.at(-1).comment, 'Gern');
    assert.equal(after.registration.registered, true);
    assert.equal((await call('/api/announcements/402/registration', { as: 'anna', method: 'POST', body: {} })).body.code, 'already_registered');
    assert.equal((await call('/api/announcements/402/registration', { as: 'anna', method: 'DELETE' })).status, 200);
    assert.equal((await call('/api/announcements/402', { as: 'anna' })).body.announcement.registeredCount, before.registeredCount);
    for (const [id, code] of [[404, 'elo_too_low'], [405, 'web_only']]) {
      const a = (await call(`/api/announcements/${id}`, { as: 'anna' })).body.announcement;
      assert.equal(a.registration.canRegister, false, String(id));
      assert.equal(a.registration.reasons[0].code, code, String(id));
      assert.equal((await call(`/api/announcements/${id}/registration`, { as: 'anna', method: 'POST', body: {} })).status, 409);
    }
    const closed = (await call('/api/announcements/401', { as: 'anna' })).body.announcement.registration;
    assert.deepEqual([closed.registered, closed.canWithdraw, closed.withdrawReasons[0].code], [true, false, 'started']);
    assert.equal((await call('/api/announcements/401')).body.announcement.registration, undefined, 'a guest gets no registration');
  });

  test('the last place starts the tournament', async () => {
    const { body } = await call('/api/announcements/406/registration', { as: 'anna', method: 'POST', body: {} });
    assert.deepEqual(body.tournament, { id: 310 });
    const tour = (await call('/api/tournaments/310', { as: 'anna' })).body.tournament;
    assert.ok(tour.participants.some((p) => p.nick === 'anna'));
    assert.equal((await call('/api/announcements?section=open')).body.items.some((a) => a.id === 406), false);
  });
});

describe('messages', () => {
  test("anna's boxes, sending to bert, read, read all and delete", async () => {
    const inbox = (await call('/api/messages/inbox', { as: 'anna' })).body;
    assert.ok(inbox.total > 50 && inbox.messages.length === 50);
    assert.equal(inbox.unreadCount, 2);
    assert.ok(inbox.messages.some((m) => !m.senderNickname), 'a message of the service');
    assert.equal((await call('/api/messages/inbox?page=2', { as: 'anna' })).body.messages.length, inbox.total - 50);
    const sent = await call('/api/messages', { as: 'anna', method: 'POST', body: { recipientNickname: 'Bert', subject: ' Hallo ', body: 'Eine Partie?' } });
    assert.equal(sent.status, 201);
    const bert = (await call('/api/messages/inbox', { as: 'bert' })).body;
    assert.equal(bert.messages[0].subject, 'Hallo');
    assert.equal(bert.messages[0].read, false);
    assert.equal((await call('/api/dashboard', { as: 'bert' })).body.unreadMessages, bert.unreadCount);
    assert.equal((await call('/api/messages/sent', { as: 'anna' })).body.messages[0].recipientNickname, 'bert');
    assert.equal((await call('/api/messages', { as: 'anna', method: 'POST', body: { recipientNickname: 'bert', subject: ' ', body: 'x' } })).body.details.issues[0].path[0], 'subject');
    assert.equal((await call('/api/messages', { as: 'anna', method: 'POST', body: { recipientNickname: 'niemand', subject: 'x', body: 'x' } })).body.code, 'recipient_not_found');
    await call('/api/messages/601/read', { as: 'anna', method: 'POST' });
    assert.equal((await call('/api/dashboard', { as: 'anna' })).body.unreadMessages, 1);
    await call('/api/messages/read-all', { as: 'anna', method: 'POST' });
    assert.equal((await call('/api/dashboard', { as: 'anna' })).body.unreadMessages, 0);
    assert.equal((await call('/api/messages/601', { as: 'anna', method: 'DELETE' })).status, 200);
    assert.equal((await call('/api/messages/inbox', { as: 'anna' })).body.total, inbox.total - 1);
    assert.equal((await call('/api/messages/601', { as: 'bert', method: 'DELETE' })).status, 404, 'not bert’s message');
  });
});

describe('vacations', () => {
  test('the checks of a new vacation', async () => {
    const rows = [
      ['start today', { fromDate: day(0), toDate: day(2) }, 'start_too_early'],
      ['no real day', { fromDate: '2031-02-30', toDate: '2031-03-02' }, 'invalid_request'],
      ['end before start', { fromDate: day(3), toDate: day(2) }, 'end_before_start'],
      ['tournament without days left', { fromDate: day(1), toDate: day(1), tournamentId: 301, tournamentRound: 1 }, 'tournament_quota_exceeded'],
      ['tournament without a round', { fromDate: day(1), toDate: day(1), tournamentId: 304 }, 'invalid_request'],
      ['more than the year holds', { fromDate: day(1), toDate: day(30) }, 'quota_exceeded'],
    ];
    const problems = [];
    for (const [name, body, code] of rows) {
      const res = await call('/api/vacations', { as: 'anna', method: 'POST', body });
      if (res.body.code !== code) problems.push(`${name}: ${res.body.code}`);
    }
    assert.deepEqual(problems, []);
  });

  test('a tournament vacation uses both allowances; deleting gives them back; only upcoming ones go', async () => {
    const created = await call('/api/vacations', { as: 'anna', method: 'POST', body: { fromDate: day(1), toDate: day(3), tournamentId: 304, tournamentRound: 4, note: 'Reise' } });
    assert.equal(created.status, 201);
    const { quota, vacations } = (await call('/api/vacations', { as: 'anna' })).body;
    assert.equal(quota.remainingDays, 18);
    assert.equal(quota.tournaments.find((q) => q.tournamentId === 304).remainingDays, 3);
    assert.equal(vacations.find((v) => v.id === created.body.vacation.id).tournamentName, 'Offene Meisterschaft 2026');
    assert.equal((await call(`/api/vacations/${created.body.vacation.id}`, { as: 'anna', method: 'DELETE' })).status, 200);
    assert.equal((await call('/api/vacations', { as: 'anna' })).body.quota.remainingDays, 21);
    assert.equal((await call('/api/vacations/802', { as: 'anna', method: 'DELETE' })).body.code, 'vacation_started');
    assert.equal((await call('/api/vacations/803', { as: 'anna', method: 'DELETE' })).body.code, 'vacation_started');
  });
});
