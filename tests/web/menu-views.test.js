// The menu and the pages reached from it in jsdom against a scripted network: the sign-out that runs once,
// the help and legal texts, the feedback form's errors and the TV pairing's steps.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();
globalThis.HTMLElement ??= win.HTMLElement;
globalThis.Element ??= win.Element;

const { setLang, t } = await import('../../webapp/app/i18n.js');
const menu = (await import('../../webapp/app/menu/menu-page.js')).default;
const help = (await import('../../webapp/app/menu/help-page.js')).default;
const legal = (await import('../../webapp/app/menu/legal-page.js')).default;
const feedback = (await import('../../webapp/app/menu/feedback-page.js')).default;
const tv = (await import('../../webapp/app/menu/tv-page.js')).default;
setLang('en');

// The network: a handler per path (GET) or "METHOD path" answers {status, body} or throws for a dropped
// connection; the calls of the last view's context are logged.
let routes = {};
let user = null;
let net = null;
const pathOf = (c) => c.path.split('?')[0];
const hits = (path) => net.calls.filter((c) => pathOf(c) === path).length;

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

function view({ path = '/', params = {}, query = {} } = {}) {
  const made = viewContext({ win, routes, user, path, params, query });
  net = made.net;
  const { ctx } = made;
  const navigated = [];
  return Object.assign(ctx, {
    header: null,
    setHeader(title, back) {
      ctx.header = [title, back];
    },
    navigate: (url, opt) => navigated.push([url, opt?.replace === true]),
    navigated,
    leave: made.leave,
  });
}

/** anna is signed in: the context's client then sends her token. */
function signedIn() {
  user = { id: 101, nick: 'anna' };
}

beforeEach(() => {
  routes = {};
  user = null;
  win.document.body.replaceChildren();
});

