// The look in Chromium, read from computed styles: themes against the system's preference, board
// colours, the narrow layout of the guest picker and the frame of a secondary window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { signInAt, standinSet, visit } from './app-harness.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

// Opens "/" with the given system preference and device preferences; answers the page.
async function open({ colorScheme = 'light', prefs = {}, viewport = { width: 800, height: 600 }, shell = null } = {}) {
  const context = await world.browser.newContext({ colorScheme, viewport, locale: 'de-DE' });
  const page = await context.newPage();
  if (shell) await installFakeShell(page, { env: { apiBase: world.standin.url, ...shell } });
  await page.addInitScript((p) => {
    for (const [k, v] of Object.entries(p)) localStorage.setItem('vk.' + k, JSON.stringify(v));
  }, prefs);
  await page.goto(world.standin.url + (shell?.windowRole === 'secondary' ? '/partien/7' : '/'));
  await page.waitForSelector('#view [data-view]');
  return { context, page };
}

const look = (page) =>
  page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    const v = (name) => root.getPropertyValue(name).trim();
    return {
      theme: document.documentElement.getAttribute('data-theme'),
      bg: getComputedStyle(document.body).backgroundColor,
      text: v('--c-text'),
      scheme: root.colorScheme,
      selectScheme: getComputedStyle(document.querySelector('[data-lang-pick]') ?? document.body).colorScheme,
      themeColor: document.querySelector('meta[name="theme-color"]').content,
      light: v('--sq-light'),
      dark: v('--sq-dark'),
    };
  });

test('themes: the system decides without a choice; a chosen theme wins over the system', async () => {
  const rows = [
    // [system, chosen theme, background, text token, colour scheme, theme colour]
    ['dark', undefined, 'rgb(14, 21, 34)', '#e7ecf5', 'light dark', '#0f2240'],
    ['light', undefined, 'rgb(243, 245, 249)', '#1c2433', 'light dark', '#2a4d80'],
    ['dark', 'light', 'rgb(243, 245, 249)', '#1c2433', 'light', '#2a4d80'],
    ['light', 'dark', 'rgb(14, 21, 34)', '#e7ecf5', 'dark', '#0f2240'],
    ['dark', 'auto', 'rgb(14, 21, 34)', '#e7ecf5', 'light dark', '#0f2240'],
  ];
  for (const [system, theme, bg, text, scheme, themeColor] of rows) {
    const { context, page } = await open({ colorScheme: system, prefs: theme ? { theme } : {} });
    const l = await look(page);
    const why = `${system} system, theme ${theme}`;
    assert.equal(l.bg, bg, why);
    assert.equal(l.text, text, why);
    assert.equal(l.scheme, scheme, why);
    assert.equal(l.selectScheme, scheme, `${why}: native lists`);
    assert.equal(l.themeColor, themeColor, why);
    await context.close();
  }
});

test('the first paint has the theme that will apply: the stored theme holds before the modules have run', async () => {
  const rows = [
    // [system, stored theme, page background, theme colour]
    ['light', 'dark', 'rgb(14, 21, 34)', '#0f2240'],
    ['dark', 'light', 'rgb(243, 245, 249)', '#2a4d80'],
    ['dark', undefined, 'rgb(14, 21, 34)', '#0f2240'],
    ['light', 'auto', 'rgb(243, 245, 249)', '#2a4d80'],
  ];
  for (const [system, theme, bg, themeColor] of rows) {
    const why = `${system} system, theme ${theme}`;
    const context = await world.browser.newContext({ colorScheme: system, viewport: { width: 800, height: 600 }, locale: 'de-DE' });
    // The application's module is held back: what shows now is what the page paints before any module ran.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await context.route('**/app/main.js', async (route) => {
      await held;
      await route.continue();
    });
    const page = await context.newPage();
    if (theme) await page.addInitScript((t) => localStorage.setItem('vk.theme', JSON.stringify(t)), theme);
    await page.goto(world.standin.url + '/', { waitUntil: 'commit' });
    await page.waitForFunction(() => document.readyState !== 'loading' && getComputedStyle(document.documentElement).getPropertyValue('--c-bg').trim() !== '');
    const before = await page.evaluate(() => ({
      modules: document.getElementById('header').childElementCount + document.getElementById('view').childElementCount,
      bg: getComputedStyle(document.body).backgroundColor,
      header: getComputedStyle(document.documentElement).getPropertyValue('--c-header-2').trim(),
      themeColor: document.querySelector('meta[name="theme-color"]').content,
    }));
    assert.equal(before.modules, 0, `${why}: the modules have not drawn yet`);
    assert.equal(before.bg, bg, why);
    assert.equal(before.themeColor, themeColor, why);

    release();
    await page.waitForSelector('#view [data-view]');
    const after = await look(page);
    assert.equal(after.bg, bg, `${why}: the theme the modules apply is the one painted first`);
    assert.equal(after.themeColor, themeColor, why);
    const headerAfter = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--c-header-2').trim());
    assert.equal(headerAfter, before.header, `${why}: the header's colours do not change either`);
    await context.close();
  }
});

