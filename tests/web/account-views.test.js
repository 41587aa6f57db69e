// The account sections in jsdom against a scripted service: what a save sends and says, the legacy client's
// forms, the focus after a failed check, and the deletion with a running App Store subscription.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();
globalThis.HTMLElement ??= win.HTMLElement;

const { t } = await import('../../webapp/app/i18n.js');
const account = (await import('../../webapp/app/account/account-page.js')).default;

const ACCOUNT = {
  nick: 'anna',
  nickname: 'anna',
  email: 'anna@example.invalid',
  pendingEmail: null,
  member: true,
  clientPasswordSet: true,
  profile: {
    firstName: 'Anna', lastName: 'Berger', hideName: false, gender: 'w', birthDate: '1986-02-28', strength: 6, language: 'de',
    country: 'GER', state: 'HH', city: 'Hamburg', iccfNumber: null, skypeNick: '', computerUseOwn: 'db', computerUseOpponent: 'none',
    description: 'Französisch',
  },
  privacy: { publicEloLog: true, publicPhoto: false, newsletter: true },
  games: { chessTypes: 'all', blockedNicks: ['mikko'], reminderMails: { remind: true, warn: true, gameOver: false }, timeoutWarnings: { first: 5, second: 2 } },
};
const OPTIONS = { countries: [{ code: 'GER', name: 'Deutschland' }, { code: 'SWE', name: 'Schweden' }], states: { GER: [{ code: 'HH', name: 'Hamburg' }] }, genders: ['-', 'm', 'w'] };

// The service: a handler per "METHOD path" answers {status, body}; every request is logged with its body.
let routes;
let net;
const sent = (method, path) => net.bodies(path, method);

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

let user;

async function open(section, extra = {}) {
  win.document.body.replaceChildren();
  const made = viewContext({
    ...extra,
    win,
    routes,
    user,
    path: section ? `/konto/${section}` : '/konto',
    params: section ? { section } : {},
  });
  net = made.net;
  const { ctx } = made;
  ctx.navigate = (to) => (ctx.navigated = to);
  await account(ctx);
  await settle();
  return ctx;
}

const submit = async (el, selector = 'form') => {
  el.querySelector(selector).dispatchEvent(new win.Event('submit', { bubbles: true, cancelable: true }));
  await settle();
};
const toasts = () => [...win.document.querySelectorAll('.toast')].map((n) => n.textContent);
const setValue = (el, selector, value) => {
  const input = el.querySelector(selector);
  input.value = value;
  input.dispatchEvent(new win.Event('input', { bubbles: true }));
};

beforeEach(() => {
  routes = {
    'GET /api/me/account': () => ({ body: { success: true, account: structuredClone(ACCOUNT) } }),
    'GET /api/registration/options': () => ({ body: OPTIONS }),
  };
  user = { id: 101, nickname: 'anna' };
  for (const n of win.document.querySelectorAll('.toast')) n.remove();
});

test('signed out: the shared sign-in notice with a link back to the section', async () => {
  user = null;
  const { el } = await open('email');
  assert.equal(el.querySelector('[data-state="guest"] a').getAttribute('href'), '/anmelden?next=%2Fkonto%2Femail');
  assert.equal(el.querySelector('[data-state="guest"] p').textContent, t('login.required'));
  assert.deepEqual(net.calls, [], 'nothing asked of the service');
});

test('an e-mail change sent: the done card names the address and the link back to the account takes the focus', async () => {
  routes['POST /api/me/email'] = () => ({ body: { success: true, pendingEmail: 'neu@example.invalid' } });
  const { el } = await open('email');
  setValue(el, '[name="email"]', 'neu@example.invalid');
  await submit(el);
  assert.deepEqual(sent('POST', '/api/me/email'), [{ email: 'neu@example.invalid' }]);
  assert.match(el.querySelector('[data-done]').textContent, /neu@example\.invalid/);
  assert.equal(win.document.activeElement, el.querySelector('[data-done] a[href="/konto"]'));
});

