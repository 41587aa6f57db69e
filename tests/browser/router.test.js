// The router and the view contract in Chromium: unknown paths, overtaken views, clean-up order, the error
// page and its report, stale modules, the click policy of the shell and secondary windows.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { loggingView, serveView, standinGet, viewName } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();

async function open(path, { shell = null, locale = 'en-GB' } = {}) {
  const context = await world.browser.newContext({ locale });
  const page = await context.newPage();
  const fake = shell ? await installFakeShell(page, { env: { apiBase: world.standin.url, ...shell } }) : null;
  return { context, page, shell: fake, go: () => page.goto(world.standin.url + path) };
}

const where = (page) => page.evaluate(() => location.pathname + location.search);

test('unknown paths become "/" and draw home; a trailing slash is dropped for matching', async () => {
  const { context, page } = await open('/');
  const rows = [
    ['/unbekannt?x=1', '/', 'home'],
    ['/partien/12/x', '/', 'home'],
    ['/spieler/%E0%A4%A', '/', 'home'],
    ['/partien/', '/partien/', 'games'],
    ['/konto/mitgliedschaft', '/konto/mitgliedschaft', 'membership'],
    ['/konto/profil', '/konto/profil', 'account'],
  ];
  for (const [path, address, view] of rows) {
    await page.goto(world.standin.url + path);
    await page.waitForSelector(`#view [data-view="${view}"]`);
    assert.equal(await where(page), address, path);
  }
  await context.close();
});

