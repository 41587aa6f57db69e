// Start-up end to end in Chromium against the stand-in: a guest's first page, sign-in by redirect, the
// callback page, what the shell held for the page, windows that sign out together, the reachability
// probe, the language picker and the document title.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { installFakeShell, refuse } from '../../tools/fakeshell/fakeshell.mjs';
import { serveView, signInThroughShell, standinGet, standinSet, viewName } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
afterEach(async () => {
  world.standin.faults.clear();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

const headerState = (page) =>
  page.evaluate(() => ({
    picker: !!document.querySelector('#header [data-lang-pick]'),
    bell: !!document.querySelector('#header .bell'),
    bellCount: document.querySelector('#header [data-bell-count]')?.hidden === false ? document.querySelector('#header [data-bell-count]').textContent : null,
  }));

// The requests of a page to the API and the token endpoint, in order.
function apiLog(page) {
  const log = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/') || u.pathname.startsWith('/oauth/')) log.push(`${r.method()} ${u.pathname}`);
  });
  return log;
}

describe('a guest', () => {
  test('sees the home page with header, language picker and tab bar in the browser language', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    const problems = await watchPage(page);
    const requests = apiLog(page);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"] [data-news-card]');
    const frame = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      heading: document.querySelector('#header h1').textContent,
      logo: document.querySelector('#header .logo img').getAttribute('src'),
      picked: document.querySelector('#header [data-lang-pick]').value,
      languages: [...document.querySelectorAll('#header [data-lang-pick] option')].map((o) => o.value),
      tabs: [...document.querySelectorAll('#tabbar .tab')].map((a) => [a.getAttribute('href'), a.textContent, a.getAttribute('aria-current')]),
      nav: document.getElementById('tabbar').getAttribute('aria-label'),
      skip: document.querySelector('.skip').textContent,
      offline: document.getElementById('view').dataset.offline,
      busy: document.getElementById('view').getAttribute('aria-busy'),
    }));
    assert.deepEqual(frame, {
      lang: 'de',
      title: 'Start – veldaKorrin',
      heading: 'Start',
      logo: '/icons/logo.svg',
      picked: 'de',
      languages: ['de', 'en', 'fr', 'es', 'it', 'ru'],
      tabs: [
        ['/', 'Start', 'page'],
        ['/partien', 'Partien', null],
        ['/turniere', 'Turniere', null],
        ['/spielen', 'Spielen', null],
        ['/menue', 'Menü', null],
      ],
      nav: 'Hauptnavigation',
      skip: 'Zum Inhalt springen',
      offline: 'Offline',
      busy: null,
    });
    assert.deepEqual([...requests].sort(), ['GET /api/news/latest', 'GET /api/site/season'], 'a guest loads the news and no profile');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('switching the language keeps the typed values, keeps the focus on the picker and reloads nothing', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    await serveView(
      page,
      'account/register-page.js',
      `export default async function (ctx) {
         ctx.setHeader();
         ctx.el.innerHTML = '<form data-view="register"><input name="nick"><select name="land"><option>DE</option><option>AT</option></select><input type="checkbox" name="agb"></form>';
       }`,
    );
    await page.goto(world.standin.url + '/registrieren');
    await page.waitForSelector('#view [data-view="register"]');
    await page.evaluate(() => (window.__sameDocument = true));
    await page.fill('input[name="nick"]', 'neuling');
    await page.selectOption('select[name="land"]', 'AT');
    await page.check('input[name="agb"]');
    await page.focus('[data-lang-pick]');
    await page.selectOption('[data-lang-pick]', 'fr');
    await page.waitForFunction(() => document.documentElement.lang === 'fr' && document.activeElement?.matches('[data-lang-pick]'));
    const after = await page.evaluate(() => ({
      same: window.__sameDocument === true,
      nick: document.querySelector('input[name="nick"]').value,
      land: document.querySelector('select[name="land"]').value,
      agb: document.querySelector('input[name="agb"]').checked,
      tab: document.querySelector('#tabbar .tab').textContent,
      name: document.querySelector('#header .lp-name').textContent,
      stored: [localStorage.getItem('vk.lang'), localStorage.getItem('vk.langGuest')],
    }));
    assert.deepEqual(after, { same: true, nick: 'neuling', land: 'AT', agb: true, tab: 'Accueil', name: 'Français', stored: ['"fr"', 'true'] });
    await context.close();
  });

  test('the document title is the page name or the page\'s own title, followed by the product', async () => {
    const context = await world.browser.newContext({ locale: 'en-GB' });
    const page = await context.newPage();
    await serveView(page, 'menu/help-page.js', `export default async (ctx) => { ctx.setHeader('Hilfe & mehr', '/menue'); ctx.el.innerHTML = '<p data-view="help">…</p>'; }`);
    await page.goto(world.standin.url + '/partien');
    await page.waitForSelector('#view [data-view="games"]');
    assert.equal(await page.title(), 'Games – veldaKorrin');
    await page.click('#tabbar a[href="/menue"]');
    await page.waitForSelector('#view [data-view="menu"]');
    await page.evaluate(() => history.pushState({ d: 2 }, '', '/hilfe'));
    await page.evaluate(() => dispatchEvent(new PopStateEvent('popstate')));
    await page.waitForSelector('#view [data-view="help"]');
    assert.equal(await page.title(), 'Hilfe & mehr – veldaKorrin');
    assert.deepEqual(
      await page.evaluate(() => [document.querySelector('#header .htitle').textContent, document.querySelector('#header [data-back]').getAttribute('data-back')]),
      ['Hilfe & mehr', '/menue'],
    );
    await serveView(page, 'menu/tv-page.js', `export default async (ctx) => { ctx.setHeader(); ctx.el.innerHTML = '<p data-view="tv">…</p>'; }`);
    await page.goto(world.standin.url + '/tv');
    await page.waitForSelector('#view [data-view="tv"]');
    assert.equal(await page.title(), 'veldaKorrin', 'a page without tab and title');
    await context.close();
  });
});