test('the dark theme by the system and the chosen dark theme give every token the same value', async () => {
  const tokens = (page) =>
    page.evaluate(() => {
      const sheet = [...document.styleSheets].find((s) => s.href?.endsWith('/styles/tokens.css'));
      const rule = [...sheet.cssRules].find((r) => r.selectorText === ':root[data-theme="dark"]');
      const root = getComputedStyle(document.documentElement);
      return Object.fromEntries([...rule.style].filter((n) => n.startsWith('--')).map((n) => [n, root.getPropertyValue(n).trim()]));
    });
  const bySystem = await open({ colorScheme: 'dark' });
  const chosen = await open({ colorScheme: 'light', prefs: { theme: 'dark' } });
  const [a, b] = [await tokens(bySystem.page), await tokens(chosen.page)];
  assert.ok(Object.keys(b).length > 20, 'the dark rule names the tokens');
  assert.deepEqual(a, b);
  await bySystem.context.close();
  await chosen.context.close();
});

test('board colours: blue by default (lighter in the dark theme), wood when chosen, a piece set\'s own colours over both', async () => {
  const rows = [
    [{ colorScheme: 'light' }, '#dfe7f2', '#7b9cc9'],
    [{ colorScheme: 'dark' }, '#b9c8de', '#5d7fae'],
    [{ colorScheme: 'light', prefs: { board: 'holz' } }, '#f0d9b5', '#b58863'],
    [{ colorScheme: 'dark', prefs: { board: 'holz' } }, '#f0d9b5', '#b58863'],
    [{ colorScheme: 'light', prefs: { board: 'kaputt' } }, '#dfe7f2', '#7b9cc9'],
  ];
  for (const [opts, light, dark] of rows) {
    const { context, page } = await open(opts);
    const l = await look(page);
    assert.deepEqual([l.light, l.dark], [light, dark], JSON.stringify(opts));
    if (opts.prefs?.board === 'holz') {
      await page.evaluate(() => {
        document.documentElement.style.setProperty('--set-light', '#f4e4b3');
        document.documentElement.style.setProperty('--set-dark', '#b78035');
      });
      const set = await look(page);
      assert.deepEqual([set.light, set.dark], ['#f4e4b3', '#b78035'], 'a piece set overrides the board colours');
    }
    await context.close();
  }
});

test('below 380 px the guest picker shows the language code instead of its name', async () => {
  for (const [width, name, code] of [
    // Inside the pill (a flex box) a shown part computes to "block".
    [360, 'none', 'block'],
    [379, 'none', 'block'],
    [380, 'block', 'none'],
    [800, 'block', 'none'],
  ]) {
    const { context, page } = await open({ viewport: { width, height: 700 } });
    const shown = await page.evaluate(() => ({
      name: getComputedStyle(document.querySelector('.lp-name')).display,
      code: getComputedStyle(document.querySelector('.lp-code')).display,
      text: document.querySelector('.lp-code').textContent,
      pickerHeight: document.querySelector('.langpick').getBoundingClientRect().height,
      selectFont: getComputedStyle(document.querySelector('[data-lang-pick]')).fontSize,
    }));
    assert.deepEqual(shown, { name, code, text: 'DE', pickerHeight: 44, selectFont: '16px' }, `${width} px`);
    await context.close();
  }
});