describe('drawings', () => {
  test('a slow view overtaken by a later navigation draws nothing and is not installed; clean-up runs before the next view loads', async () => {
    const { context, page, go } = await open('/');
    await serveView(page, 'community/home-page.js', loggingView('home'));
    const games = await serveView(page, 'game/games-page.js', loggingView('games', { draw: 'LANGSAM' }), { hold: true });
    await serveView(page, 'community/tournaments-page.js', loggingView('tournaments'));
    await serveView(page, 'menu/menu-page.js', loggingView('menu'));
    await go();
    await page.waitForSelector('#view [data-view="home"]');

    await page.click('#tabbar a[href="/partien"]');
    await page.waitForFunction(() => document.getElementById('view').getAttribute('aria-busy') === 'true');
    assert.equal(games.requested.count, 1, 'the games view is being fetched');
    await page.click('#tabbar a[href="/turniere"]');
    await page.waitForSelector('#view [data-view="tournaments"]');
    games.release();
    await page.waitForFunction(() => window.__log.includes('load games'));
    await page.waitForTimeout(100);
    assert.equal(await viewName(page), 'tournaments', 'the late module does not replace the current view');
    assert.equal(await page.evaluate(() => document.getElementById('view').textContent.includes('LANGSAM')), false);
    assert.equal(await page.evaluate(() => document.getElementById('view').hasAttribute('aria-busy')), false);

    await page.click('#tabbar a[href="/menue"]');
    await page.waitForSelector('#view [data-view="menu"]');
    assert.deepEqual(await page.evaluate(() => window.__log), [
      'load home',
      'draw home',
      'clean home',
      'load tournaments',
      'draw tournaments',
      'load games',
      'clean tournaments',
      'load menu',
      'draw menu',
    ]);
    assert.equal(await where(page), '/menue');
    await context.close();
  });

  test('a navigation from a scrolled view draws the next one at the top', async () => {
    const { context, page, go } = await open('/');
    const tall = '<div style="height:5000px"></div>';
    await serveView(page, 'community/home-page.js', loggingView('home', { draw: tall }));
    await serveView(page, 'game/games-page.js', loggingView('games', { draw: tall }));
    await go();
    await page.waitForSelector('#view [data-view="home"]');
    const scrolled = () =>
      page.evaluate(() => {
        const scroller = document.getElementById('scroller');
        return Math.max(window.scrollY, scroller ? scroller.scrollTop : 0, document.getElementById('view').scrollTop);
      });
    await page.evaluate(() => {
      window.scrollTo(0, 2000);
      const scroller = document.getElementById('scroller');
      if (scroller) scroller.scrollTop = 2000;
    });
    assert.ok((await scrolled()) > 0, 'the home view was scrolled');
    await page.click('#tabbar a[href="/partien"]');
    await page.waitForSelector('#view [data-view="games"]');
    assert.equal(await scrolled(), 0);
    await context.close();
  });

  test('a view that is overtaken while it draws gets its clean-up run at once', async () => {
    const { context, page, go } = await open('/spielen');
    await serveView(
      page,
      'community/play-page.js',
      `export default async (ctx) => {
         window.__log = ['draw play'];
         await new Promise((r) => (window.__finishPlay = r));
         if (ctx.isCurrent()) ctx.el.innerHTML = '<p data-view="play">zu spät</p>';
         return () => window.__log.push('clean play');
       }`,
    );
    await go();
    await page.waitForFunction(() => typeof window.__finishPlay === 'function');
    await page.click('#tabbar a[href="/turniere"]');
    await page.waitForSelector('#view [data-view="tournaments"]');
    await page.evaluate(() => window.__finishPlay());
    await page.waitForFunction(() => window.__log.includes('clean play'));
    assert.equal(await viewName(page), 'tournaments');
    await context.close();
  });

  test('a view that fails shows the error page, and the error is reported without the query', async () => {
    const { context, page } = await open('/');
    await serveView(page, 'menu/feedback-page.js', `export default async () => { null.kaputt; };`);
    const before = (await standinGet(world.standin, 'demo')).clientErrors.length;
    await page.goto(world.standin.url + '/feedback?token=GEHEIM');
    await page.waitForSelector('#view .error-page .report-note:not([hidden])');
    const shown = await page.evaluate(() => ({
      text: document.querySelector('.error-page p').textContent,
      reload: document.querySelector('.error-page [data-reload]').textContent,
      home: document.querySelector('.error-page a[href="/"]').textContent,
      summary: document.querySelector('.error-page summary').textContent,
      detail: document.querySelector('.error-page pre').textContent,
    }));
    assert.deepEqual(shown, {
      text: 'Something went wrong.',
      reload: 'Reload',
      home: 'Go to the home page',
      summary: 'Technical details',
      detail: "TypeError: Cannot read properties of null (reading 'kaputt')",
    });
    const reports = (await standinGet(world.standin, 'demo')).clientErrors.slice(before);
    assert.equal(reports.length, 1);
    assert.deepEqual(reports[0].body, {
      code: 'js_TypeError',
      message: "Cannot read properties of null (reading 'kaputt')",
      route: '/feedback',
      appVersion: 'dev',
      platform: 'web',
    });
    assert.equal(reports[0].authorised, false, 'a guest reports without a token');
    await context.close();
  });

  test('a stale module reloads the page once; failing again within the minute shows the error page', async () => {
    const { context, page } = await open('/');
    await page.addInitScript(() => sessionStorage.setItem('loads', String(Number(sessionStorage.getItem('loads') ?? 0) + 1)));
    await serveView(page, 'menu/help-page.js', 'gone', { status: 404 });
    const problems = await watchPage(page);
    const before = (await standinGet(world.standin, 'demo')).clientErrors.length;
    await page.goto(world.standin.url + '/hilfe');
    await page.waitForSelector('#view .error-page');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('loads')), '2', 'one automatic reload');
    assert.ok(await page.evaluate(() => Number(sessionStorage.getItem('vk.autoReload')) > 0));
    assert.match(await page.evaluate(() => document.querySelector('.error-page pre').textContent), /dynamically imported module/);
    await page.waitForSelector('#view .error-page .report-note:not([hidden])');
    const reports = (await standinGet(world.standin, 'demo')).clientErrors.slice(before);
    assert.equal(reports.length, 1, 'the failure before the reload was not reported');
    assert.doesNotMatch(reports[0].body.message, /\?/);
    assert.ok(problems.length >= 1);
    await context.close();
  });
});