describe('saving the profile and the settings', () => {
  test('only the changed city is sent; the answer’s approvalReset shows its notice instead of "saved"', async () => {
    routes['PATCH /api/me/account'] = (u, { body }) => ({ body: { success: true, approvalReset: true, account: { profile: { ...ACCOUNT.profile, ...body.profile } } } });
    const { el } = await open('profil');
    setValue(el, '[name="profile.city"]', '  Lübeck ');
    await submit(el);
    assert.deepEqual(sent('PATCH', '/api/me/account'), [{ profile: { city: 'Lübeck' } }]);
    assert.deepEqual(toasts(), [t('acc.approvalReset')]);
  });

  test('a birth date is checked against the view’s clock: its day passes, the next day is refused', async (t) => {
    const now = Date.parse('2026-03-01T23:30:00Z');
    for (const [birthDate, refused] of [
      ['2026-03-01', false],
      ['2026-03-02', true],
    ]) {
      await t.test(birthDate, async () => {
        routes['PATCH /api/me/account'] = (u, { body }) => ({ body: { success: true, account: { profile: { ...ACCOUNT.profile, ...body.profile } } } });
        const { el } = await open('profil', { now });
        setValue(el, '[name="profile.birthDate"]', birthDate);
        await submit(el);
        assert.deepEqual(sent('PATCH', '/api/me/account'), refused ? [] : [{ profile: { birthDate } }]);
        assert.equal(el.querySelector('[name="profile.birthDate"]').getAttribute('aria-invalid'), refused ? 'true' : null);
      });
    }
  });

  test('unchanged: nothing is sent, and "nothing changed" is said', async () => {
    const { el } = await open('profil');
    await submit(el);
    assert.deepEqual(sent('PATCH', '/api/me/account'), []);
    assert.deepEqual(toasts(), [t('acc.nothing')]);
  });

  test('a failed check marks the fields, focuses the first of them and sends nothing', async () => {
    const { el } = await open('einstellungen');
    setValue(el, '[name="games.timeoutWarnings.second"]', 'x');
    setValue(el, '[name="games.timeoutWarnings.first"]', '100');
    await submit(el);
    assert.deepEqual(sent('PATCH', '/api/me/account'), []);
    const first = el.querySelector('[name="games.timeoutWarnings.first"]');
    assert.equal(win.document.activeElement, first);
    assert.equal(first.getAttribute('aria-invalid'), 'true');
    assert.equal(el.querySelector('[name="games.timeoutWarnings.second"]').getAttribute('aria-invalid'), 'true');
    assert.equal(el.querySelector('[data-form-error]').textContent, t('reg.fix'));
  });

  test('the service’s field errors go to their fields; an unknown nick is named', async () => {
    routes['PATCH /api/me/account'] = () => ({ status: 400, body: { success: false, code: 'validation', message: 'Invalid', details: { fields: { 'games.blockedNicks': 'unknown_nick:niemand' } } } });
    const { el } = await open('einstellungen');
    setValue(el, '[name="games.blockedNicks"]', 'mikko, niemand');
    await submit(el);
    assert.deepEqual(sent('PATCH', '/api/me/account'), [{ games: { blockedNicks: ['mikko', 'niemand'] } }]);
    assert.equal(el.querySelector('#acc-games-blockedNicks-error').textContent, t('acc.err.unknown_nick', { nick: 'niemand' }));
    assert.equal(win.document.activeElement, el.querySelector('[name="games.blockedNicks"]'));
  });
});