test('the frame: sticky header and fixed tab bar; the active tab; badges; a secondary window without tab bar', async () => {
  const { context, page } = await open({ viewport: { width: 800, height: 600 } });
  await page.evaluate(async () => (await import('/app/store.js')).store.set('badges', { partien: 3 }));
  await page.waitForSelector('#tabbar .badge');
  const frame = await page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    const tabbar = document.getElementById('tabbar').getBoundingClientRect();
    return {
      header: [cs('#header').position, cs('#header').zIndex, document.getElementById('header').getBoundingClientRect().height >= 52],
      tabbar: [cs('#tabbar').position, cs('#tabbar').zIndex, Math.round(tabbar.bottom), Math.round(tabbar.width)],
      active: [cs('#tabbar [aria-current="page"]').color, cs('#tabbar [aria-current="page"]').fontWeight],
      inactive: cs('#tabbar .tab:not([aria-current])').color,
      badge: [cs('#tabbar .badge').backgroundColor, cs('#tabbar .badge').color, cs('#tabbar .badge').height, document.querySelector('#tabbar [data-tab="partien"] .badge').textContent],
      main: [cs('#view').maxWidth, cs('#view').paddingBottom],
      skip: document.querySelector('.skip').getBoundingClientRect().bottom <= 0,
    };
  });
  assert.deepEqual(frame, {
    header: ['sticky', '20', true],
    tabbar: ['fixed', '20', 600, 800],
    active: ['rgb(42, 77, 128)', '700'],
    inactive: 'rgb(92, 103, 122)',
    badge: ['rgb(233, 169, 28)', 'rgb(26, 19, 0)', '17px', '3'],
    main: ['760px', '82px'],
    skip: true,
  });
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('skip') && document.querySelector('.skip').getBoundingClientRect().top >= 0), true, 'the skip link shows when focused');
  await page.evaluate(() => document.body.classList.add('is-offline'));
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('view'), '::before').content), '"⚡ Offline"', 'the offline line');
  await context.close();

  const second = await open({ shell: { windowRole: 'secondary', windowKey: 'partie-7', closeRequest: false } });
  const s = await second.page.evaluate(() => ({
    tabbar: getComputedStyle(document.getElementById('tabbar')).display,
    padding: getComputedStyle(document.getElementById('view')).paddingBottom,
  }));
  assert.deepEqual(s, { tabbar: 'none', padding: '24px' });
  await second.context.close();
});

test('the game page: a low window shows the whole board and both player bars above the tab bar; a tall one the full board', async () => {
  for (const [width, height, full] of [[800, 600, false], [1280, 900, true]]) {
    const context = await world.browser.newContext({ viewport: { width, height }, locale: 'de-DE' });
    const page = await context.newPage();
    await page.goto(world.standin.url + '/partien/4789');
    await page.waitForSelector('#view vk-board');
    const box = await page.evaluate(() => ({
      board: document.querySelector('#view vk-board').getBoundingClientRect().width,
      lastBar: Math.max(...[...document.querySelectorAll('#view .player-bar')].map((b) => b.getBoundingClientRect().bottom)),
      tabbar: document.getElementById('tabbar').getBoundingClientRect().top,
    }));
    assert.ok(box.lastBar <= box.tabbar + 1, `${width}×${height}: the lower player bar ends at ${box.lastBar}, under the tab bar at ${box.tabbar}`);
    if (full) assert.equal(box.board, 560, `${width}×${height}: the board keeps its full size`);
    await context.close();
  }
});

