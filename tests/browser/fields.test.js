// Form fields in Chromium, in the light and the dark theme: every visible text field, select and text area of the
// forms, wherever it stands, in the theme's input colours and the page's type at 16 px and at least 44 px high;
// check boxes and radio buttons drawn by the page in the theme's colours, never the platform's light box on a dark
// card.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInAt, standinSet, visit } from './app-harness.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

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

// The sequence search of the explorer, a tab of its own.
async function openSequences(page) {
  await page.click('#view [data-segment="exp"] [data-key="sequence"]');
  await page.waitForSelector('#view #exp-seq');
}

// [who, address, what shows once it is drawn, what the visit does then, the form]
const LINED_UP = [
  ['guest', '/registrieren', '#reg-nickname', null, '[data-form="register"]'],
  ['anna', '/konto/profil', '#acc-profile-birthDate', null, '[data-form="profile"]'],
  ['anna', '/hilfsmittel/suche', '#view [data-segment="exp"]', openSequences, '[data-seq-form]'],
  ['anna', '/hilfsmittel/paarungstabellen', '#pt-players', null, '.pt-form'],
  ['anna', '/menue/urlaub', '#vac-from', null, '[data-vacation-form]'],
];

// The shown fields of a form with their widths and the width of what holds them; numbers apart, and the fields that
// share a line in a pair.
const formFields = (form) =>
  [...document.querySelector(`#view ${form}`).querySelectorAll('input:not([type="hidden"], [type="checkbox"], [type="radio"]), select, textarea')]
    .filter((el) => el.getClientRects().length)
    .map((el) => ({
      name: el.id,
      width: Math.round(el.getBoundingClientRect().width),
      right: Math.round(el.getBoundingClientRect().right),
      room: Math.round(el.parentElement.clientWidth - parseFloat(getComputedStyle(el.parentElement).paddingLeft) - parseFloat(getComputedStyle(el.parentElement).paddingRight)),
      short: el.type === 'number' || el.inputMode === 'numeric',
      paired: !!el.closest('.field-pair'),
      // A field with a label of its own that shows stands under it.
      underLabel: !el.labels?.[0]?.getClientRects().length || el.getBoundingClientRect().top >= el.labels[0].getBoundingClientRect().bottom,
    }));

test('the fields of a form line up to one width, short only where the value is short by nature', async () => {
  const problems = [];
  for (const width of [1100, 390]) {
    const context = await world.browser.newContext({ viewport: { width, height: 900 }, locale: 'de-DE' });
    const page = await context.newPage();
    await page.goto(world.standin.url + '/');
    await page.waitForSelector('#view [data-view="home"]');
    for (const [who, path, shows, then, form] of LINED_UP) {
      if (who === 'anna' && !(await page.$('#header .bell'))) await signInAt(world.standin, page, 'anna');
      await visit(page, path, shows);
      if (then) await then(page);
      const fields = await page.evaluate(formFields, form);
      const full = fields.filter((f) => !f.short && !f.paired);
      if (full.length < 2) problems.push(`${width} px ${path}: ${full.length} fields found`);
      for (const f of full) {
        const want = Math.min(448, f.room);
        if (Math.abs(f.width - want) > 1) problems.push(`${width} px ${path} ${f.name}: ${f.width} px, not ${want}`);
      }
      // A pair of fields side by side ends where the single fields end.
      const pairRight = Math.max(...fields.filter((f) => f.paired).map((f) => f.right));
      if (Number.isFinite(pairRight) && full.length && Math.abs(pairRight - full[0].right) > 1) {
        problems.push(`${width} px ${path}: the pair ends at ${pairRight} px, the fields at ${full[0].right}`);
      }
      for (const f of fields.filter((x) => x.short)) if (f.width > 200) problems.push(`${width} px ${path} ${f.name}: a number ${f.width} px wide`);
      for (const f of fields.filter((x) => !x.underLabel)) problems.push(`${width} px ${path} ${f.name}: beside its label`);
    }
    await context.close();
    await standinSet(world.standin, 'oauth', { autoLogin: null });
  }
  assert.deepEqual(problems, []);
});

test('a refused field is marked alike on every form, also while it has the focus: a wrong activation code as a refused sign-up', async () => {
  const context = await world.browser.newContext({ viewport: { width: 800, height: 900 }, locale: 'de-DE' });
  const page = await context.newPage();
  const mark = (sel) =>
    page.evaluate((s) => {
      const el = document.querySelector(s);
      const st = getComputedStyle(el);
      return { border: st.borderTopColor, ring: st.boxShadow, focused: document.activeElement === el };
    }, sel);
  await page.goto(world.standin.url + '/registrierung/bestaetigen');
  await page.waitForSelector('#reg-code');
  await page.fill('#reg-code', 'falsch');
  await page.click('#view [data-form="activate"] [type="submit"]');
  await page.waitForSelector('#reg-code-error:not([hidden])');
  const code = await mark('#reg-code');
  await page.goto(world.standin.url + '/registrieren');
  await page.waitForSelector('#reg-nickname');
  await page.click('#view [data-form="register"] [type="submit"]');
  await page.waitForSelector('#reg-nickname[aria-invalid="true"]');
  const nick = await mark('#reg-nickname');
  const danger = await page.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--c-danger)';
    document.body.append(probe);
    return getComputedStyle(probe).color;
  });
  assert.equal(code.focused, true, 'the wrong code keeps the focus');
  assert.deepEqual({ border: code.border, ring: code.ring }, { border: nick.border, ring: nick.ring }, 'marked as on the sign-up');
  assert.equal(code.border, danger);
  assert.ok(code.ring.includes(danger), `a danger ring inside the field: ${code.ring}`);
  await context.close();
});

// [markup of the choice, its label, its box, the label's and the box's opacity as seen]
const CHOICES = [
  ['<p class="check"><input type="radio" id="t-c" disabled> <label for="t-c">Aus</label></p>', 'label', 'input', 0.55, 0.55],
  ['<p class="check"><input type="radio" id="t-c"> <label for="t-c">An</label></p>', 'label', 'input', 1, 1],
  ['<label class="option-row"><input type="checkbox" disabled> <span>Aus</span></label>', 'span', 'input', 0.55, 0.55],
  ['<label class="option-row"><input type="checkbox"> <span>An</span></label>', 'span', 'input', 1, 1],
];

test('a choice that cannot be taken dims as a whole, its label with its box, once', async () => {
  const context = await world.browser.newContext({ viewport: { width: 800, height: 900 }, locale: 'de-DE' });
  const page = await context.newPage();
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  for (const [markup, label, box, labelOpacity, boxOpacity] of CHOICES) {
    const seen = await page.evaluate(
      ([m, l, b]) => {
        const holder = document.createElement('div');
        holder.className = 'card';
        holder.innerHTML = m;
        document.getElementById('view').prepend(holder);
        const opacity = (el) => {
          let o = 1;
          for (let e = el; e; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
          return Math.round(o * 100) / 100;
        };
        const out = [opacity(holder.querySelector(l)), opacity(holder.querySelector(b))];
        holder.remove();
        return out;
      },
      [markup, label, box],
    );
    assert.deepEqual(seen, [labelOpacity, boxOpacity], markup);
  }
  await context.close();
});
