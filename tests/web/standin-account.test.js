// The stand-in's account endpoints as the account pages speak to them: a complete demo account the page's
// own rules accept, the PATCH checked and merged key by key, passwords, the e-mail link and the deletion.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { checkProfile, CHESS_TYPES, checkWarnDays, emailConfirmParams } from '../../webapp/app/account/account.js';
import { start } from '../../tools/standin/server.mjs';
import { tokenThroughSignIn } from './fixtures/standin-token.mjs';

let standin;
let anna;
let bert;
before(async () => {
  standin = await start({ port: 0 });
  anna = await tokenOf('anna');
  bert = await tokenOf('bert');
});
after(() => standin.close());
beforeEach(() => standin.reset());

const json = (method, path, body, token) =>
  fetch(standin.url + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: 'Bearer ' + token } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  }).then(async (res) => ({ status: res.status, body: await res.json() }));

const tokenOf = (nick) => tokenThroughSignIn(standin.url, nick);

const account = async (token = anna) => (await json('GET', '/api/me/account', undefined, token)).body.account;
const desk = async () => (await json('GET', '/__standin/account')).body;

describe('the demo accounts', () => {
  test('anna: complete and valid by the page’s own rules; the legacy client known and not set', async () => {
    const a = await account();
    assert.deepEqual(checkProfile(a.profile), {});
    assert.ok(CHESS_TYPES.includes(a.games.chessTypes));
    assert.equal(checkWarnDays(String(a.games.timeoutWarnings.first)), a.games.timeoutWarnings.first);
    assert.equal(a.clientPasswordSet, false);
    assert.equal(a.profile.country.length, 3);
  });

  test('bert: no word on the legacy client, as an older service answers', async () => {
    assert.equal(Object.hasOwn(await account(bert), 'clientPasswordSet'), false);
  });
});

describe('PATCH /api/me/account', () => {
  test('merges only the keys sent', async () => {
    const before = await account();
    const res = await json('PATCH', '/api/me/account', { profile: { city: 'Lübeck' } }, anna);
    assert.equal(res.status, 200);
    assert.equal(res.body.approvalReset, undefined);
    assert.deepEqual(res.body.account, { ...before, profile: { ...before.profile, city: 'Lübeck' } });
    assert.deepEqual((await desk()).log.at(-1).body, { profile: { city: 'Lübeck' } });
  });

  test('a new name answers approvalReset', async () => {
    const res = await json('PATCH', '/api/me/account', { profile: { lastName: 'Berger-Lind' } }, anna);
    assert.equal(res.body.approvalReset, true);
    assert.equal((await account()).profile.lastName, 'Berger-Lind');
  });

  test('field errors, each at its field, nothing stored; an unknown blocked nick carries its nick', async () => {
    const res = await json(
      'PATCH',
      '/api/me/account',
      {
        profile: { firstName: 'A', strength: 11, country: 'XX', iccfNumber: '12x', birthDate: '2100-01-01' },
        games: { blockedNicks: ['mikko', 'niemand'], timeoutWarnings: { first: 100, second: 1 }, chessTypes: ['std'] },
      },
      anna,
    );
    assert.equal(res.status, 400);
    assert.equal(res.body.code, 'validation');
    assert.deepEqual(res.body.details.fields, {
      'profile.firstName': 'too_short',
      'profile.strength': 'invalid',
      'profile.country': 'invalid',
      'profile.iccfNumber': 'invalid',
      'profile.birthDate': 'invalid',
      'games.blockedNicks': 'unknown_nick:niemand',
      'games.timeoutWarnings': 'invalid',
      'games.chessTypes': 'invalid',
    });
    assert.equal((await account()).profile.firstName, 'Anna');
  });

  test('blocked nicks come back as the member table spells them, once each', async () => {
    const res = await json('PATCH', '/api/me/account', { games: { blockedNicks: ['KARL', 'karl', 'Nora'] } }, anna);
    assert.deepEqual(res.body.account.games.blockedNicks, ['karl', 'nora']);
  });
});

describe('passwords', () => {
  test('the web password: wrong_password, then a change that the sign-in takes', async () => {
    assert.equal((await json('POST', '/api/me/password', { currentPassword: 'falsch', newPassword: 'neues-pw' }, anna)).body.code, 'wrong_password');
    assert.equal((await json('POST', '/api/me/password', { currentPassword: 'anna-demo', newPassword: 'neues-pw' }, anna)).status, 200);
    assert.deepEqual((await desk()).log.map((l) => l.body.currentPassword), ['(hidden)', '(hidden)'], 'the log keeps no password');
  });

  test('the legacy client: set without the web password, then change and delete only with it', async () => {
    assert.equal((await json('POST', '/api/me/client-password', { newPassword: 'klient1' }, anna)).status, 200);
    assert.equal((await account()).clientPasswordSet, true);
    assert.equal((await json('POST', '/api/me/client-password', { newPassword: 'klient2' }, anna)).body.code, 'wrong_password');
    const same = await json('POST', '/api/me/client-password', { currentPassword: 'anna-demo', newPassword: 'anna-demo' }, anna);
    assert.deepEqual(same.body.details.fields, { newPassword: 'same_as_web' });
    assert.equal((await json('DELETE', '/api/me/client-password', { currentPassword: 'nein' }, anna)).body.code, 'wrong_password');
    assert.equal((await json('DELETE', '/api/me/client-password', { currentPassword: 'anna-demo' }, anna)).status, 200);
    assert.equal((await account()).clientPasswordSet, false);
  });
});

describe('the e-mail address and the deletion', () => {
  test('a new address waits for the mail’s link, which works once', async () => {
    const unchanged = await json('POST', '/api/me/email', { email: 'ANNA@example.invalid' }, anna);
    assert.deepEqual(unchanged.body.details.fields, { email: 'unchanged' });
    const res = await json('POST', '/api/me/email', { email: 'anna@neu.example' }, anna);
    assert.equal(res.body.pendingEmail, 'anna@neu.example');
    assert.equal((await account()).pendingEmail, 'anna@neu.example');
    const mail = (await desk()).mails.at(-1);
    assert.equal(mail.to, 'anna@neu.example');
    const link = new URL(mail.link);
    assert.equal(link.pathname, '/konto/email-bestaetigen');
    const params = emailConfirmParams(Object.fromEntries(link.searchParams));
    assert.ok(params, 'the page reads the link');
    assert.equal((await json('POST', '/api/email-change/confirm', params)).status, 200);
    assert.equal((await json('POST', '/api/email-change/confirm', params)).body.code, 'invalid_code');
    const a = await account();
    assert.deepEqual([a.email, a.pendingEmail], ['anna@neu.example', null]);
  });

  test('the deletion mails a link; a running App Store subscription is named until it is confirmed', async () => {
    await json('POST', '/__standin/account', { appleSubscriptionActive: true, nick: 'anna' });
    const first = await json('POST', '/api/me/deletion-request', {}, anna);
    assert.equal(first.status, 409);
    assert.equal(first.body.code, 'apple_subscription_active');
    assert.ok(Date.parse(first.body.details.currentPeriodEnd));
    assert.equal((await desk()).mails.length, 0);
    assert.equal((await json('POST', '/api/me/deletion-request', { confirmAppleSubscription: true }, anna)).status, 200);
    assert.deepEqual((await desk()).mails.map((m) => [m.kind, m.to]), [['deletion', 'anna@example.invalid']]);
    assert.equal((await json('POST', '/api/me/deletion-request', {}, bert)).status, 200, 'the switch is anna’s only');
  });
});