test('the board\'s corners are rounded from a board width of 560 px, square below it', async () => {
  for (const [width, height, rounded] of [[1280, 900, true], [800, 600, false], [390, 844, false]]) {
    const context = await world.browser.newContext({ viewport: { width, height }, locale: 'de-DE' });
    const page = await context.newPage();
    await page.goto(world.standin.url + '/partien/4789');
    await page.waitForSelector('#view vk-board .board-grid .sq');
    // A rounded corner leaves its outermost pixel to what lies under the board.
    const corner = await page.evaluate(() => {
      const grid = document.querySelector('#view .board-grid');
      const r = grid.getBoundingClientRect();
      return { board: r.width, onBoard: grid.contains(document.elementFromPoint(r.left + 0.6, r.top + 0.6)) };
    });
    assert.equal(corner.onBoard, !rounded, `${width}×${height}, board ${corner.board} px: ${rounded ? 'rounded' : 'square'} corners`);
    await context.close();
  }
});

test('the news tags\' icons are drawn in lines of the text colour, as in the tab bar', async () => {
  const { context, page } = await open();
  await page.waitForSelector('#view .news-tag svg');
  const icons = await page.$$eval('#view .news-tag svg', (list) =>
    list.map((svg) => {
      const s = getComputedStyle(svg);
      return { fill: s.fill, stroke: s.stroke, color: s.color };
    }),
  );
  assert.ok(icons.length >= 2, 'the demo news have a tournament and an announcement');
  for (const icon of icons) {
    assert.equal(icon.fill, 'none');
    assert.equal(icon.stroke, icon.color);
  }
  await context.close();
});

test('the season mark stands 6 px from the logo', async () => {
  await standinSet(world.standin, 'demo', { season: 'xmas' });
  try {
    const { context, page } = await open();
    await page.waitForSelector('#header .season.season-xmas');
    const gap = await page.evaluate(
      () => document.querySelector('#header .season').getBoundingClientRect().left - document.querySelector('#header .logo').getBoundingClientRect().right,
    );
    assert.equal(Math.round(gap), 6);
    await context.close();
  } finally {
    await standinSet(world.standin, 'demo', { season: null });
  }
});

// [address, what shows once it is drawn, the controls measured there]
const FIELDS = ':is(input:not([type="hidden"], [type="checkbox"], [type="radio"]), select, textarea)';
const TOUCH_PAGES = [
  ['/menue/urlaub', '[data-quota]:not([hidden])', `${FIELDS}, button`],
  ['/spielen/ausschreibung/402', '#ann-comment', `${FIELDS}, button`],
  ['/spielen/neu', '#ch-opponent', FIELDS],
  ['/hilfsmittel/elo-rechner', '#elo-oldElo', FIELDS],
  ['/hilfsmittel/paarungstabellen', '#pt-players', FIELDS],
  ['/hilfsmittel/erfolgsquoten', '#rates-player', FIELDS],
  ['/hilfsmittel/elo-verteilung', '#dist-step', FIELDS],
  ['/hilfsmittel/eroeffnungen', '#open-sort', FIELDS],
  ['/feedback', '#fb-title', FIELDS],
];

test('the fields of every form, and the buttons of the vacations and an announcement\'s registration, are touch targets of 44 px', async () => {
  const small = [];
  for (const width of [1100, 390]) {
    const context = await world.browser.newContext({ viewport: { width, height: 800 }, locale: 'de-DE' });
    const page = await context.newPage();
    await signInAt(world.standin, page, 'anna');
    for (const [path, ready, controls] of TOUCH_PAGES) {
      await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
      await page.waitForSelector(`#view ${ready}`);
      const heights = await page.$$eval(`#view :is(${controls})`, (list) =>
        list.filter((el) => el.getClientRects().length).map((el) => [el.id || el.name || el.textContent.trim(), Math.round(el.getBoundingClientRect().height)]),
      );
      assert.ok(heights.length >= 1, `${path}: controls found`);
      for (const [name, height] of heights) if (height < 44) small.push(`${width} px ${path} ${name}: ${height} px`);
    }
    await context.close();
  }
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  assert.deepEqual(small, []);
});