describe('menu', () => {
  test('the guest menu has no messages, vacations or sign-out; the version line follows the version file', async () => {
    const ctx = view({ path: '/menue' });
    await menu(ctx);
    const hrefs = [...ctx.el.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    assert.ok(!hrefs.includes('/nachrichten') && !hrefs.includes('/menue/urlaub'), hrefs.join());
    assert.equal(ctx.el.querySelector('[data-logout]'), null);
    assert.ok(ctx.el.querySelector('[data-login]'));
    // The loaded build is "dev" here: a build on the service is never called newer than it.
    assert.equal(ctx.el.querySelector('[data-version]').textContent, 'veldaKorrin · version dev');
  });
});

// The sign-out runs through the page's one sign-in client, which keeps the token set in the page's storage and
// revokes it over the page's fetch: those two globals stay for these tests.
describe('the sign-out', () => {
  const SET = { accessToken: 'a', refreshToken: 'r', expiresAt: Date.now() + 36e5, idToken: null };
  const page = { fetch: globalThis.fetch, calls: [], answer: null };
  before(() => {
    globalThis.localStorage = win.localStorage;
    globalThis.fetch = async (url) => {
      const u = new URL(url, 'https://app.veldakorrin.de/');
      page.calls.push(u.pathname);
      const { status = 200, body } = await (page.answer?.(u) ?? { body: {} });
      return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
    };
  });
  after(() => {
    globalThis.fetch = page.fetch;
    delete globalThis.localStorage;
  });
  beforeEach(() => {
    page.calls.length = 0;
    page.answer = null;
    win.localStorage.setItem('vk.secure.tokens', JSON.stringify(SET));
  });

  test('a sign-out clicked and confirmed twice quickly signs out once, without waiting for the network', async () => {
    user = { id: 101, nick: 'anna', firstName: 'Anna', lastName: 'Berg' };
    let revoke = () => {};
    page.answer = (u) => (u.pathname === '/oauth/token/revocation' ? new Promise((r) => (revoke = () => r({ body: {} }))) : null);
    const ctx = view({ path: '/menue' });
    ctx.store.set('badges', { partien: 3 });
    await menu(ctx);
    assert.match(ctx.el.querySelector('.menu-head').textContent, /anna.*Anna Berg/);
    const button = ctx.el.querySelector('[data-logout]');
    button.click();
    button.click();
    await settle();
    assert.equal(win.document.querySelectorAll('dialog').length, 1, 'one question');
    win.document.querySelector('dialog button[value="yes"]').click();
    button.click();
    await settle();
    assert.equal(win.document.querySelectorAll('dialog').length, 0, 'no second question');
    assert.equal(button.disabled, true);
    assert.equal(button.getAttribute('aria-busy'), 'true');
    assert.equal(button.textContent.trim(), t('menu.loggingOut'));
    // The revocation still hangs: the page has signed out all the same.
    assert.deepEqual(page.calls.filter((p) => p === '/oauth/token/revocation'), ['/oauth/token/revocation']);
    assert.equal(ctx.store.get('user'), null);
    assert.deepEqual(ctx.store.get('badges'), {});
    assert.equal(win.localStorage.getItem('vk.secure.tokens'), null);
    assert.deepEqual(ctx.navigated, [['/', true]]);
    revoke();
  });

  test('a cancelled question leaves the member signed in and the button ready', async () => {
    user = { id: 101, nick: 'anna' };
    const ctx = view({ path: '/menue' });
    await menu(ctx);
    const button = ctx.el.querySelector('[data-logout]');
    button.click();
    await settle();
    win.document.querySelector('dialog button[value="no"]').click();
    await settle();
    assert.equal(ctx.store.get('user')?.nick, 'anna');
    assert.equal(button.disabled, false);
    button.click();
    await settle();
    assert.equal(win.document.querySelectorAll('dialog').length, 1, 'asked again');
    win.document.querySelector('dialog button[value="no"]').click();
    await settle();
  });
});

describe('help', () => {
  test('an unmapped question link is not shown; another language is named', async () => {
    routes['/api/site/faq'] = () => ({
      body: {
        lang: 'de',
        items: [
          { question: 'Turniere?', answer: 'Eins\n\nZwei', link: { path: '/turniere/', text: 'Liste' } },
          { question: 'Bild?', answer: 'Drei', link: { path: '/main/profilbild.php', text: 'Ändern' } },
        ],
      },
    });
    const ctx = view({ path: '/hilfe' });
    await help(ctx);
    assert.deepEqual(ctx.header, [t('menu.help'), '/menue']);
    const card = ctx.el.querySelector('[data-card="faq"]');
    assert.equal(card.hidden, false);
    assert.ok(card.querySelector('[data-other-lang]'));
    assert.deepEqual([...card.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.textContent]), [['/turniere', 'Liste']]);
    assert.deepEqual([...card.querySelectorAll('details')[0].querySelectorAll('p')].map((p) => p.textContent).slice(0, 2), ['Eins', 'Zwei']);
    const asked = net.calls.find((c) => pathOf(c) === '/api/site/faq');
    assert.equal(new URL(asked.path, 'https://x.invalid').searchParams.get('client'), 'app');
    assert.equal(ctx.el.querySelectorAll('[data-card="topics"] details').length, 5);
  });

  test('a failing question list hides its card and keeps the topics', async () => {
    routes['/api/site/faq'] = () => ({ status: 500, body: { success: false, code: 'server_error' } });
    const ctx = view({ path: '/hilfe' });
    await help(ctx);
    await settle();
    assert.equal(ctx.el.querySelector('[data-card="faq"]').hidden, true);
    assert.equal(ctx.el.querySelectorAll('[data-card="topics"] details').length, 5);
    assert.ok(ctx.el.querySelector('a[href="/feedback"]'));
  });
});