describe('view modules that do not load', () => {
  test('offline, a tab whose module never loaded keeps the page and shows the offline state; online again draws the view', async () => {
    const { context, page, go } = await open('/');
    const before = (await standinGet(world.standin, 'demo')).clientErrors.length;
    await go();
    await page.waitForSelector('#view [data-view="home"]');
    await page.evaluate(() => (window.__samePage = true));
    await context.setOffline(true);
    await page.click('#tabbar a[href="/turniere"]');
    await page.waitForSelector('#view [data-state="offline"]');
    const shown = () =>
      page.evaluate(() => ({
        samePage: window.__samePage === true,
        address: location.pathname,
        tab: document.querySelector('#tabbar [aria-current="page"]')?.getAttribute('href'),
        text: document.querySelector('#view [data-state="offline"] p').textContent,
        offlineMark: document.body.classList.contains('is-offline'),
        reloaded: sessionStorage.getItem('vk.autoReload'),
      }));
    const offline = {
      samePage: true,
      address: '/turniere',
      tab: '/turniere',
      text: 'No connection to the server. Please check your internet connection.',
      offlineMark: true,
      reloaded: null,
    };
    assert.deepEqual(await shown(), offline);

    // A retry while still offline comes back to the same state.
    await page.click('#view [data-retry]');
    await page.waitForFunction(() => !document.getElementById('view').hasAttribute('aria-busy'));
    await page.waitForSelector('#view [data-state="offline"]');
    assert.deepEqual(await shown(), offline);

    await context.setOffline(false);
    await page.waitForSelector('#view [data-view="tournaments"]');
    assert.equal(await page.evaluate(() => window.__samePage), true, 'drawn in the same page, without a reload');
    assert.equal((await standinGet(world.standin, 'demo')).clientErrors.length, before, 'being offline is not reported');
    await context.close();
  });

  test('a module missing from the page\'s own build shows the error page at once; under a new build the page reloads once', async () => {
    const { context, page, go } = await open('/');
    await page.addInitScript(() => sessionStorage.setItem('loads', String(Number(sessionStorage.getItem('loads') ?? 0) + 1)));
    await serveView(page, 'menu/help-page.js', 'gone', { status: 404 });
    await go();
    await page.waitForSelector('#view [data-view="home"]');
    // The build the page started with is read once the first view stands.
    await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/version.json')));
    const toHelp = async () => {
      await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<a id="to-help" href="/hilfe">Hilfe</a>'));
      await page.click('#to-help');
    };
    await toHelp();
    await page.waitForSelector('#view .error-page');
    assert.deepEqual(await page.evaluate(() => [sessionStorage.getItem('loads'), sessionStorage.getItem('vk.autoReload')]), ['1', null]);

    await page.route('**/version.json', (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify({ commit: 'neu' }) }));
    await page.click('#tabbar a[href="/"]');
    await page.waitForSelector('#view [data-view="home"]');
    await toHelp();
    await page.waitForFunction(() => sessionStorage.getItem('loads') === '2');
    await page.waitForSelector('#view .error-page');
    assert.ok(await page.evaluate(() => Number(sessionStorage.getItem('vk.autoReload')) > 0), 'one automatic reload');
    await context.close();
  });
});