// WCAG's contrast of two computed colours "rgb(r, g, b)".
function contrast(a, b) {
  const lum = (css) => {
    const [r, g, bl] = css.match(/[\d.]+/g).slice(0, 3).map(Number);
    const ch = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(bl);
  };
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// The ring of the state box that holds it: its box, how it turns, where it stands, and the colour under it.
const ringIn = (page, box) =>
  page.evaluate((sel) => {
    const state = document.querySelector(sel);
    const ring = state.querySelector('.spinner');
    const [r, s, b] = [ring.getBoundingClientRect(), state.getBoundingClientRect(), getComputedStyle(ring)];
    let under = state;
    while (under && getComputedStyle(under).backgroundColor === 'rgba(0, 0, 0, 0)') under = under.parentElement;
    return {
      // The layout's size: the turning ring's bounding box grows with the angle.
      size: [ring.offsetWidth, ring.offsetHeight],
      display: b.display,
      round: b.borderTopLeftRadius === '50%',
      offCentre: Math.abs((r.left + r.right) / 2 - (s.left + s.right) / 2),
      aboveText: r.bottom <= state.querySelector('p').getBoundingClientRect().top + 1,
      animation: b.animationName,
      turning: ring.getAnimations().filter((a) => a.playState === 'running').length > 0,
      arc: b.borderTopColor,
      under: getComputedStyle(under ?? document.body).backgroundColor,
    };
  }, box);

// Holds back every answer of the API path: the page keeps its loading state until the context closes.
const holdBack = (page, path) => page.route(`**${path}*`, () => new Promise(() => {}));

for (const theme of ['light', 'dark']) {
  test(`${theme} theme: the loading state and the payment's waiting card show a centred, turning ring of 32 px; still with reduced motion`, async () => {
    for (const reducedMotion of ['no-preference', 'reduce']) {
      const context = await world.browser.newContext({ colorScheme: theme, reducedMotion, viewport: { width: 1100, height: 800 }, locale: 'de-DE' });
      const page = await context.newPage();
      await signInAt(world.standin, page, 'anna');
      await holdBack(page, '/api/games/mine');
      await holdBack(page, '/api/payments/status');
      const moving = reducedMotion === 'no-preference';
      for (const [path, box] of [
        ['/partien?f=running', '#view .empty-state[role="status"]'],
        ['/konto/zahlung/erfolg?provider=stripe&kind=subscription&ref=cs_test_held', '#view [data-state="waiting"] .empty-state'],
      ]) {
        await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
        await page.waitForSelector(`${box} .spinner`);
        const ring = await ringIn(page, box);
        const why = `${theme}, ${reducedMotion}, ${path}`;
        assert.deepEqual(
          { size: ring.size, display: ring.display, round: ring.round, centred: ring.offCentre <= 1, aboveText: ring.aboveText },
          { size: [32, 32], display: 'inline-block', round: true, centred: true, aboveText: true },
          why,
        );
        assert.deepEqual([ring.animation, ring.turning], moving ? ['spin', true] : ['none', false], `${why}: turning`);
        assert.ok(contrast(ring.arc, ring.under) >= 3, `${why}: the arc ${ring.arc} on ${ring.under}`);
      }
      await context.close();
    }
    await standinSet(world.standin, 'oauth', { autoLogin: null });
  });
}

// [address, what shows once it is drawn, what the visit does then, the card titles it shows]
const TITLED = [
  ['/partien/4782', '#view [data-ezf="opponent"]', null, ['Züge', /^Zugfolgen von greta/]],
  ['/partien/4782', '#view [data-form="type"]', openSequenceEditor, ['Zugfolge eingeben']],
  ['/partien/4783', '#view [data-ezf="mine"]', null, ['Ihre offenen Zugfolgen']],
  ['/partien/4711/analyse', '#view .ana-variations', null, ['Varianten', 'PGN']],
  ['/partien/4711/bedenkzeit', '#view .tlog-table', null, ['Überblick', 'Summen', 'Züge', 'Zeitreklamationen']],
  ['/info/impressum', '#view [data-legal-html] h2', null, ['Impressum', 'Kontakt']],
  ['/info/datenschutz', '#view [data-legal-html] h2', null, ['Datenschutz']],
  ['/info/agb', '#view [data-legal-html] h2', null, ['Allgemeine Geschäftsbedingungen']],
];

// A typed move waits for its sending; a sequence attached to it opens the sequence editor.
async function openSequenceEditor(page) {
  await page.fill('#game-type', 'Nf3');
  await page.press('#game-type', 'Enter');
  await page.click('[data-act="ezfAttach"]');
  await page.waitForSelector('#view .ezf-edit');
}

test('card titles are 16 px bold on the game page, the analysis board, the time log and the legal pages', async () => {
  const context = await world.browser.newContext({ viewport: { width: 1100, height: 800 }, locale: 'de-DE' });
  const page = await context.newPage();
  await signInAt(world.standin, page, 'anna');
  const problems = [];
  for (const [path, ready, then, titles] of TITLED) {
    await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
    await page.waitForSelector(ready);
    if (then) await then(page);
    // The first heading of every card, and whatever heading bears an expected title.
    const headings = await page.$$eval('#view :is(h2, h3, h4, legend)', (list) =>
      list
        .filter((h) => h.closest('.card, .confirm') && h.getClientRects().length)
        .map((h) => {
          const s = getComputedStyle(h);
          const card = h.closest('.card, .confirm');
          return { text: h.textContent.trim(), first: card.querySelector('h2, h3, h4, legend') === h, size: s.fontSize, weight: s.fontWeight };
        }),
    );
    for (const title of titles) {
      const h = headings.find((x) => (title instanceof RegExp ? title.test(x.text) : x.text === title));
      if (!h) problems.push(`${path}: no title "${title}"`);
      else if (h.size !== '16px' || Number(h.weight) < 700) problems.push(`${path}: "${h.text}" ${h.size}, weight ${h.weight}`);
    }
    for (const h of headings.filter((x) => x.first && (x.size !== '16px' || Number(x.weight) < 700))) problems.push(`${path}: "${h.text}" ${h.size}, weight ${h.weight}`);
  }
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  assert.deepEqual([...new Set(problems)], []);
  await context.close();
});

test('the game page\'s link to the board look opens the settings with that card\'s title below the sticky header', async () => {
  const context = await world.browser.newContext({ viewport: { width: 1100, height: 700 }, locale: 'de-DE' });
  const page = await context.newPage();
  await signInAt(world.standin, page, 'anna');
  await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), '/partien/4711');
  await page.click('#view a[href="/menue/einstellungen?brett"]');
  await page.waitForFunction(() => document.querySelector('#view [data-view="settings"] [data-slot="board"] .card-title') && scrollY > 0);
  const at = await page.evaluate(() => ({
    title: document.querySelector('[data-slot="board"] .card-title').textContent,
    top: document.querySelector('[data-slot="board"] .card-title').getBoundingClientRect().top,
    header: document.getElementById('header').getBoundingClientRect().bottom,
  }));
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  assert.equal(at.title, 'Brett und Figuren');
  assert.ok(at.top >= at.header && at.top < at.header + 60, `the title at ${at.top} px, the header ends at ${at.header} px`);
  await context.close();
});

