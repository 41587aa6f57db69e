// Form fields in Chromium, in the light and the dark theme: every visible text field, select and text area of the
// forms, wherever it stands, in the theme's input colours and the page's type at 16 px and at least 44 px high;
// check boxes and radio buttons drawn by the page in the theme's colours, never the platform's light box on a dark
// card.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInAt, standinSet } from './app-harness.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

const go = (page, path) => page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);

// A page is drawn when its view stands, nothing in it still loads, and what it is visited for shows.
async function visit(page, path, shows) {
  await go(page, path);
  await page.waitForFunction(
    ([p, sel]) =>
      location.pathname + location.search === p &&
      document.querySelector('#view [data-view]') &&
      !document.querySelector('#view .spinner') &&
      document.querySelector(sel),
    [path, shows],
  );
}

// A move typed on a game the member is to move in: the confirmation with its check boxes and message field.
async function typeMove(page) {
  await page.fill('#game-type', 'Sf3');
  await page.press('#game-type', 'Enter');
  await page.waitForSelector('#view #game-message');
}

// The deletion's second question, where the nick is typed into a dialog.
async function askDeletion(page) {
  await page.click('#view [data-delete]');
  await page.click('dialog[open] button[value="yes"]');
  await page.waitForSelector('dialog[open] input');
}

async function openVoucher(page) {
  await page.click('#view [data-card="voucher"] > summary');
  await page.waitForSelector('#view #pay-voucher');
}

// [address, what shows once it is drawn, what the visit does then before it measures again]
const GUEST_PAGES = [
  ['/passwort/vergessen', '#pw-identifier'],
  ['/registrierung/bestaetigen', '#view input'],
  ['/registrieren', '#view select'],
];
const MEMBER_PAGES = [
  ['/hilfsmittel/elo-rechner', '#elo-oldElo'],
  ['/hilfsmittel/paarungstabellen', '#pt-players'],
  ['/hilfsmittel/erfolgsquoten', '#rates-player'],
  ['/hilfsmittel/eroeffnungen', '#open-sort'],
  ['/hilfsmittel/elo-verteilung', '#dist-step'],
  ['/hilfsmittel/suche', '#view [data-stats] [data-play]'],
  ['/spielen/neu', '#ch-opponent'],
  ['/spielen/ausschreibung/402', '#ann-comment'],
  ['/feedback', '#fb-title'],
  ['/tv', '#tv-code'],
  ['/konto/profil', '#view textarea'],
  ['/konto/einstellungen', '#view select'],
  ['/konto/passwort', '#view input[type="password"]'],
  ['/konto/email', '#view input[type="email"]'],
  ['/konto/windows-client', '#view input[type="password"]'],
  ['/konto/mitgliedschaft', '#view [data-card="voucher"]', openVoucher],
  ['/konto/loeschen', '#view [data-delete]', askDeletion],
  ['/menue/einstellungen', '#view [data-view="settings"] input[type="radio"]'],
  ['/menue/urlaub', '[data-quota]:not([hidden])'],
  ['/nachrichten/neu', '#msg-body'],
  ['/partien?f=search', '#games-q'],
  ['/partien/4791', '#game-type', typeMove],
  ['/partien/4711/analyse', '#ana-type'],
  ['/testbrett', '#ana-type'],
];

// What the shared rule gives, read from the tokens; and every shown field and box of the view and an open dialog as
// computed.
const measure = () => {
  const probe = document.createElement('span');
  probe.style.cssText =
    'position:absolute;background:var(--c-surface-2);color:var(--c-text);border:1px solid var(--c-border);outline-color:var(--c-text-muted);caret-color:var(--c-primary)';
  document.body.append(probe);
  const p = getComputedStyle(probe);
  const want = {
    background: p.backgroundColor,
    color: p.color,
    border: p.borderTopColor,
    muted: p.outlineColor,
    primary: p.caretColor,
    font: getComputedStyle(document.body).fontFamily,
  };
  probe.remove();
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
  const name = (el) => el.id || el.name || el.getAttribute('aria-label') || el.outerHTML.slice(0, 60);
  const fields = [...document.querySelectorAll(':is(#view, dialog[open]) :is(input:not([type="hidden"], [type="checkbox"], [type="radio"]), select, textarea)')]
    .filter(shown)
    .map((el) => {
      const s = getComputedStyle(el);
      return {
        name: name(el),
        background: s.backgroundColor,
        color: s.color,
        border: s.borderTopColor,
        radius: s.borderTopLeftRadius,
        fontSize: s.fontSize,
        font: s.fontFamily,
        height: Math.round(el.getBoundingClientRect().height),
        placeholder: el.placeholder ? getComputedStyle(el, '::placeholder').color : null,
      };
    });
  const boxes = [...document.querySelectorAll(':is(#view, dialog[open]) input:is([type="checkbox"], [type="radio"])')].filter(shown).map((el) => {
    const s = getComputedStyle(el);
    return { name: name(el), type: el.type, checked: el.checked, appearance: s.appearance, background: s.backgroundColor, edge: s.borderTopColor };
  });
  return { want, fields, boxes };
};