test('what is plugged in at start: every late-bound hook and what it holds', async () => {
  const context = await world.browser.newContext();
  const page = await context.newPage();
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  const states = await page.evaluate(async () => (await import('/app/hooks.js')).hookStates());
  assert.deepEqual(states, {
    // Filled by the composition root.
    signInFinisher: 'plugged',
    miniBoard: 'plugged',
    reporter: 'plugged',
    loginChooser: 'plugged',
    // Plug-in points: the queue and the board style are their own modules; the live stream and the push offer plugged in.
    moveQueue: 'default',
    live: 'plugged',
    push: 'plugged',
    boardStyle: 'default',
  });
  await context.close();
});

test('the season of the day marks the logo and is asked for once a day', async () => {
  await standinSet(world.standin, 'demo', { season: 'xmas' });
  try {
    const context = await world.browser.newContext();
    const page = await context.newPage();
    const requests = apiLog(page);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#header .season.season-xmas');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.season'), '::before').content), '"🎄"');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vk.season')));
    assert.deepEqual(stored, { day: new Date().toISOString().slice(0, 10), theme: 'xmas' });
    await page.reload();
    await page.waitForSelector('#header .season-xmas');
    assert.equal(requests.filter((r) => r === 'GET /api/site/season').length, 1);
    await context.close();
  } finally {
    await standinSet(world.standin, 'demo', { season: null });
  }
});