test('at 390 px every name in the player page\'s game rows stays inside its row and the window: real names shorten, nicks stay whole', async () => {
  const context = await world.browser.newContext({ viewport: { width: 390, height: 844 }, locale: 'de-DE' });
  const page = await context.newPage();
  await signInAt(world.standin, page, 'anna');
  await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), '/spieler/clara');
  await page.waitForSelector('#view [data-games="running"] .game-row');
  await page.waitForSelector('#view [data-games="finished"] .game-row');
  const out = await page.evaluate(() => {
    const problems = [];
    let rows = 0;
    for (const title of document.querySelectorAll('#view .game-row .row-title')) {
      title.scrollIntoView({ block: 'center' });
      rows++;
      const edge = Math.min(innerWidth, title.getBoundingClientRect().right) + 0.5;
      const walker = document.createTreeWalker(title, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (!n.textContent.trim() || n.parentElement.closest('.real-name')) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const right = range.getBoundingClientRect().right;
        if (right > edge) problems.push(`"${n.textContent.trim()}" in "${title.textContent}" ends at ${Math.round(right)} px`);
      }
      for (const name of title.querySelectorAll('.real-name')) {
        const right = name.getBoundingClientRect().right;
        if (right > edge) problems.push(`"${name.textContent}" in "${title.textContent}" ends at ${Math.round(right)} px`);
      }
    }
    return { rows, problems };
  });
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  assert.ok(out.rows >= 10, `${out.rows} rows`);
  assert.deepEqual(out.problems, []);
  await context.close();
});