describe('click policy', () => {
  const LINKS = `
    <a id="game" href="/partien/77">Partie 77</a>
    <a id="analysis" href="/partien/77/analyse">Analyse</a>
    <a id="ext" href="https://example.org/a?b=1">extern</a>
    <a id="mail" href="mailto:info%40veldakorrin.de">Mail</a>
    <a id="api" href="/api/x">API</a>
    <a id="file" href="/vendor/pieces/sets.json">Datei</a>
    <a id="tools" href="/hilfsmittel?x=1">Hilfsmittel</a>`;

  async function withLinks(page) {
    await page.waitForSelector('#view [data-view]');
    await page.evaluate((links) => {
      document.getElementById('view').insertAdjacentHTML('beforeend', links);
      // Records whether the page took a click over, and keeps the browser from leaving in any case.
      window.__taken = null;
      if (!window.__recording) {
        window.__recording = true;
        addEventListener('click', (e) => {
          window.__taken = e.defaultPrevented;
          e.preventDefault();
        });
      }
    }, LINKS);
  }

  test('in the shell: Ctrl-click opens a game in its own window, a plain click navigates in place', async () => {
    const { context, page, shell, go } = await open('/', { shell: {} });
    await go();
    await withLinks(page);
    await page.click('#game', { modifiers: ['Control'] });
    const opened = await shell.waitFor('open_window');
    assert.deepEqual(opened.a, { path: '/partien/77', key: 'partie-77', title: 'Game 77' });
    assert.equal(await where(page), '/');

    await page.click('#analysis', { button: 'right' });
    await page.waitForSelector('.ctx-menu button:focus');
    assert.equal(await page.textContent('.ctx-menu'), 'Open in new window');
    await page.click('.ctx-menu button');
    await page.waitForFunction(() => !document.querySelector('.ctx-menu'));
    assert.deepEqual(shell.named('open_window').at(-1).a, { path: '/partien/77/analyse', key: 'testbrett-77', title: 'Free analysis' });
    await page.click('#analysis', { button: 'right' });
    await page.waitForSelector('.ctx-menu');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.ctx-menu'));
    assert.equal(shell.named('open_window').length, 2);

    const entries = await page.evaluate(() => history.length);
    await page.click('#game');
    await page.waitForSelector('#view [data-view="game"]');
    assert.equal(await where(page), '/partien/77');
    assert.equal(await page.evaluate(() => history.length), entries, 'the shell\'s window keeps one entry');
    await context.close();
  });

  test('in the shell: the Menu key on a game row opens the window menu; Escape gives the focus back to the row', async () => {
    const { context, page, shell, go } = await open('/partien', { shell: {} });
    await go();
    await page.waitForSelector('#view a.game-row + a.game-row');
    await page.focus('#view a.game-row');
    const row = await page.getAttribute('#view a.game-row', 'href');
    // [how the menu goes, what has the focus then]: a press outside places the focus itself.
    const closings = [
      ['a press outside', (p) => p.mouse.click(2, 2), null],
      ['its entry', (p) => p.keyboard.press('Enter'), row],
      ['Escape', (p) => p.keyboard.press('Escape'), row],
    ];
    for (const [how, close, focused] of closings) {
      await page.focus(`#view a.game-row[href="${row}"]`);
      await page.keyboard.press('ContextMenu');
      await page.waitForSelector('.ctx-menu button:focus');
      await close(page);
      await page.waitForFunction(() => !document.querySelector('.ctx-menu'));
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('href')), focused, how);
    }
    assert.equal(shell.named('open_window').length, 1, 'only the entry opened a window');
    await page.keyboard.press('Tab');
    assert.equal(
      await page.evaluate(() => document.activeElement.closest('a.game-row')?.previousElementSibling?.getAttribute('href')),
      row,
      'Tab goes on to the next row',
    );
    await context.close();
  });

  test('in the shell: external and mail links open only after the confirmation; API and file links are the browser\'s', async () => {
    const { context, page, shell, go } = await open('/', { shell: {} });
    await go();
    await withLinks(page);
    await page.click('#ext');
    await page.waitForSelector('dialog.dialog[open]');
    assert.deepEqual(
      await page.evaluate(() => [
        document.querySelector('.dialog-title').textContent,
        document.querySelector('.link-target strong').textContent,
        document.querySelector('.link-full').textContent,
      ]),
      ['Open this link in your browser?', 'example.org', 'https://example.org/a?b=1'],
    );
    assert.deepEqual(shell.opened, [], 'nothing opens before the confirmation');
    await page.click('dialog.dialog button[value="yes"]');
    await page.waitForFunction(() => !document.querySelector('dialog.dialog'));
    await shell.waitFor('open_external');
    assert.deepEqual(shell.opened, ['https://example.org/a?b=1']);

    await page.click('#mail');
    await page.waitForSelector('dialog.dialog[open]');
    assert.equal(await page.textContent('.link-target strong'), 'info@veldakorrin.de');
    await page.click('dialog.dialog button[value="no"]');
    await page.waitForFunction(() => !document.querySelector('dialog.dialog'));
    assert.equal(shell.opened.length, 1, 'cancelled: nothing opened');

    for (const id of ['api', 'file']) {
      await page.click(`#${id}`);
      assert.equal(await page.evaluate(() => window.__taken), false, `${id} is left to the browser`);
    }
    await page.click('#tools');
    await page.waitForSelector('#view [data-view="tools"]');
    assert.equal(await where(page), '/hilfsmittel?x=1');
    await context.close();
  });

  test('in a browser: external links are the browser\'s; data-back goes back through the history', async () => {
    const { context, page, go } = await open('/');
    await go();
    await withLinks(page);
    await page.click('#ext');
    assert.equal(await page.evaluate(() => window.__taken), false);
    assert.equal(await page.evaluate(() => !!document.querySelector('dialog')), false);
    await page.click('#game', { modifiers: ['Control'] });
    assert.equal(await page.evaluate(() => window.__taken), false, 'a new tab is the browser\'s');

    await page.click('#tabbar a[href="/menue"]');
    await page.waitForSelector('#view [data-view="menu"]');
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<button id="back" data-back="/spielen">x</button>'));
    await page.click('#back');
    await page.waitForSelector('#view [data-view="home"]');
    assert.equal(await where(page), '/');
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<button id="back" data-back="/spielen">x</button>'));
    const entries = await page.evaluate(() => history.length);
    await page.click('#back');
    await page.waitForSelector('#view [data-view="play"]');
    assert.equal(await page.evaluate(() => history.length), entries, 'without history the parent replaces the entry');
    await context.close();
  });
});

