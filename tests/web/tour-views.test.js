// The tournament, announcement, message and vacation pages in jsdom against a scripted network: the
// announcement's facts and registration box, the crosstable and its addresses, messages without the read
// switch, the compose check, and the vacation allowance line.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { eachRow } from './fixtures/rows.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();

const { API_FEATURES } = await import('../../webapp/app/config.js');
const { t } = await import('../../webapp/app/i18n.js');
const { annFacts } = await import('../../webapp/app/community/announcement.js');
const announcement = (await import('../../webapp/app/community/announcement-page.js')).default;
const tournament = (await import('../../webapp/app/community/tournament-page.js')).default;
const tournaments = (await import('../../webapp/app/community/tournaments-page.js')).default;
const play = (await import('../../webapp/app/community/play-page.js')).default;
const messages = (await import('../../webapp/app/community/messages-page.js')).default;
const messageNew = (await import('../../webapp/app/community/message-new-page.js')).default;
const { allowanceOf, quotaText } = await import('../../webapp/app/community/vacations-page.js');

const ANNA = { id: 101, nickname: 'anna' };

// A view's context over a scripted network ("METHOD /path" → {status, body}); anna is signed in unless the
// options say otherwise.
const open = (opts = {}) => viewContext({ win, user: ANNA, ...opts });
// The requests as "METHOD /path?query", and the bearer token each carried (null for a guest's request).
const sent = (net) => net.calls.map((c) => `${c.method} ${c.path}`);
const bearers = (net) => net.calls.map((c) => c.headers.Authorization ?? null);

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

async function confirmYes() {
  await settle();
  win.document.querySelector('dialog .dialog-buttons button[value="yes"]').click();
  await settle();
}

beforeEach(() => {
  API_FEATURES.markRead = true;
  API_FEATURES.playerProfile = true;
});

test('the play page without open announcements says tour.empty', async () => {
  const { ctx } = open({ query: { v: 'ann' }, routes: { 'GET /api/announcements': () => ({ body: { items: [], total: 0 } }) } });
  await play(ctx);
  await settle();
  assert.equal(ctx.el.querySelector('[data-announcements]').textContent.trim(), t('tour.empty'));
});

describe('announcement', () => {
  test('facts: limits, rating, start and leader as the page lists them', () => {
    const row = (a, key) => annFacts(a).find(([k]) => k === key)?.[1];
    eachRow(
      [
        ['limits 0 and null', { elo: { min: 0, max: null } }, 'play.eloRange', '0 – ∞'],
        ['only an upper limit', { elo: { min: null, max: 1800 } }, 'play.eloRange', '0 – 1800'],
        ['no limits: no row', { elo: { min: null, max: null } }, 'play.eloRange', undefined],
        ['rated absent reads rated', {}, 'ann.rated', t('play.rated')],
        ['rated false', { rated: false }, 'ann.rated', t('play.unrated')],
        ['no start: when full', {}, 'ann.start', t('ann.whenFull')],
        ['places set', { registeredCount: 4, participants: 7 }, 'tour.participants', '4 / 7'],
        ['open-ended', { registeredCount: 12 }, 'tour.participants', '12'],
        ['open-ended, nobody yet', { registeredCount: 0 }, 'tour.participants', '0'],
        ['neither count nor places: no row', {}, 'tour.participants', undefined],
        ['leader with name', { leader: { nick: 'oskar', realName: 'Oskar Brandt' }, organizerName: 'x' }, 'ann.leader', 'oskar (Oskar Brandt)'],
        ['organiser', { organizerName: 'Fernschachfreunde' }, 'ann.leader', 'Fernschachfreunde'],
        ['text time control', { timeControlText: '5 Tage/Zug' }, 'play.timeControl', '5 Tage/Zug'],
      ],
      ([, a, key, want]) => assert.equal(row(a, key), want),
    );
  });

  const base = { id: 402, title: 'Sommer-Blitz', descriptionHtml: '<p>Text<script>alert(1)</script></p>', participantList: [] };
  const states = [
    ['a guest is asked to sign in', null, null, ['[data-register-guest]'], ['[data-register]', '[data-withdraw]']],
    ['registered and may withdraw', { registered: true, registeredAt: '2026-06-01T10:00:00Z', canWithdraw: true }, 'anna', ['[data-registered]', '[data-withdraw]'], ['[data-register]', '[data-reasons]']],
    [
      'registered, may not withdraw: the reasons',
      { registered: true, canWithdraw: false, withdrawReasons: [{ code: 'started', message: 'Schon begonnen' }] },
      'anna',
      ['[data-registered]', '[data-reasons]'],
      ['[data-withdraw]'],
    ],
    ['may register: comment and button', { registered: false, canRegister: true, reasons: [] }, 'anna', ['#ann-comment', '[data-register]'], ['[data-reasons]']],
    ['may not register: the reasons, a code without message', { canRegister: false, reasons: [{ code: 'web_only' }, { code: 'elo', message: 'Elo zu niedrig' }] }, 'anna', ['[data-reasons]'], ['[data-register]']],
    ['may not register without reasons: nothing', { canRegister: false, reasons: [] }, 'anna', [], ['[data-reasons]', '[data-register]']],
  ];
  for (const [name, registration, user, present, absent] of states) {
    test(`registration box: ${name}`, async () => {
      const { ctx } = open({
        user: user ? { id: 101, nickname: user } : null,
        params: { id: '402' },
        routes: { 'GET /api/announcements/402': () => ({ body: { success: true, announcement: { ...base, ...(registration ? { registration } : {}) } } }) },
      });
      await announcement(ctx);
      await settle();
      for (const sel of present) assert.ok(ctx.el.querySelector(sel), `${sel} shown`);
      for (const sel of absent) assert.equal(ctx.el.querySelector(sel), null, `${sel} not shown`);
      assert.equal(ctx.el.querySelector('[data-description] script'), null, 'the description goes through sanitize');
      if (name.startsWith('may not register:')) {
        assert.deepEqual([...ctx.el.querySelectorAll('[data-reasons] li')].map((li) => li.textContent), ['web_only', 'Elo zu niedrig']);
      }
    });
  }

  test('an id that is no plain number shows the error box without a request', async () => {
    const { ctx, net } = open({ params: { id: '../me/account' } });
    await announcement(ctx);
    await settle();
    assert.ok(ctx.el.querySelector('.error-state'));
    assert.deepEqual(net.calls, []);
  });
});