test('the piece sets\' radio buttons stand at the middle of their pictures and names', async () => {
  const context = await world.browser.newContext({ viewport: { width: 1100, height: 900 }, locale: 'de-DE' });
  const page = await context.newPage();
  await signInAt(world.standin, page, 'anna');
  await visit(page, '/menue/einstellungen', '#view .set-choice input[type="radio"]');
  const off = await page.$$eval('#view .set-choice', (rows) =>
    rows.map((row) => {
      const mid = (el) => {
        const r = el.getBoundingClientRect();
        return (r.top + r.bottom) / 2;
      };
      return [row.querySelector('input').id, Math.round(Math.abs(mid(row.querySelector('input')) - mid(row.querySelector('label'))))];
    }),
  );
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  assert.ok(off.length >= 2, 'the piece sets are offered');
  assert.deepEqual(off.filter(([, px]) => px > 1), []);
  await context.close();
});

test('the explorer\'s button back to the starting position looks like every other button', async () => {
  const context = await world.browser.newContext({ viewport: { width: 1100, height: 900 }, locale: 'de-DE' });
  const page = await context.newPage();
  await signInAt(world.standin, page, 'anna');
  await visit(page, '/hilfsmittel/suche', '#view .exp-line [data-cut="0"]');
  const look = (sel) =>
    page.$eval(sel, (el) => {
      const s = getComputedStyle(el);
      return { height: Math.round(el.getBoundingClientRect().height), weight: s.fontWeight, size: s.fontSize, padding: s.paddingLeft, radius: s.borderTopLeftRadius, background: s.backgroundColor, color: s.color };
    });
  const start = await look('#view .exp-line [data-cut="0"]');
  const other = await look('#view .btn.btn-secondary:not([data-cut])');
  await standinSet(world.standin, 'oauth', { autoLogin: null });
  assert.deepEqual(start, other);
  await context.close();
});

// Distances on the sign-up between the bottom of one element and the top of another, each beside a distance that
// shows no fault: [what, from, to, like from, like to, from which width]
const SIGN_UP_GAPS = [
  ['the nickname\'s hint under its field, as the password\'s', '#reg-nickname', '#reg-nickname-hint', '#reg-password', '#reg-password-hint', 0],
  ['the last name under the first name, as the state under the country', '#reg-firstName', 'label[for="reg-lastName"]', '#reg-country', 'label[for="reg-state"]', 390],
];

test('the sign-up leaves no empty line under the nickname, nor between the name fields stacked at 390 px', async () => {
  const problems = [];
  for (const width of [1100, 390]) {
    const context = await world.browser.newContext({ viewport: { width, height: 900 }, locale: 'de-DE' });
    const page = await context.newPage();
    await page.goto(world.standin.url + '/registrieren');
    await page.waitForSelector('#view [data-form="register"] #reg-nickname');
    for (const [what, from, to, likeFrom, likeTo, at] of SIGN_UP_GAPS) {
      if (width > at && at) continue;
      const [gap, like] = await page.evaluate(
        (pairs) => pairs.map(([a, b]) => Math.round(document.querySelector(b).getBoundingClientRect().top - document.querySelector(a).getBoundingClientRect().bottom)),
        [[from, to], [likeFrom, likeTo]],
      );
      if (Math.abs(gap - like) > 1) problems.push(`${width} px, ${what}: ${gap} px, not ${like}`);
    }
    await context.close();
  }
  assert.deepEqual(problems, []);
});