describe('history steps', () => {
  // A frame of its own document that does to the window's history what the page asks of it, without any click:
  // a number steps by it, {push} adds an entry of the frame's, {hashes: n} changes its fragment n times.
  async function withStepFrame(page) {
    await page.route(world.standin.url + '/__step-frame.html', (route) =>
      route.fulfill({
        contentType: 'text/html',
        body: `<!doctype html><script>
addEventListener('message', async (e) => {
  const ask = e.data;
  if (typeof ask === 'number') history.go(ask);
  else if (ask.push) history.pushState({ frame: history.length }, '', '?pushed=' + history.length);
  else for (let i = 1; i <= ask.hashes; i++) {
    location.hash = 'f' + i;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  parent.postMessage('stepped', '*');
});
addEventListener('popstate', () => parent.postMessage('moved', '*'));</script>`,
      }),
    );
    await page.evaluate(async (src) => {
      const frame = document.createElement('iframe');
      frame.src = src;
      await new Promise((resolve) => {
        frame.onload = resolve;
        document.body.append(frame);
      });
      window.__moved = 0;
      addEventListener('message', (e) => {
        if (e.data === 'moved') window.__moved++;
      });
      window.__frameStep = (ask) =>
        new Promise((resolve) => {
          addEventListener('message', function stepped(e) {
            if (e.data !== 'stepped') return;
            removeEventListener('message', stepped);
            // The traversal is queued behind the frame's task; one more turn lets it arrive or be refused.
            setTimeout(resolve, 0);
          });
          frame.contentWindow.postMessage(ask, '*');
        });
    }, world.standin.url + '/__step-frame.html');
  }

  // The member follows a link of the page to `path`.
  const follow = (page, path) =>
    page.evaluate((p) => {
      const a = Object.assign(document.createElement('a'), { href: p, textContent: p });
      document.getElementById('view').append(a);
      a.click();
    }, path);

  // From the menu, the member follows links to the help and on to the feedback form.
  async function menuHelpFeedback(page) {
    await page.waitForSelector('#view [data-view="menu"]');
    await follow(page, '/hilfe');
    await page.waitForSelector('#view [data-view="help"]');
    await follow(page, '/feedback');
    await page.waitForFunction(() => location.pathname === '/feedback' && document.querySelector('#view form'));
  }

  // Records every view drawn and every popstate from now on.
  const watchDrawings = (page) =>
    page.evaluate(() => {
      window.__drawn = [];
      window.__popstates = 0;
      addEventListener('popstate', () => window.__popstates++);
      new MutationObserver(() => window.__drawn.push(location.pathname)).observe(document.getElementById('view'), { childList: true });
    });

  test('in a browser: a frame\'s history.back() leaves the page; the back button and the browser\'s back go', async () => {
    const { context, page, go } = await open('/menue');
    await go();
    await menuHelpFeedback(page);
    await withStepFrame(page);
    await watchDrawings(page);
    for (const delta of [-1, -2]) {
      await page.evaluate((d) => window.__frameStep(d), delta);
      await page.waitForFunction(() => history.state?.d === 2);
      assert.equal(await where(page), '/feedback', `the frame's step by ${delta}`);
    }
    assert.deepEqual(await page.evaluate(() => window.__drawn), [], 'no other view was drawn meanwhile');

    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="help"]');
    await page.evaluate(() => window.__frameStep(1));
    await page.waitForFunction(() => history.state?.d === 1);
    assert.equal(await where(page), '/hilfe', 'nor a step forward');
    await page.goBack();
    await page.waitForSelector('#view [data-view="menu"]');
    assert.equal(await where(page), '/menue', 'the browser\'s back button');
    await context.close();
  });

  test('in the shell: the window keeps one entry, so no frame\'s step moves it; the back arrow goes the page\'s own way', async () => {
    const { context, page, go } = await open('/menue', { shell: {} });
    await go();
    await page.waitForSelector('#view [data-view="menu"]');
    const entries = await page.evaluate(() => history.length);
    await withStepFrame(page);
    // The frame pushes after each of the member's steps, so older entries keep older addresses of the page.
    for (const [path, view] of [['/hilfe', 'help'], ['/spieler', 'players'], ['/feedback', 'feedback']]) {
      await follow(page, path);
      await page.waitForSelector(`#view [data-view="${view}"], #view form`);
      await page.waitForFunction((p) => location.pathname === p, path);
      await page.evaluate(() => window.__frameStep({ push: true }));
    }
    await page.waitForFunction(() => document.querySelector('#view form') && !document.getElementById('view').hasAttribute('aria-busy'));
    assert.equal(await page.evaluate(() => history.length), entries + 3, 'only the frame\'s own entries were added');
    await watchDrawings(page);
    const focused = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 60));
    for (const delta of [-1, -2, 2]) {
      const before = await page.evaluate(() => window.__moved);
      await page.evaluate((d) => window.__frameStep(d), delta);
      await page.waitForFunction((n) => window.__moved > n, before);
      assert.equal(await page.evaluate(() => location.pathname + location.search + location.hash), '/feedback', `the frame's step by ${delta}`);
    }
    // WebKit keeps the page's address of the moment in each entry a frame adds: a frame's step back then arrives at
    // the page with an old address. The page stays, and puts its own address back.
    await page.evaluate(() => {
      history.replaceState(null, '', '/hilfe');
      history.pushState(null, '', '/feedback');
    });
    await page.evaluate(() => window.__frameStep(-1));
    await page.waitForFunction(() => window.__popstates > 0);
    await page.waitForFunction(() => location.pathname === '/feedback');
    assert.deepEqual(await page.evaluate(() => window.__drawn), [], 'no view was drawn');
    assert.equal(await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 60)), focused, 'nothing was focused');

    // The page's own back arrow, and a fragment of the page, which adds no entry either.
    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="players"]');
    await follow(page, '/spieler#liste');
    await page.waitForFunction(() => location.hash === '#liste');
    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="help"]');
    assert.equal(await where(page), '/hilfe');
    assert.equal(await page.evaluate(() => history.length), entries + 3);
    await context.close();
  });

  test('in the shell: a frame\'s fragments do not swallow the back arrow, and a reload keeps the way back', async () => {
    const { context, page, go } = await open('/menue', { shell: {} });
    await go();
    await menuHelpFeedback(page);
    await withStepFrame(page);
    await page.evaluate(() => window.__frameStep({ hashes: 10 }));
    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="help"]');
    assert.equal(await where(page), '/hilfe');

    await page.reload();
    await page.waitForSelector('#view [data-view="help"]');
    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="menu"]');
    assert.equal(await where(page), '/menue');
    await context.close();
  });

  test('in the shell: a stored way back holding addresses of another host skips them, and the back arrow never throws', async () => {
    const { context, page, go } = await open('/menue', { shell: {} });
    const problems = await watchPage(page);
    await go();
    await menuHelpFeedback(page);
    // What a script of the origin could write into the tab's storage before a reload.
    await page.evaluate(() =>
      sessionStorage.setItem('vk.wayBack', JSON.stringify(['/menue', '/spieler', '/\\evil.example/x', '/\t/evil.example/', '/hilfe'])),
    );
    await page.reload();
    await page.waitForFunction(() => location.pathname === '/feedback' && document.querySelector('#view form'));
    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="help"]');
    // An address the window refuses all the same is passed over: the press still goes back.
    await page.evaluate(() => {
      const replace = history.replaceState.bind(history);
      history.replaceState = (state, title, url) => {
        if (url === '/spieler') throw new DOMException('refused', 'SecurityError');
        return replace(state, title, url);
      };
    });
    await page.click('header [data-back]');
    await page.waitForSelector('#view [data-view="menu"]');
    assert.equal(await where(page), '/menue');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

test('a secondary window shows its own paths and hands every other one to the main window', async () => {
  const { context, page, shell, go } = await open('/partien/7', {
    shell: { windowRole: 'secondary', windowKey: 'partie-7', closeRequest: false },
  });
  await go();
  await page.waitForSelector('#view [data-view="game"]');
  const frame = await page.evaluate(() => ({
    secondary: document.body.classList.contains('is-secondary'),
    tabbar: getComputedStyle(document.getElementById('tabbar')).display,
    picker: !!document.querySelector('[data-lang-pick]'),
    bell: !!document.querySelector('.bell'),
  }));
  assert.deepEqual(frame, { secondary: true, tabbar: 'none', picker: false, bell: false });
  await page.evaluate(() =>
    document.getElementById('view').insertAdjacentHTML('beforeend', '<a id="list" href="/partien">Liste</a><a id="log" href="/partien/7/bedenkzeit">Bedenkzeit</a>'),
  );
  await page.click('#list');
  await shell.waitFor('open_in_main');
  assert.deepEqual(shell.named('open_in_main').map((m) => m.a), [{ path: '/partien' }]);
  assert.equal(await where(page), '/partien/7', 'the secondary window stays');
  await page.click('#log');
  await page.waitForSelector('#view [data-view="timeLog"]');
  assert.equal(await where(page), '/partien/7/bedenkzeit');
  assert.deepEqual(shell.commands.filter((m) => m.c.startsWith('take_')), [], 'a secondary window pulls no queue');
  await context.close();
});