describe('sign-in', () => {
  test('by redirect returns to the page it started from; the callback page asks for tokens before the profile', async () => {
    const context = await world.browser.newContext({ locale: 'en-GB' });
    const page = await context.newPage();
    const problems = await watchPage(page);
    await page.goto(world.standin.url + '/turniere?seite=2');
    await page.waitForSelector('#view [data-view="tournaments"]');
    assert.deepEqual(await headerState(page), { picker: true, bell: false, bellCount: null });
    // A view's "sign in again" button: the click policy starts a fresh sign-in to the current page.
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<button data-relogin id="relogin">Anmelden</button>'));
    await page.click('#relogin');
    await page.waitForURL(/\/oauth\/auth\?/);
    const authUrl = new URL(page.url());
    assert.equal(authUrl.searchParams.get('prompt'), 'login consent');
    const requests = apiLog(page);
    await page.fill('#nick', 'anna');
    await page.fill('#password', 'anna-demo');
    await page.click('#login');
    await page.waitForURL(world.standin.url + '/turniere?seite=2');
    await page.waitForSelector('#view [data-view="tournaments"]');
    await page.waitForFunction(() => document.querySelector('#header [data-bell-count]')?.textContent === '2');
    const signIn = requests.filter((r) => r === 'POST /oauth/token' || r === 'GET /api/auth/profile');
    assert.deepEqual(signIn, ['POST /oauth/token', 'GET /api/auth/profile'], 'no profile before the tokens');
    const state = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      tokens: !!localStorage.getItem('vk.secure.tokens'),
      lastUser: JSON.parse(localStorage.getItem('vk.lastUser'))?.nick,
      flow: sessionStorage.getItem('vk.oauthFlow'),
      title: document.title,
    }));
    assert.deepEqual(state, { lang: 'de', tokens: true, lastUser: 'anna', flow: null, title: 'Turniere – veldaKorrin' }, "the account's language is taken over");
    assert.deepEqual(await headerState(page), { picker: false, bell: true, bellCount: '2' });
    // The account's board settings are fetched past the cache and remembered for the member.
    await page.waitForFunction(() => localStorage.getItem('vk.boardAccount'));
    assert.ok(requests.includes('GET /api/me/board-settings'));
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('vk.boardAccount'))), { uid: 101, pieceSet: null, notation: null });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a callback with an error ends on the error page at "/"; kinds that matter are reported', async () => {
    const context = await world.browser.newContext({ locale: 'en-GB' });
    const page = await context.newPage();
    const requests = apiLog(page);
    const before = (await standinGet(world.standin, 'demo')).clientErrors.length;
    // The sign-in that waits for these callbacks.
    const waiting = () => sessionStorage.setItem('vk.oauthFlow', JSON.stringify({ verifier: 'v', state: 'abc', nonce: 'n', returnTo: '/' }));
    await page.addInitScript(`if (location.pathname !== '/oauth-callback') (${waiting})()`);
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await page.goto(world.standin.url + '/oauth-callback?error=access_denied&error_description=no&state=abc');
    await page.waitForSelector('#view .login-error');
    const shown = await page.evaluate(() => ({
      path: location.pathname + location.search,
      title: document.querySelector('#header .htitle').textContent,
      back: !!document.querySelector('#header [data-back]'),
      active: document.querySelectorAll('#tabbar [aria-current]').length,
      text: document.querySelector('.login-error p').textContent,
      focus: document.activeElement?.textContent,
      detail: document.querySelector('.login-error pre').textContent,
      note: !!document.querySelector('.login-error .report-note'),
    }));
    assert.deepEqual(shown, {
      path: '/',
      title: 'Login failed',
      back: false,
      active: 0,
      text: 'The login was cancelled.',
      focus: 'Log in again',
      detail: 'access_denied: no',
      note: false,
    });
    assert.ok(!requests.includes('GET /api/auth/profile'), 'the callback page loads no member');

    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await page.goto(world.standin.url + '/oauth-callback?error=server_error&state=abc');
    await page.waitForSelector('#view .login-error .report-note:not([hidden])');
    const reports = (await standinGet(world.standin, 'demo')).clientErrors.slice(before).map((r) => r.body);
    assert.equal(reports.length, 1);
    assert.equal(reports[0].code, 'login_server_error');
    assert.equal(reports[0].route, '/oauth-callback', 'the route carries no query');
    await context.close();
  });
});