describe('legal pages', () => {
  const HOSTILE =
    '<p>Text</p><script>window.__bad = 1</script><p onclick="window.__bad = 2" id="clicky">Klick</p><a href="javascript:window.__bad = 3">Link</a><a href="https://www.veldakorrin.de/turniere/">ok</a>';

  test('the text loses its script, event attribute and javascript: link; another language is named', async () => {
    routes['/api/site/legal/privacy'] = () => ({ body: { lang: 'de', html: HOSTILE, updatedAt: '2025-11-03T09:30:00' } });
    const ctx = view({ path: '/info/datenschutz', params: { page: 'datenschutz' } });
    await legal(ctx);
    const text = ctx.el.querySelector('[data-legal-html]');
    assert.equal(text.querySelector('script'), null);
    assert.equal(text.querySelector('[onclick]'), null);
    assert.ok(![...text.querySelectorAll('a')].some((a) => /^javascript:/i.test(a.getAttribute('href') ?? '')));
    assert.deepEqual([...text.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')), ['/turniere']);
    assert.ok(ctx.el.querySelector('[data-other-lang]'));
    assert.equal(ctx.el.querySelector('article').getAttribute('lang'), 'de');
    assert.match(ctx.el.querySelector('[data-updated]').textContent, /2025/);
    assert.equal(ctx.el.querySelector('[data-card="contact"]'), null, 'only the imprint has the contact card');
    assert.deepEqual(ctx.header, [t('menu.privacy'), '/menue']);
  });

  test('the imprint in the page language, and its contact card also under the error box', async () => {
    routes['/api/site/legal/imprint'] = () => ({ body: { lang: 'en', html: '<p>Us</p>' } });
    const ok = view({ path: '/info/impressum', params: { page: 'impressum' } });
    await legal(ok);
    assert.equal(ok.el.querySelector('[data-other-lang]'), null);
    assert.equal(ok.el.querySelector('[data-updated]'), null);
    assert.ok(ok.el.querySelector('[data-card="contact"] a[href="/feedback"]'));

    routes['/api/site/legal/imprint'] = () => ({ status: 503, body: { success: false, code: 'http_503' } });
    const failed = view({ path: '/info/impressum', params: { page: 'impressum' } });
    await legal(failed);
    assert.ok(failed.el.querySelector('.error-state [data-retry]'));
    assert.ok(failed.el.querySelector('.error-state + [data-card="contact"] a[href="/feedback"]'));
    failed.el.querySelector('[data-retry]').click();
    assert.deepEqual(failed.navigated, [['/info/impressum', true]]);
  });

  test('a page that is none goes to the menu, replacing the entry, and asks nothing', async () => {
    const ctx = view({ path: '/info/cookies', params: { page: 'cookies' } });
    await legal(ctx);
    assert.deepEqual(ctx.navigated, [['/menue', true]]);
    assert.equal(net.calls.length, 0);
  });
});

describe('feedback', () => {
  const fill = (el, values) => {
    for (const [id, v] of Object.entries(values)) el.querySelector('#' + id).value = v;
  };
  const submit = (el) => el.querySelector('form').dispatchEvent(new win.Event('submit', { cancelable: true, bubbles: true }));
  const errorsShown = (el) =>
    [...el.querySelectorAll('[aria-invalid="true"]')].map((i) => [i.id, el.querySelector(`#${i.id}-error`).textContent]);

  test('field errors with the line to check them, and the focus on the first in the form', async () => {
    signedIn();
    routes['/api/feedback/options'] = () => ({ body: { limits: { title: { max: 60 } }, turnstileSiteKey: 'k' } });
    const ctx = view({ path: '/feedback' });
    await feedback(ctx);
    assert.equal(ctx.el.querySelector('#fb-title').getAttribute('maxlength'), '60');
    assert.equal(ctx.el.querySelector('#fb-priority'), null, 'no priorities offered: no field');
    assert.equal(ctx.el.querySelector('[data-captcha]'), null, 'a member has no captcha');
    fill(ctx.el, { 'fb-title': 'ab', 'fb-text': '' });
    submit(ctx.el);
    assert.deepEqual(errorsShown(ctx.el), [
      ['fb-topic', t('reg.err.required')],
      ['fb-type', t('reg.err.required')],
      ['fb-title', t('reg.err.too_short')],
      ['fb-text', t('reg.err.required')],
    ]);
    assert.equal(ctx.el.querySelector('[data-form-error]').textContent, t('reg.fix'));
    assert.equal(win.document.activeElement.id, 'fb-topic');
    fill(ctx.el, { 'fb-topic': '7', 'fb-type': '0' });
    submit(ctx.el);
    assert.equal(win.document.activeElement.id, 'fb-title');
    assert.equal(hits('/api/feedback'), 0, 'nothing sent for a form with errors');
  });

  test('the API: field errors at their fields, a captcha-only error in the form line, spam in its own words, then thanks', async () => {
    signedIn();
    routes['/api/feedback/options'] = () => ({ body: {} });
    const answers = [
      { status: 400, body: { success: false, code: 'validation', message: 'x', details: { fields: { text: 'too_long' } } } },
      { status: 400, body: { success: false, code: 'captcha_failed', message: 'x' } },
      { status: 400, body: { success: false, code: 'spam_suspected', message: 'x' } },
      { body: { success: true } },
    ];
    routes['POST /api/feedback'] = () => answers.shift();
    const ctx = view({ path: '/feedback' });
    await feedback(ctx);
    fill(ctx.el, { 'fb-topic': '7', 'fb-type': '0', 'fb-title': 'Brett', 'fb-text': 'Das Brett ist zu klein.' });
    const line = () => ctx.el.querySelector('[data-form-error]').textContent;
    submit(ctx.el);
    await settle();
    assert.deepEqual(errorsShown(ctx.el), [['fb-text', t('reg.err.too_long')]]);
    assert.equal(line(), t('reg.fix'));
    submit(ctx.el);
    await settle();
    assert.deepEqual(errorsShown(ctx.el), []);
    assert.equal(line(), t('reg.err.turnstile.captcha_failed'));
    submit(ctx.el);
    await settle();
    assert.equal(line(), t('fb.err.spam'));
    submit(ctx.el);
    await settle();
    assert.ok(ctx.el.querySelector('[data-done]'));
    assert.equal(win.document.activeElement.getAttribute('href'), '/menue');
    const sent = net.calls.filter((c) => c.path === '/api/feedback');
    assert.equal(sent.length, 4);
    assert.match(String(sent[0].headers.Authorization ?? ''), /^Bearer /, 'a member sends the token');
    assert.deepEqual(sent[0].body, { title: 'Brett', text: 'Das Brett ist zu klein.', type: 0, topic: 7, priority: 1, lang: 'en' });
  });

  test('a guest without a site key is asked to sign in', async () => {
    routes['/api/feedback/options'] = () => ({ body: { turnstileSiteKey: null } });
    const ctx = view({ path: '/feedback' });
    await feedback(ctx);
    ctx.el.querySelector('[data-login]').click();
    assert.deepEqual(ctx.navigated, [['/anmelden?next=/feedback', false]]);
  });
});

describe('TV pairing', () => {
  const PREVIEW = { userCode: 'BCDF-GHJK', device: 'Wohnzimmer', nick: 'anna', requestedAt: '2026-01-02T10:00:00Z', otherNetwork: true };

  async function atPreview({ fromHistory = false } = {}) {
    signedIn();
    routes['/api/tv/device'] = () => ({ body: PREVIEW });
    routes['POST /api/tv/device'] = () => postAnswer();
    const ctx = Object.assign(view({ path: '/tv', query: { user_code: 'bcdf ghjk' } }), { fromHistory });
    await tv(ctx);
    return ctx;
  }
  let postAnswer = () => ({ body: {} });
  const posts = () => net.hits('/api/tv/device', 'POST');

  test('a code from the address goes to the preview; clicks during a request are ignored', async () => {
    let release;
    postAnswer = () => new Promise((r) => (release = () => r({ body: { connected: true, nick: 'anna' } })));
    const ctx = await atPreview();
    assert.equal(ctx.el.querySelector('[data-code]').textContent, 'BCDF-GHJK');
    assert.ok(ctx.el.querySelector('[data-other-network]'));
    assert.equal(win.document.activeElement, ctx.el.querySelector('[data-connect]'));
    ctx.el.querySelector('[data-connect]').click();
    ctx.el.querySelector('[data-connect]').click();
    ctx.el.querySelector('[data-deny]').click();
    await settle();
    assert.equal(posts(), 1);
    assert.ok(ctx.el.querySelector('[data-connect]').disabled && ctx.el.querySelector('[data-deny]').disabled);
    release();
    await settle();
    assert.ok(ctx.el.querySelector('[data-step="done"]'));
  });

  test('reached through the history the question waits with no button focused, so a stray Enter pairs nothing', async () => {
    win.document.body.focus();
    const ctx = await atPreview({ fromHistory: true });
    assert.ok(ctx.el.querySelector('[data-step="preview"]'));
    assert.equal(ctx.el.contains(win.document.activeElement), false);
    assert.equal(posts(), 0);
  });

  test('a network failure keeps the preview with its buttons enabled; a mapped failure goes back to the input', async () => {
    postAnswer = () => {
      throw new TypeError('offline');
    };
    const ctx = await atPreview();
    ctx.el.querySelector('[data-connect]').click();
    await settle();
    assert.ok(ctx.el.querySelector('[data-step="preview"]'));
    assert.equal(ctx.el.querySelector('[data-connect]').disabled, false);
    assert.equal(ctx.el.querySelector('[data-form-error]').textContent, t('error.network'));
    postAnswer = () => ({ status: 404, body: { success: false, code: 'code_used', message: 'used' } });
    ctx.el.querySelector('[data-connect]').click();
    await settle();
    assert.ok(ctx.el.querySelector('[data-step="input"]'));
    assert.equal(ctx.el.querySelector('#tv-code-error').textContent, t('tv.err.used'));
    assert.equal(ctx.el.querySelector('#tv-code').value, 'BCDF-GHJK');
  });

  test('a code in the address that is none shows the form with its error', async () => {
    signedIn();
    const ctx = view({ path: '/tv', query: { user_code: 'AEIO-1234' } });
    await tv(ctx);
    assert.equal(ctx.el.querySelector('#tv-code-error').textContent, t('tv.err.invalid'));
    assert.equal(hits('/api/tv/device'), 0);
  });
});