// Every way in which the fields and boxes of the page at path differ from the shared rule.
function faults(path, { want, fields, boxes }) {
  const out = [];
  for (const f of fields) {
    const at = `${path} ${f.name}`;
    if (f.background !== want.background) out.push(`${at}: background ${f.background}`);
    if (f.color !== want.color) out.push(`${at}: text ${f.color}`);
    if (f.border !== want.border) out.push(`${at}: border ${f.border}`);
    if (f.radius !== '8px') out.push(`${at}: radius ${f.radius}`);
    if (f.fontSize !== '16px') out.push(`${at}: font size ${f.fontSize}`);
    if (f.font !== want.font) out.push(`${at}: font ${f.font}`);
    if (f.height < 44) out.push(`${at}: ${f.height} px high`);
    if (f.placeholder !== null && f.placeholder !== want.muted) out.push(`${at}: placeholder ${f.placeholder}`);
  }
  // A box is the page's own drawing: the input colour with a muted edge; once chosen, a primary edge (a check box
  // also filled with it).
  for (const b of boxes) {
    const at = `${path} ${b.name}${b.checked ? ' (chosen)' : ''}`;
    if (b.appearance !== 'none') out.push(`${at}: drawn by the platform (${b.appearance})`);
    if (b.background !== (b.checked && b.type === 'checkbox' ? want.primary : want.background)) out.push(`${at}: background ${b.background}`);
    if (b.edge !== (b.checked ? want.primary : want.muted)) out.push(`${at}: edge ${b.edge}`);
  }
  return out;
}

async function walk(page, pages, seen) {
  const out = [];
  for (const [path, shows, then] of pages) {
    await visit(page, path, shows);
    let shown = 0;
    for (const step of [null, then].filter((s) => s !== undefined)) {
      if (step) await step(page);
      const m = await page.evaluate(measure);
      seen.fields += m.fields.length;
      seen.boxes += m.boxes.length;
      shown += m.fields.length + m.boxes.length;
      out.push(...faults(path, m));
    }
    if (shown === 0) out.push(`${path}: no field shown`);
    if (await page.$('dialog[open]')) {
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog[open]', { state: 'detached' });
    }
  }
  return out;
}

for (const theme of ['light', 'dark']) {
  test(`${theme} theme: every field takes the shared rule, every check box and radio button is drawn in the theme's colours`, async () => {
    // The theme chosen against the system's preference, so that nothing passes by the platform's default.
    const system = theme === 'dark' ? 'light' : 'dark';
    const problems = [];
    const seen = { fields: 0, boxes: 0 };
    for (const width of [1100, 390]) {
      const context = await world.browser.newContext({ colorScheme: system, viewport: { width, height: 900 }, locale: 'de-DE' });
      await context.addInitScript((t) => localStorage.setItem('vk.theme', JSON.stringify(t)), theme);
      const page = await context.newPage();
      await page.goto(world.standin.url + '/');
      await page.waitForSelector('#view [data-view="home"]');
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);
      problems.push(...(await walk(page, GUEST_PAGES, seen)).map((p) => `${width} px, guest ${p}`));
      await signInAt(world.standin, page, 'anna');
      problems.push(...(await walk(page, MEMBER_PAGES, seen)).map((p) => `${width} px ${p}`));
      await context.close();
      await standinSet(world.standin, 'oauth', { autoLogin: null });
      world.standin.reset();
    }
    assert.deepEqual(problems, []);
    assert.ok(seen.fields > 100 && seen.boxes > 20, `fields and boxes measured: ${JSON.stringify(seen)}`);
  });
}