describe('in the fake shell', () => {
  test('a queued sign-in redirect is handled after the first view is drawn', async () => {
    const context = await world.browser.newContext({ locale: 'en-GB' });
    const page = await context.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    let authUrl = null;
    shell.answer('open_auth', (a) => {
      authUrl = a.url; // the browser was opened; the answer comes later with a new start of the program
      return null;
    });
    await page.addInitScript(() => {
      window.__seen = [];
      new MutationObserver(() => {
        const v = document.querySelector('#view > [data-view], #view > .spinner-wrap');
        const what = v ? v.getAttribute('data-view') ?? 'spinner' : null;
        if (what && window.__seen.at(-1) !== what) window.__seen.push(what);
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(world.standin.url + '/spielen');
    await page.waitForSelector('#view [data-view="play"]');
    await page.evaluate(async () => (await import('/app/auth.js')).login('/spielen', { via: 'system' }));
    assert.ok(authUrl, 'the page asked the shell to open the sign-in');

    await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
    const callback = (await fetch(authUrl, { redirect: 'manual' })).headers.get('location');
    assert.match(callback, /^veldakorrin:\/\/oauth\/callback\?code=/);
    shell.queues.auth.push(callback);
    await page.goto(world.standin.url + '/');
    await page.waitForFunction(() => location.pathname === '/spielen' && document.querySelector('#view [data-view="play"]'));
    const seen = await page.evaluate(() => window.__seen);
    assert.deepEqual(seen, ['home', 'spinner', 'play'], 'home first, then the sign-in');
    assert.ok(shell.secureStore.get('tokens'), 'the token set is in the shell');
    assert.equal(await page.evaluate(() => localStorage.getItem('vk.secure.tokens')), null, 'and not in page storage');
    assert.deepEqual(await headerState(page), { picker: false, bell: true, bellCount: null });
    await context.close();
  });

  test('notification clicks and navigation requests pass the in-app path check', async () => {
    const context = await world.browser.newContext();
    const page = await context.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    shell.queues.click.push('/partien/7');
    await page.goto(world.standin.url + '/');
    await page.waitForFunction(() => location.pathname === '/partien/7');
    const rows = [
      ['click', '//evil.example/x', '/'],
      ['nav', '/spielen', '/spielen'],
      ['click', '/\\evil.example', '/'],
      ['nav', 'https://evil.example/', '/'],
      ['click', '/turniere/3?g=A', '/turniere/3?g=A'],
    ];
    for (const [kind, item, want] of rows) {
      if (want === '/') await page.evaluate(() => history.pushState({ d: 1 }, '', '/menue'));
      await shell.push(page, kind, item);
      await page.waitForFunction((w) => location.pathname + location.search === w, want);
    }
    await context.close();
  });

  test('a fresh sign-in goes to the way chooser; pages handed back by the sign-in window are shown in the app', async () => {
    const context = await world.browser.newContext();
    const page = await context.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    await page.goto(world.standin.url + '/turniere/5?g=A');
    await page.waitForSelector('#view [data-view="tournament"]');
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<button data-relogin id="relogin">x</button>'));
    await page.click('#relogin');
    await page.waitForSelector('#view [data-view="login"]');
    assert.equal(await page.evaluate(() => location.pathname + location.search), '/anmelden?next=%2Fturniere%2F5%3Fg%3DA&neu=1');
    assert.deepEqual(shell.named('open_auth'), [], 'the chooser decides the way');

    await shell.push(page, 'auth', world.standin.url + '/passwort/vergessen?nick=anna');
    await page.waitForFunction(() => location.pathname + location.search === '/passwort/vergessen?nick=anna');
    for (const item of ['https://evil.example/registrieren', world.standin.url + '/oauth/auth?x=1']) {
      await shell.push(page, 'auth', item);
      await page.waitForTimeout(150);
      assert.equal(await page.evaluate(() => location.pathname), '/passwort/vergessen', `${item} is ignored`);
    }
    await context.close();
  });

  test('a keyring that refuses the sign-in: the error page says what to start or unlock', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    signInThroughShell(shell);
    shell.answer('secure_set', () => refuse('keychain'));
    await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
    await page.waitForSelector('#view .login-error');
    assert.deepEqual(
      await page.evaluate(() => ({
        text: document.querySelector('.login-error p').textContent,
        detail: document.querySelector('.login-error pre').textContent,
      })),
      {
        text: 'Die Anmeldung konnte nicht im Schlüsselbund Ihres Desktops gespeichert werden. Bitte sorgen Sie dafür, dass ein Schlüsselbund-Dienst (zum Beispiel GNOME Keyring) läuft und entsperrt ist, und melden Sie sich dann erneut an.',
        detail: 'storage: keychain',
      },
    );
    assert.equal(shell.secureStore.has('tokens'), false);
    await context.close();
  });

  test('a callback link that no sign-in of the page waits for changes nothing for a signed-in member', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    signInThroughShell(shell);
    await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    await page.evaluate(async () => (await import('/app/auth.js')).login('/partien', { via: 'system' }));
    await page.waitForFunction(() => location.pathname === '/partien' && document.querySelector('#header .bell'));
    const tokens = shell.secureStore.get('tokens');
    assert.ok(tokens, 'anna is signed in');

    // What a forged "veldakorrin://oauth/callback?…" link hands the page through the shell's queue.
    for (const forged of [
      'veldakorrin://oauth/callback?code=evil&state=forged',
      'veldakorrin://oauth/callback?error=access_denied&state=forged',
      'veldakorrin://oauth/callback',
    ]) {
      await shell.push(page, 'auth', forged);
      await page.waitForTimeout(300);
      assert.deepEqual(
        await page.evaluate(() => ({
          path: location.pathname,
          error: !!document.querySelector('.login-error'),
          spinner: !!document.querySelector('#view > .spinner-wrap'),
          view: document.querySelector('#view [data-view]')?.getAttribute('data-view'),
        })),
        { path: '/partien', error: false, spinner: false, view: 'games' },
        forged,
      );
      assert.equal(shell.secureStore.get('tokens'), tokens, `${forged}: the stored set stays`);
    }
    assert.deepEqual(shell.named('secure_remove'), [], 'nothing was removed from the store');
    await context.close();
  });

  test('signing out in one window turns the other window to guest without a reload', async () => {
    const context = await world.browser.newContext({ locale: 'en-GB' });
    const shell = await installFakeShell(context, { env: { apiBase: world.standin.url } });
    signInThroughShell(shell);
    await standinSet(world.standin, 'oauth', { autoLogin: 'bert' });
    const a = await context.newPage();
    await a.goto(world.standin.url + '/');
    await a.waitForSelector('#view [data-view="home"]');
    await a.evaluate(async () => (await import('/app/auth.js')).login('/partien', { via: 'system' }));
    await a.waitForFunction(() => location.pathname === '/partien' && document.querySelector('#header .bell'));

    const b = await context.newPage();
    await b.goto(world.standin.url + '/turniere');
    await b.waitForSelector('#header .bell');
    await b.evaluate(() => (window.__sameDocument = true));
    assert.equal(await a.evaluate(async () => (await import('/app/auth.js')).logout()), false, 'the shell stays in the page');
    await b.waitForSelector('#header [data-lang-pick]');
    assert.equal(await b.evaluate(() => window.__sameDocument), true);
    assert.equal(shell.secureStore.has('tokens'), false);
    await context.close();
  });
});

test('with the API unreachable the page probes every 20 s while visible and sends queued moves once it is back', async () => {
  const context = await world.browser.newContext({ locale: 'en-GB' });
  await context.clock.install();
  const page = await context.newPage();
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  // The page leaves for the sign-in and comes back signed in.
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  // The badges are in; nothing else asks the API by itself from here on.
  await page.waitForFunction(() => document.querySelector('#header [data-bell-count]')?.textContent === '2');
  await page.evaluate(async () => {
    window.__flushes = 0;
    (await import('/app/main.js')).plug('moveQueue', {
      flush: async () => {
        window.__flushes++;
        return [];
      },
    });
  });
  const health = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/health') health.push(r.url());
  });

  world.standin.faults.add({ path: '/health', status: 503 });
  world.standin.faults.add({ path: '/api/*', status: 502 });
  const code = await page.evaluate(async () =>
    (await import('/app/api.js')).get('/api/games/mine', undefined, { retry: false }).catch((e) => e.code),
  );
  assert.equal(code, 'http_502');
  assert.equal(await page.evaluate(async () => (await import('/app/store.js')).store.get('reachable')), false);

  await context.clock.pauseAt(Date.now() + 5000);
  const settle = () => page.waitForTimeout(150);
  await context.clock.runFor(20000);
  await settle();
  assert.equal(health.length, 1, 'one probe after 20 s');
  await context.clock.runFor(20000);
  await settle();
  assert.equal(health.length, 2);

  await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true }));
  await context.clock.runFor(40000);
  await settle();
  assert.equal(health.length, 2, 'no probe while hidden');
  await page.evaluate(() => delete document.visibilityState);

  world.standin.faults.clear();
  await context.clock.runFor(20000);
  await page.waitForFunction(() => window.__flushes === 1);
  assert.equal(health.length, 3);
  assert.equal(await page.evaluate(async () => (await import('/app/store.js')).store.get('reachable')), true);
  await context.clock.runFor(60000);
  await settle();
  assert.equal(health.length, 3, 'the probe stopped');
  assert.equal(await page.evaluate(() => window.__flushes), 1, 'sent once');
  await context.close();
});
