// The layout follows the window in Chromium: at 390 px, in German and in Russian (the longest texts), and after a
// window opened at 1100 px was narrowed to 390 px, no page scrolls sideways and no field, select, table or button
// ends past the card that holds it. Every problem of every page is collected and reported together.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { signInAt, standinSet, visit } from './app-harness.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

beforeEach(async () => {
  world.standin.reset();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

// The rating distribution as a table.
async function distributionTable(page) {
  await page.click('#view details:has(.dist-table) > summary');
  await page.waitForSelector('#view .dist-table', { state: 'visible' });
}

// The deletion's second question, where the nick is typed into a dialog.
async function askDeletion(page) {
  await page.click('#view [data-delete]');
  await page.click('dialog[open] button[value="yes"]');
  await page.waitForSelector('dialog[open] input');
}

// [address, what shows once it is drawn, what the visit does then before it measures again]
const GUEST_PAGES = [
  ['/', '#view [data-view="home"]'],
  ['/registrieren', '#view select'],
  ['/registrierung/bestaetigen', '#view input'],
  ['/passwort/vergessen', '#pw-identifier'],
];
const MEMBER_PAGES = [
  ['/', '#view [data-view="home"] .game-row'],
  ['/partien?f=running', '#view .game-row'],
  ['/partien?f=finished', '#view .game-row'],
  ['/partien?f=search', '#games-q'],
  ['/partien/4711', '#view vk-board'],
  ['/partien/4791', '#game-type'],
  ['/partien/4782', '#view [data-ezf="opponent"]'],
  ['/partien/4711/analyse', '#ana-type'],
  ['/partien/4711/bedenkzeit', '#view .tlog-table'],
  ['/testbrett', '#ana-type'],
  ['/turniere', '#view [data-view="tournaments"]'],
  ['/turniere/301', '#view [data-table="crosstable"]'],
  ['/spielen', '#view [data-view="play"]'],
  ['/spielen/neu', '#ch-opponent'],
  ['/spielen/ausschreibung/402', '#ann-comment'],
  ['/nachrichten', '#view [data-view="messages"]'],
  ['/nachrichten/neu', '#msg-body'],
  ['/spieler', '#view .player-row'],
  ['/spieler/anna', '#view [data-view="player"] .card'],
  ['/spieler/clara', '#view [data-games="finished"] .game-row'],
  ['/hilfsmittel', '#view [data-view="tools"]'],
  ['/hilfsmittel/elo-rechner', '#elo-oldElo'],
  ['/hilfsmittel/paarungstabellen', '#pt-players'],
  ['/hilfsmittel/erfolgsquoten', '#rates-player'],
  ['/hilfsmittel/eroeffnungen', '#open-sort'],
  ['/hilfsmittel/elo-verteilung', '#dist-step', distributionTable],
  ['/hilfsmittel/suche', '#view [data-stats] [data-play]'],
  ['/hilfsmittel/umfragen', '#view [data-view="polls"]'],
  ['/lernen', '#view [data-view="lessons"]'],
  ['/menue', '#view [data-view="menu"]'],
  ['/menue/einstellungen', '#view [data-view="settings"] input[type="radio"]'],
  ['/menue/urlaub', '[data-quota]:not([hidden])'],
  ['/menue/lizenzen', '#view [data-view="licenses"]'],
  ['/hilfe', '#view [data-view="help"]'],
  ['/info/impressum', '#view [data-legal-html] h2'],
  ['/feedback', '#fb-title'],
  ['/tv', '#tv-code'],
  ['/konto', '#view [data-view="account"]'],
  ['/konto/profil', '#view textarea'],
  ['/konto/einstellungen', '#view select'],
  ['/konto/passwort', '#view input[type="password"]'],
  ['/konto/email', '#view input[type="email"]'],
  ['/konto/windows-client', '#view input[type="password"]'],
  ['/konto/mitgliedschaft', '#view [data-card="voucher"]'],
  ['/konto/loeschen', '#view [data-delete]', askDeletion],
];

// Every way in which the page passes the window or a control passes its card: the document wider than the window,
// and each shown field, select, table and button whose box runs past the card (or dialog, or the view) that holds
// it. A box between them that scrolls sideways is measured against the card in its place (a wide table may scroll
// inside its card); one that clips is the bound itself (what passes it is cut off).
const measure = () => {
  const out = [];
  const root = document.scrollingElement;
  if (root.scrollWidth > root.clientWidth) out.push(`scrolls sideways: ${root.scrollWidth} px in ${root.clientWidth}`);
  const name = (el) => {
    const label = el.id || el.name || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30);
    return `${el.tagName.toLowerCase()} "${label}"`;
  };
  const controls = document.querySelectorAll(
    ':is(#view, dialog[open]) :is(input:not([type="hidden"]), select, textarea, table, button, .btn)',
  );
  const seen = new Set();
  for (const control of controls) {
    if (!control.checkVisibility({ visibilityProperty: true }) || control.getBoundingClientRect().width < 2) continue;
    const card = control.parentElement.closest('.card, dialog, #view');
    let [el, bound] = [control, card];
    for (let e = control.parentElement; e && e !== card; e = e.parentElement) {
      const overflow = getComputedStyle(e).overflowX;
      if (overflow === 'auto' || overflow === 'scroll') el = e;
      else if (overflow !== 'visible') {
        bound = e;
        break;
      }
    }
    if (seen.has(el)) continue;
    seen.add(el);
    const [r, b] = [el.getBoundingClientRect(), bound.getBoundingClientRect()];
    if (r.right > b.right + 0.5 || r.left < b.left - 0.5) {
      out.push(`${name(el)} spans ${Math.round(r.left)} to ${Math.round(r.right)} px, its box ${Math.round(b.left)} to ${Math.round(b.right)}`);
    }
  }
  return out;
};

// Two frames drawn after now: a resized window has been laid out again.
const drawn = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Visits each page and collects what `measure` finds there, and again after the page's own step. With `narrowed`,
// each page is opened 1100 px wide and then narrowed to 390 px before it is measured.
async function walk(page, pages, { narrowed = false } = {}) {
  const out = [];
  for (const [path, shows, then] of pages) {
    if (narrowed) await page.setViewportSize({ width: 1100, height: 900 });
    try {
      await visit(page, path, shows, { timeout: 10000 });
    } catch {
      out.push(`${path}: ${shows} did not show`);
      continue;
    }
    if (narrowed) {
      await page.setViewportSize({ width: 390, height: 900 });
      await drawn(page);
    }
    for (const step of [null, then].filter((s) => s !== undefined)) {
      if (step) await step(page);
      out.push(...(await page.evaluate(measure)).map((p) => `${path}${step ? ' (' + step.name + ')' : ''}: ${p}`));
    }
    if (await page.$('dialog[open]')) {
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog[open]', { state: 'detached' });
    }
  }
  return out;
}

// anna's page in lang, 900 px high and `width` wide, after `guest` has run on the guest's home page.
async function openAs(lang, width, guest = async () => {}) {
  const context = await world.browser.newContext({ viewport: { width, height: 900 }, locale: 'de-DE' });
  await context.addInitScript((l) => localStorage.setItem('vk.lang', JSON.stringify(l)), lang);
  const page = await context.newPage();
  await page.goto(world.standin.url + '/');
  await page.waitForFunction((l) => document.documentElement.lang === l && document.querySelector('#view [data-view="home"]'), lang);
  await guest(page);
  await signInAt(world.standin, page, 'anna');
  return { context, page };
}

// Walks the guest's pages, then anna's, in lang.
async function walkAll(lang, options = {}) {
  const problems = [];
  const { context, page } = await openAs(lang, 390, async (p) => problems.push(...(await walk(p, GUEST_PAGES, options)).map((x) => `guest ${x}`)));
  problems.push(...(await walk(page, MEMBER_PAGES, options)));
  await context.close();
  return problems;
}

describe('the layout follows the window', () => {
  for (const lang of ['de', 'ru']) {
    test(`${lang}, 390 px: no page scrolls sideways, no field, select, table or button ends past its card`, async () => {
      assert.deepEqual(await walkAll(lang), []);
    });
  }

  test('de, opened at 1100 px and narrowed to 390 px: no page scrolls sideways, nothing ends past its card', async () => {
    assert.deepEqual(await walkAll('de', { narrowed: true }), []);
  });

  test('the player page\'s rating chart is drawn again for the width of a narrowed window', async () => {
    const { context, page } = await openAs('de', 1100);
    const chart = () =>
      page.evaluate(() => {
        const svg = document.querySelector('#view [data-chart] svg');
        return svg && { drawnFor: Number(svg.viewBox.baseVal.width), box: document.querySelector('#view [data-chart]').clientWidth };
      });
    await visit(page, '/spieler/clara', '#view [data-chart] svg');
    const wide = await chart();
    assert.equal(wide.drawnFor, Math.min(600, wide.box));
    await page.setViewportSize({ width: 390, height: 900 });
    await page.waitForFunction(() => {
      const svg = document.querySelector('#view [data-chart] svg');
      return svg && svg.viewBox.baseVal.width < 600;
    });
    const narrow = await chart();
    assert.equal(narrow.drawnFor, Math.max(260, narrow.box), 'drawn for the narrowed box, its type at its size');
    await context.close();
  });
});

// [language, address, what shows once it is drawn, the texts read, what may not break there]
const KEPT_TOGETHER = [
  ['ru', '/spieler/clara', '#view [data-results] p.muted', '#view [data-results] p.muted', ['a number and its "%"', /\d[ \t\r\n]%/]],
  ['fr', '/spieler/clara', '#view [data-results] p.muted', '#view [data-results] p.muted', ['a number and its "%"', /\d[ \t\r\n]%/]],
  ['fr', '/turniere?f=running', '#view .tournament-row', '#view .tournament-row .row-sub', ['the parts of a date', /\d{1,2}\.?[ \t\r\n]\S+[ \t\r\n]\d{4}/]],
  ['ru', '/turniere?f=running', '#view .tournament-row', '#view .tournament-row .row-sub', ['the parts of a date', /\d{1,2}[ \t\r\n]\S+[ \t\r\n]\d{4}/]],
];

test('a number keeps its unit and a date its parts on one line: no space that may break stands between them', async () => {
  const problems = [];
  for (const [lang, path, shows, texts, [what, breakable]] of KEPT_TOGETHER) {
    const { context, page } = await openAs(lang, 390);
    await visit(page, path, shows);
    const read = await page.$$eval(texts, (list) => list.map((el) => el.textContent));
    if (!read.length) problems.push(`${lang} ${path}: no ${texts}`);
    for (const text of read) if (breakable.test(text)) problems.push(`${lang} ${path}: ${what} may break apart in "${text}"`);
    await context.close();
  }
  assert.deepEqual(problems, []);
});