describe('tournament list', () => {
  test("a member's list outside mine is asked as a guest; mine with the token; a stored mine falls back for a guest", async () => {
    const routes = {
      'GET /api/tournaments': () => ({ body: { success: true, tournaments: [{ id: 1, name: 'Cup', status: 'finished', winners: [{ place: 1, nick: 'clara', realName: 'Clara H.' }, { place: 2, nick: 'x' }] }], total: 26 } }),
      'GET /api/tournaments/mine': () => ({ body: { success: true, tournaments: [], total: 0 } }),
    };
    const first = open({ query: { f: 'finished', q: 'cup' }, routes });
    const { ctx, net } = first;
    await tournaments(ctx);
    await settle();
    assert.equal(sent(net)[0], 'GET /api/tournaments?status=finished&q=cup&field=name&match=contains&page=1&pageSize=25');
    assert.equal(bearers(net)[0], null);
    assert.match(ctx.el.querySelector('.tournament-row .row-sub').textContent, /^1\. clara \(Clara H\.\)$/);
    assert.ok(ctx.el.querySelector('[data-more]'), '25 of 26 shown');
    ctx.el.querySelector('[data-segment="tournaments"] [data-key="mine"]').click();
    assert.equal(first.storage.local.getItem('vk.tourFilter'), '"mine"');
    assert.deepEqual(first.navigations.at(-1), ['/turniere?f=mine', { replace: true }]);

    // The next visits on the same device: the member's, then a guest's.
    const mine = open({ routes, platform: first.platform });
    await tournaments(mine.ctx);
    await settle();
    assert.ok(sent(mine.net).at(-1).startsWith('GET /api/tournaments/mine?status=running') && bearers(mine.net).at(-1)?.startsWith('Bearer '));
    assert.match(mine.ctx.el.querySelector('[data-list]').textContent, new RegExp(t('tour.empty')));

    const guest = open({ user: null, routes, platform: first.platform });
    await tournaments(guest.ctx);
    await settle();
    assert.deepEqual([...guest.ctx.el.querySelectorAll('[data-segment] [data-key]')].map((b) => b.dataset.key), ['running', 'finished']);
    assert.equal(guest.ctx.el.querySelector('[aria-selected="true"]').dataset.key, 'running');
  });
});