describe('the legacy client’s password', () => {
  test('wrong_password of a client form is the web password’s text at the current field; no password in a message', async () => {
    routes['POST /api/me/client-password'] = () => ({ status: 400, body: { success: false, code: 'wrong_password', message: 'The web password is wrong' } });
    const { el } = await open('windows-client');
    const form = el.querySelector('[data-form="client"]');
    setValue(form, '[name="currentPassword"]', 'geheim-web');
    setValue(form, '[name="newPassword"]', 'klient1');
    setValue(form, '[name="passwordRepeat"]', 'klient1');
    await submit(el, '[data-form="client"]');
    assert.deepEqual(sent('POST', '/api/me/client-password'), [{ currentPassword: 'geheim-web', newPassword: 'klient1' }]);
    assert.equal(form.querySelector('#acc-client-currentPassword-error').textContent, t('acc.err.wrong_web_password'));
    assert.doesNotMatch(el.textContent + toasts().join(' '), /geheim-web|klient1/);
  });

  test('without clientPasswordSet in the answer the section says "not yet"', async () => {
    routes['GET /api/me/account'] = () => {
      const { clientPasswordSet, ...older } = ACCOUNT;
      return { body: { success: true, account: older } };
    };
    const { el } = await open('windows-client');
    assert.ok(el.querySelector('[data-state="not-yet"]'));
    assert.equal(el.querySelector('form'), null);
  });

  test('deleting it sends the web password in the body of a DELETE after the question', async () => {
    routes['DELETE /api/me/client-password'] = () => ({ body: { success: true } });
    const ctx = await open('windows-client');
    setValue(ctx.el, '[data-form="client-delete"] [name="currentPassword"]', 'anna-demo');
    await submit(ctx.el, '[data-form="client-delete"]');
    win.document.querySelector('dialog button[value="yes"]').click();
    await settle();
    assert.deepEqual(sent('DELETE', '/api/me/client-password'), [{ currentPassword: 'anna-demo' }]);
    assert.deepEqual(toasts(), [t('client.deleted')]);
    assert.equal(ctx.navigated, '/konto/windows-client', 'the section is loaded again');
  });
});

describe('the deletion', () => {
  test('apple_subscription_active: a third question, then the request again with the confirmation', async () => {
    let calls = 0;
    routes['POST /api/me/deletion-request'] = (u, { body }) => {
      calls++;
      if (!body?.confirmAppleSubscription) {
        return { status: 409, body: { success: false, code: 'apple_subscription_active', message: 'x', details: { currentPeriodEnd: '2027-01-05T00:00:00Z' } } };
      }
      return { body: { success: true } };
    };
    const { el } = await open('loeschen');
    el.querySelector('[data-delete]').click();
    await settle();
    const first = win.document.querySelector('dialog');
    assert.equal(first.querySelector('.dialog-title').textContent, t('acc.deleteTitle1'));
    assert.deepEqual(
      [...first.querySelectorAll('p')].map((p) => p.textContent),
      [t('acc.deleteText'), t('acc.deleteAsk1')],
      'the first question: what deleting means, then the question',
    );
    first.querySelector('button[value="yes"]').click();
    await settle();
    const typed = win.document.querySelector('dialog input');
    typed.value = 'ANNA';
    typed.dispatchEvent(new win.Event('input'));
    win.document.querySelector('dialog button[value="yes"]').click();
    await settle();
    const third = win.document.querySelector('dialog');
    assert.equal(third.querySelector('.dialog-title').textContent, t('acc.appleSubTitle'));
    assert.match(third.textContent, /2027/);
    third.querySelector('button[value="yes"]').click();
    await settle();
    assert.equal(calls, 2);
    assert.deepEqual(sent('POST', '/api/me/deletion-request'), [{}, { confirmAppleSubscription: true }]);
    assert.equal(el.querySelector('[data-done] .card-title').textContent, t('acc.deleteSentTitle'));
  });

  test('cancelling the third question deletes nothing and gives the button back', async () => {
    routes['POST /api/me/deletion-request'] = () => ({ status: 409, body: { success: false, code: 'apple_subscription_active', message: 'x' } });
    const { el } = await open('loeschen');
    el.querySelector('[data-delete]').click();
    await settle();
    const first = win.document.querySelector('dialog');
    assert.equal(first.querySelector('.dialog-title').textContent, t('acc.deleteTitle1'));
    assert.deepEqual(
      [...first.querySelectorAll('p')].map((p) => p.textContent),
      [t('acc.deleteText'), t('acc.deleteAsk1')],
      'the first question: what deleting means, then the question',
    );
    first.querySelector('button[value="yes"]').click();
    await settle();
    const typed = win.document.querySelector('dialog input');
    typed.value = 'anna';
    typed.dispatchEvent(new win.Event('input'));
    win.document.querySelector('dialog button[value="yes"]').click();
    await settle();
    assert.match(win.document.querySelector('dialog').textContent, new RegExp(t('acc.appleSubTextPlain').slice(0, 20)));
    win.document.querySelector('dialog button[value="no"]').click();
    await settle();
    assert.deepEqual(sent('POST', '/api/me/deletion-request'), [{}]);
    assert.equal(el.querySelector('[data-delete]').disabled, false);
  });
});