describe('tournament', () => {
  const crosstable = {
    name: 'Frühjahrs-Open',
    groups: ['A', 'Süd & Ost'],
    group: 'Süd & Ost',
    standingsType: 'crosstable',
    standings: [
      { nr: 2, rank: 1, player: { nick: 'clara', realName: 'Clara H.' }, elo: 2105, points: 1.5, finished: 2, sb: 0.75, results: [{ opponentNr: 1, black: { gameId: 12, result: 0.5, fresh: true }, white: { gameId: 11, result: 1 } }] },
      { nr: 1, rank: 2, player: { nick: 'anna' }, elo: null, points: 0.5, finished: 2, sb: null, results: [{ opponentNr: 9, white: { gameId: 13, result: '*' } }] },
    ],
  };

  test('a crosstable row opens its games, White first, with opponents by nr; chips and segment keep the group encoded', async () => {
    const { ctx, net, navigations } = open({ params: { id: '301' }, query: { g: 'Süd & Ost' }, routes: { 'GET /api/tournaments/301': () => ({ body: { success: true, tournament: crosstable } }) } });
    await tournament(ctx);
    assert.ok(sent(net)[0].endsWith('/api/tournaments/301?group=S%C3%BCd+%26+Ost'), sent(net)[0]);
    const [first, second] = ctx.el.querySelectorAll('[data-toggle]');
    const cells = (row) => [...row.querySelectorAll('.tour-cell')].map((c) => c.textContent);
    assert.deepEqual(cells(first), ['1', 'clara (Clara H.)', '2105', '1½/2', '0.75']);
    assert.deepEqual(cells(second), ['2', 'anna', '', '½/2', '']);
    first.click();
    assert.equal(first.getAttribute('aria-expanded'), 'true');
    const games = [...first.nextElementSibling.querySelectorAll('.tour-game')];
    assert.deepEqual(
      games.map((a) => [a.getAttribute('href'), a.querySelector('.dot').className, a.querySelector('.tour-opponent').textContent, a.querySelector('.tour-result').textContent, a.classList.contains('tour-fresh')]),
      [
        ['/partien/11', 'dot dot-white', 'anna', '1', false],
        ['/partien/12', 'dot dot-black', 'anna', '½', true],
      ],
    );
    second.click();
    assert.equal(second.nextElementSibling.querySelector('.tour-opponent').textContent, '?');
    assert.equal(second.nextElementSibling.querySelector('.tour-result').textContent, '…');
    assert.deepEqual(
      [...ctx.el.querySelectorAll('.tour-groups a')].map((a) => [a.getAttribute('href'), a.getAttribute('aria-current')]),
      [
        ['/turniere/301?g=A&v=table', 'false'],
        ['/turniere/301?g=S%C3%BCd%20%26%20Ost&v=table', 'true'],
      ],
    );
    ctx.el.querySelector('[data-segment="tournament"] [data-key="games"]').click();
    assert.deepEqual(navigations.at(-1), ['/turniere/301?v=games&g=S%C3%BCd%20%26%20Ost', { replace: true }]);
  });

  test('a row holds its detail only once opened, then the same cells every time, crosstable and championship', async () => {
    const championship = {
      name: 'Meisterschaft',
      standingsType: 'championship',
      standings: [
        { place: 1, player: { nick: 'ben' }, points: 2, buchholz: 3, results: [{ gameId: 21, color: 'S', opponentNick: 'anna', opponentRealName: 'Anna B.', result: 1 }, { gameId: null, opponentNick: 'x' }, { gameId: 22, color: 'W', opponentId: 7, result: '*' }] },
        { rank: 2, player: { nick: 'anna' }, points: 0, results: [] },
      ],
    };
    const detailOf = (toggle) => {
      const d = toggle.nextElementSibling;
      return {
        profile: [...d.querySelectorAll('p a')].map((a) => [a.getAttribute('href'), a.textContent]),
        games: [...d.querySelectorAll('.tour-game')].map((a) => [a.getAttribute('href'), a.querySelector('.dot').className, a.querySelector('.tour-opponent').textContent, a.querySelector('.tour-result').textContent, a.classList.contains('tour-fresh')]),
      };
    };
    const rows = [
      ['crosstable', '303', crosstable, [
        { profile: [['/spieler/clara', t('tour.profile', { nick: 'clara' })]], games: [['/partien/11', 'dot dot-white', 'anna', '1', false], ['/partien/12', 'dot dot-black', 'anna', '½', true]] },
        { profile: [['/spieler/anna', t('tour.profile', { nick: 'anna' })]], games: [['/partien/13', 'dot dot-white', '?', '…', false]] },
      ]],
      ['championship', '304', championship, [
        { profile: [['/spieler/ben', t('tour.profile', { nick: 'ben' })]], games: [['/partien/21', 'dot dot-black', 'anna (Anna B.)', '1', false], ['/partien/22', 'dot dot-white', '#7', '…', false]] },
        { profile: [['/spieler/anna', t('tour.profile', { nick: 'anna' })]], games: [] },
      ]],
    ];
    const profiles = API_FEATURES.playerProfile;
    API_FEATURES.playerProfile = true;
    try {
      for (const [name, id, tour, want] of rows) {
        const { ctx, leave } = open({ params: { id }, routes: { [`GET /api/tournaments/${id}`]: () => ({ body: { success: true, tournament: tour } }) } });
        await tournament(ctx);
        const toggles = [...ctx.el.querySelectorAll('[data-toggle]')];
        assert.deepEqual(toggles.map((b) => b.nextElementSibling.childNodes.length), [0, 0], `${name}: nothing drawn before a row opens`);
        const seen = [];
        for (const toggle of toggles) {
          toggle.click();
          const first = detailOf(toggle);
          const node = toggle.nextElementSibling.firstChild;
          toggle.click();
          assert.equal(toggle.nextElementSibling.hidden, true, `${name}: closed again`);
          toggle.click();
          assert.equal(toggle.nextElementSibling.firstChild, node, `${name}: opened again, not drawn again`);
          assert.deepEqual(detailOf(toggle), first);
          seen.push(first);
        }
        assert.deepEqual(seen, want, name);
        leave();
      }
    } finally {
      API_FEATURES.playerProfile = profiles;
    }
  });

  test('without a standings type: participants, no chips for one group, and the empty table text', async () => {
    const { ctx } = open({ params: { id: '302' }, routes: { 'GET /api/tournaments/302': () => ({ body: { success: true, tournament: { name: 'Cup', groups: [], participants: [] } } }) } });
    await tournament(ctx);
    assert.equal(ctx.el.querySelector('[data-key="table"]').textContent, t('tour.participants'));
    assert.equal(ctx.el.querySelector('.tour-groups'), null);
    assert.match(ctx.el.querySelector('[data-body]').textContent, new RegExp(t('tour.noTable')));
  });

  test('an id that is no plain number shows the error box without a request', async () => {
    const { ctx, net } = open({ params: { id: '..%2Fme%2Faccount' } });
    assert.equal(await tournament(ctx), undefined);
    assert.ok(ctx.el.querySelector('.error-state'));
    assert.deepEqual(net.calls, []);
  });
});

describe('messages', () => {
  const inbox = (list) => () => ({ body: { success: true, messages: list, total: list.length, unreadCount: list.filter((m) => m.read === false).length } });

  test('without the read switch: opening removes the highlight without a request, and no read-all', async () => {
    API_FEATURES.markRead = false;
    const { ctx, net } = open({ routes: { 'GET /api/messages/inbox': inbox([{ id: 5, subject: 'Hallo', body: 'Zeile 1\n<b>Zeile 2</b>', read: false, senderNickname: 'clara', sentAtIso: '2026-06-01T10:00:00Z' }]) } });
    await messages(ctx);
    await settle();
    assert.equal(ctx.el.querySelector('[data-read-all]').hidden, true);
    assert.ok(ctx.el.querySelector('.msg-unread .msg-dot'));
    ctx.el.querySelector('[data-open]').click();
    await settle();
    assert.equal(ctx.el.querySelector('.msg-unread'), null);
    assert.equal(ctx.el.querySelector('.msg-dot'), null);
    assert.equal(ctx.el.querySelector('.msg-text').textContent, 'Zeile 1\n<b>Zeile 2</b>', 'plain text, escaped, line breaks kept');
    assert.deepEqual(net.calls.filter((c) => c.method === 'POST'), []);
    const reply = ctx.el.querySelector('[data-reply]').getAttribute('href');
    assert.equal(reply, '/nachrichten/neu?an=clara&betreff=Re%3A%20Hallo');
  });

  test('a service message has no reply and no player page; deleting the last row shows the empty text', async () => {
    const { ctx, net } = open({
      routes: {
        'GET /api/messages/inbox': inbox([{ id: 6, subject: 'Gruppe', body: 'x', read: true, sentAtIso: '2026-06-01T10:00:00Z' }]),
        'DELETE /api/messages/6': () => ({ body: { success: true } }),
      },
    });
    await messages(ctx);
    await settle();
    assert.match(ctx.el.querySelector('.row-sub').textContent, new RegExp(`^${t('msg.system')}`));
    assert.equal(ctx.el.querySelector('[data-reply]'), null);
    assert.equal(ctx.el.querySelector('.msg-body a'), null);
    ctx.el.querySelector('[data-delete]').click();
    await confirmYes();
    assert.ok(sent(net).includes('DELETE /api/messages/6'));
    assert.match(ctx.el.querySelector('[data-list]').textContent, new RegExp(t('msg.empty')));
  });

  test('a failed next page keeps the rows, shows the error with the "more" button and asks for that page again', async () => {
    const message = (id) => ({ id, subject: `Nr. ${id}`, body: 'x', read: true, senderNickname: 'clara', sentAtIso: '2026-06-01T10:00:00Z' });
    let fail = true;
    const page = (u) => {
      const n = Number(u.searchParams.get('page'));
      if (n === 2 && fail) return { status: 500, body: { success: false, code: 'http_500', message: 'x' } };
      const ids = n === 1 ? Array.from({ length: 50 }, (_, i) => i + 1) : [51];
      return { body: { success: true, messages: ids.map(message), total: 51, unreadCount: 0 } };
    };
    const { ctx, net } = open({ routes: { 'GET /api/messages/inbox': page } });
    await messages(ctx);
    await settle();
    assert.equal(ctx.el.querySelectorAll('[data-message]').length, 50);
    ctx.el.querySelector('[data-more]').click();
    await settle();
    assert.equal(ctx.el.querySelectorAll('[data-message]').length, 50, 'the rows stay');
    assert.ok(ctx.el.querySelector('[data-more-box] .error-state'), 'the error below the rows');
    const more = ctx.el.querySelector('[data-more]');
    assert.ok(more && !more.disabled, 'the "more" button is back, enabled');
    fail = false;
    more.click();
    await settle();
    assert.equal(ctx.el.querySelectorAll('[data-message]').length, 51);
    assert.equal(ctx.el.querySelector('[data-more-box]').textContent.trim(), '', 'all shown: no button, no error');
    const pages = net.calls.map((c) => new URL(c.path, 'https://x').searchParams.get('page'));
    assert.deepEqual([...new Set(pages)], ['1', '2'], 'the failed page is asked for again, never the one after');
  });

  test('compose: a blank subject is reported on the subject and nothing is sent', async () => {
    const { ctx, net } = open({ query: { an: 'bert' } });
    await messageNew(ctx);
    const f = ctx.el.querySelector('form');
    f.elements.subject.value = '   ';
    f.elements.body.value = 'Hallo';
    f.dispatchEvent(new win.Event('submit', { cancelable: true, bubbles: true }));
    await settle();
    assert.equal(ctx.el.querySelector('#msg-subject-error').textContent, t('msg.required'));
    assert.equal(ctx.el.querySelector('#msg-subject').getAttribute('aria-invalid'), 'true');
    assert.deepEqual(net.calls.filter((c) => c.method === 'POST'), []);
  });
});

describe('vacations', () => {
  test('the allowance line: from the quota when one came, else from the tournament', () => {
    const quota = { remainingDays: 21, yearlyDays: 30, year: 2026, tournaments: [{ tournamentId: 301, remainingDays: 0, allowedDays: 10 }, { tournamentId: 304, remainingDays: 6, allowedDays: 8 }] };
    eachRow(
      [
        ['quota, days left', quota, '304', {}, { text: t('vac.tournamentLeft', { left: 6, allowed: 8 }), allowed: true }],
        ['quota, 0 days left', quota, '301', {}, { text: t('vac.tournamentLeft', { left: 0, allowed: 10 }), allowed: false }],
        ['quota without an entry', quota, '399', {}, { text: t('vac.noAllowance'), allowed: false }],
        ['no quota, tournament days', null, '301', { tournamentVacationDays: 10 }, { text: t('vac.allowance', { n: 10 }), allowed: true }],
        ['no quota, none', null, '301', {}, { text: t('vac.noAllowance'), allowed: false }],
      ],
      ([, q, id, tour, want]) => assert.deepEqual(allowanceOf(q, id, tour), want),
    );
    assert.equal(quotaText(quota), t('vac.quota', { left: 21, total: 30, year: 2026 }));
    assert.equal(quotaText({ remainingDays: 3 }), t('vac.quota', { left: 3, total: '?', year: '' }));
    assert.equal(quotaText(undefined), '');
  });
});
