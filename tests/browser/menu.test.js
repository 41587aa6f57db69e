// The menu and the pages reached from it, in Chromium against the stand-in: one road per page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { installFakeShell, refuse } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinGet, standinSet } from './app-harness.mjs';
import { standinAndChromium, until, watchPage } from './harness.mjs';

const world = standinAndChromium();

async function freshPage(locale = 'en-GB') {
  const context = await world.browser.newContext({ locale });
  const page = await context.newPage();
  const problems = await watchPage(page);
  return { context, page, problems };
}

const links = (page) => page.$$eval('#view [data-view="menu"] a', (as) => as.map((a) => a.getAttribute('href')));

test('the menu: a guest signs in from it, and the member signs out through its question', async () => {
  const { context, page, problems } = await freshPage();
  await page.goto(world.standin.url + '/menue');
  await page.waitForSelector('#view [data-view="menu"] [data-login]');
  const guest = await links(page);
  assert.ok(!guest.includes('/nachrichten') && !guest.includes('/konto'), guest.join());
  for (const path of ['/registrieren', '/menue/einstellungen', '/hilfe', '/feedback', '/info/impressum', '/menue/lizenzen']) {
    assert.ok(guest.includes(path), path);
  }
  assert.equal(await page.getAttribute('#view [data-external]', 'target'), '_blank');
  assert.match(await page.textContent('#view [data-version]'), /^veldaKorrin · version /);

  await page.click('#view [data-login]');
  await page.waitForURL(/\/oauth\/auth\?/);
  await page.fill('#nick', 'anna');
  await page.fill('#password', 'anna-demo');
  await page.click('#login');
  await page.waitForURL(world.standin.url + '/menue');
  await page.waitForSelector('#view [data-logout]');
  const member = await links(page);
  for (const path of ['/konto', '/nachrichten', '/menue/urlaub', '/spieler', '/hilfsmittel']) assert.ok(member.includes(path), path);

  // A tools entry leads to its page through the router.
  await page.click('#view a[href="/hilfe"]');
  await page.waitForURL(world.standin.url + '/hilfe');
  await page.goBack();
  await page.waitForSelector('#view [data-logout]');

  const revocations = () => world.standin.state.oauth?.revocations?.length ?? 0;
  const before = revocations();
  await page.click('#view [data-logout]');
  await page.click('dialog button[value="yes"]');
  await page.waitForURL(world.standin.url + '/');
  await page.waitForFunction(async () => (await import('/app/store.js')).store.get('user') === null);
  assert.equal(await page.evaluate(() => localStorage.getItem('vk.secure.tokens')), null);
  await until(() => revocations() > before, 'a revocation');
  assert.equal(revocations(), before + 1, 'the sign-in was withdrawn on the service');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a double-click on the sign-out question\'s confirm button signs out once and acts on nothing under the dialog', async () => {
  const { context, page, problems } = await freshPage('de-DE');
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  try {
    await page.goto(world.standin.url + '/menue');
    await page.waitForSelector('#view [data-view="menu"] [data-login]');
    await page.click('#view [data-login]');
    await page.waitForSelector('#view [data-logout]');
  } finally {
    await standinSet(world.standin, 'oauth', { autoLogin: null });
  }
  const seen = [];
  page.on('framenavigated', (f) => {
    if (f === page.mainFrame()) seen.push(new URL(f.url()).pathname);
  });
  const revocations = () => world.standin.state.oauth?.revocations?.length ?? 0;
  const before = revocations();
  await page.click('#view [data-logout]');
  const yes = page.locator('dialog button[value="yes"]');
  const box = await yes.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  // Without the dialog the point is a link of the menu: that is what a stray second click would open.
  const under = await page.evaluate(
    ([px, py]) =>
      [...document.querySelectorAll('#view a[href]')]
        .find((a) => {
          const r = a.getBoundingClientRect();
          return px >= r.left && px <= r.right && py >= r.top && py <= r.bottom;
        })
        ?.getAttribute('href'),
    [x, y],
  );
  assert.ok(under, 'a menu link lies under the confirm button');

  await page.mouse.dblclick(x, y);
  await page.waitForFunction(async () => (await import('/app/store.js')).store.get('user') === null);
  await page.waitForSelector('#view [data-view="home"]');
  assert.equal(new URL(page.url()).pathname, '/');
  assert.ok(!seen.includes(under), `the link under the dialog was followed: ${seen.join(' → ')}`);
  await until(() => revocations() > before, 'a revocation');
  assert.equal(revocations(), before + 1, 'signed out once');

  // The next click of its own acts again.
  await page.click('#view a[href="/registrieren"]');
  await page.waitForURL(world.standin.url + '/registrieren');
  assert.deepEqual(problems, []);
  await context.close();
});

// In the desktop shell with a locked keyring: the shell refuses to remove the sign-in ("keychain").
test('a sign-out the keyring refuses says so, and no later start signs in with the kept sign-in', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  signInThroughShell(shell);
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/menue', { via: 'system' }));
  await page.waitForSelector('#view [data-logout]');
  assert.ok(shell.secureStore.has('tokens'), 'anna is signed in');

  shell.answer('secure_remove', () => refuse('keychain'));
  await page.click('#view [data-logout]');
  await page.click('dialog button[value="yes"]');
  await page.waitForSelector('#view [data-welcome]');
  assert.equal(await page.evaluate(() => location.pathname), '/');
  const notice = await page.waitForSelector('#toasts .toast-error');
  assert.equal(
    await notice.$eval('span', (s) => s.textContent),
    'Sie sind abgemeldet, aber die Anmeldung ist noch auf diesem Computer gespeichert: Der Schlüsselbund Ihres Desktops konnte sie nicht löschen (ist er gesperrt?). Sie wird nicht mehr verwendet; das Löschen wird beim nächsten Start wiederholt.',
  );
  assert.ok(shell.secureStore.has('tokens'), 'the keyring kept it');
  // It stays until the member closes it.
  await page.click('#toasts .toast-error button');
  assert.equal(await page.$('#toasts .toast-error'), null);

  // The next start, the keyring still locked, then unlocked: a guest both times, and the sign-in goes.
  for (const locked of [true, false]) {
    if (!locked) shell.scripts.delete('secure_remove');
    const removals = shell.named('secure_remove').length;
    await page.reload();
    await page.waitForSelector('#view [data-welcome]');
    assert.equal(await page.$('#view h1.hello'), null, locked ? 'locked' : 'unlocked');
    assert.ok(shell.named('secure_remove').length > removals, 'the removal was tried again');
    assert.equal(shell.secureStore.has('tokens'), locked, locked ? 'still kept' : 'removed at last');
  }
  assert.deepEqual(problems, ['console: logout tokens keychain'], 'the sign-out writes the refusal to the console too');
  await context.close();
});

test('help with the service questions, and a legal page whose hostile parts do not survive', async () => {
  const { context, page, problems } = await freshPage('fr-FR');
  await page.goto(world.standin.url + '/hilfe');
  await page.waitForSelector('#view [data-card="faq"]:not([hidden]) details');
  // French is delivered in English, and says so; the unmapped link of the second question is left out.
  assert.ok(await page.$('#view [data-card="faq"] [data-other-lang]'));
  assert.deepEqual(await page.$$eval('#view [data-card="faq"] a', (as) => as.map((a) => a.getAttribute('href'))), ['/turniere']);
  await page.click('#view [data-card="faq"] summary');
  assert.equal(await page.textContent('#view [data-card="faq"] details p'), 'Every tournament is in the tournament list.');
  assert.deepEqual(world.standin.state.site.faqAsked.at(-1), { lang: 'fr', client: 'app', os: null });

  await page.goto(world.standin.url + '/info/impressum');
  await page.waitForSelector('#view [data-legal-html] h2');
  assert.equal(await page.textContent('#view [data-legal-html] h2'), 'Legal notice');
  assert.ok(await page.$('#view [data-card="contact"] a[href="/feedback"]'));
  await page.click('#view [data-legal-html] p:last-child').catch(() => {});
  assert.deepEqual(
    await page.evaluate(() => [window.__legalScript, window.__legalClick, window.__legalLink, document.querySelectorAll('#view [onclick], #view script').length]),
    [undefined, undefined, undefined, 0],
  );
  await page.goto(world.standin.url + '/info/cookies');
  await page.waitForURL(world.standin.url + '/menue');
  // Chromium reports the blocked handler while the cleaner parses the text, before it removes the attribute.
  assert.deepEqual(
    problems.filter((p) => !p.includes('inline event handler')),
    [],
  );
  await context.close();
});

test('the licences page lists every entry of the list; a licence text opens in the page in the shell, in a new tab in a browser', async () => {
  const list = JSON.parse(readFileSync(new URL('../../webapp/licenses.json', import.meta.url), 'utf8'));
  const withFile = list.entries.find((e) => e.file);

  const shellSide = await freshPage();
  await installFakeShell(shellSide.page, { env: { apiBase: world.standin.url } });
  await shellSide.page.goto(world.standin.url + '/menue/lizenzen');
  await shellSide.page.waitForSelector('#view [data-license]');
  assert.deepEqual(
    await shellSide.page.$$eval('#view [data-license]', (rows) => rows.map((r) => r.dataset.license)),
    list.entries.map((e) => e.id),
  );
  await shellSide.page.click(`#view [data-license="${withFile.id}"] [data-license-file]`);
  await shellSide.page.waitForSelector('dialog.text-dialog pre');
  const shown = await shellSide.page.textContent('dialog.text-dialog pre');
  assert.equal(shown, readFileSync(new URL(`../../webapp${withFile.file}`, import.meta.url), 'utf8'));
  assert.equal(shellSide.page.url(), world.standin.url + '/menue/lizenzen', 'the page stays');
  await shellSide.page.click('dialog.text-dialog button');
  await shellSide.page.waitForSelector('dialog.text-dialog', { state: 'detached' });
  assert.deepEqual(shellSide.problems, []);
  await shellSide.context.close();

  const browserSide = await freshPage();
  await browserSide.page.goto(world.standin.url + '/menue/lizenzen');
  await browserSide.page.waitForSelector('#view [data-license-file]');
  const [tab] = await Promise.all([
    browserSide.context.waitForEvent('page'),
    browserSide.page.click(`#view [data-license="${withFile.id}"] [data-license-file]`),
  ]);
  await tab.waitForLoadState();
  assert.equal(new URL(tab.url()).pathname, withFile.file);
  assert.equal(await browserSide.page.$('dialog'), null);
  assert.deepEqual(browserSide.problems, []);
  await browserSide.context.close();
});

/** A page of a fresh context, signed in as nick (or a guest), in a browser or in the fake shell; at path. */
async function openAs(nick, path, { shell = false } = {}) {
  const { context, page, problems } = await freshPage();
  let fake = null;
  if (shell) {
    fake = await installFakeShell(context, { env: { apiBase: world.standin.url } });
    signInThroughShell(fake);
  }
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  if (nick) {
    await standinSet(world.standin, 'oauth', { autoLogin: nick });
    await page.evaluate(async (via) => (await import('/app/auth.js')).login('/', via ? { via } : undefined), shell ? 'system' : null).catch(() => {});
    await page.waitForSelector('#header .bell');
    await standinSet(world.standin, 'oauth', { autoLogin: null });
  }
  if (path !== '/') await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
  return { context, page, problems, shell: fake };
}

async function writeFeedback(page, text) {
  await page.waitForSelector('#view form[data-form="feedback"]');
  await page.selectOption('#fb-topic', '7');
  await page.selectOption('#fb-type', '0');
  await page.fill('#fb-title', 'Das Brett');
  await page.fill('#fb-text', text);
  await page.click('#view form[data-form="feedback"] button[type=submit]');
}

test('feedback: a member sends with the bearer and without a captcha, a guest through the captcha', async () => {
  const member = await openAs('anna', '/feedback');
  assert.ok(await member.page.$('#fb-priority'), 'the service offers priorities');
  assert.equal(await member.page.$('[data-captcha]'), null);
  await writeFeedback(member.page, 'Die Figuren könnten größer sein.');
  await member.page.waitForSelector('#view [data-done]');
  const first = (await standinGet(world.standin, 'feedback')).received.at(-1);
  assert.deepEqual([first.bearer, first.nick, first.captcha, first.priority, first.lang], [true, 'anna', false, 1, 'de']);
  assert.deepEqual(member.problems, []);
  await member.context.close();

  await standinSet(world.standin, 'captcha', { mode: 'auto' });
  const guest = await openAs(null, '/feedback', { shell: true });
  await guest.page.waitForSelector('#view iframe.turnstile-frame');
  await writeFeedback(guest.page, 'Eine Frage eines Gastes.');
  await guest.page.waitForSelector('#view [data-done]');
  const second = (await standinGet(world.standin, 'feedback')).received.at(-1);
  assert.deepEqual([second.bearer, second.captcha, second.text], [false, true, 'Eine Frage eines Gastes.']);
  await standinSet(world.standin, 'captcha', { mode: 'click' });
  assert.deepEqual(guest.problems, []);
  await guest.context.close();
});

test('TV: preview, connect, the code leaves the address; deny; a guest in the shell signs in first; a missing endpoint opens the device page', async () => {
  const member = await openAs('anna', '/tv?user_code=bcdf-ghjk');
  const { page } = member;
  await page.waitForSelector('#view [data-step="preview"]');
  assert.equal(await page.textContent('#view [data-code]'), 'BCDF-GHJK');
  await page.click('#view [data-connect]');
  await page.waitForSelector('#view [data-step="done"]');
  assert.equal(await page.evaluate(() => location.pathname + location.search), '/tv');
  await page.reload();
  await page.waitForSelector('#view [data-step="input"]');

  const { code } = await standinSet(world.standin, 'tv', { newCode: true });
  await page.fill('#tv-code', code.replace('-', '').toLowerCase());
  assert.equal(await page.inputValue('#tv-code'), code, 'the field writes the code as it is shown');
  await page.click('#view [data-step="input"] button[type=submit]');
  await page.waitForSelector('#view [data-deny]');
  await page.click('#view [data-deny]');
  await page.waitForSelector('#view [data-step="denied"]');
  assert.equal(await page.textContent('#view [data-step="denied"] p'), await page.evaluate(async () => (await import('/app/i18n.js')).t('tv.denied')));
  assert.deepEqual(member.problems, []);
  await member.context.close();

  const guest = await openAs(null, '/tv?user_code=BCDF-GHJK', { shell: true });
  await guest.page.waitForURL((u) => u.pathname === '/anmelden');
  assert.equal(await guest.page.evaluate(() => location.search), '?next=%2Ftv%3Fuser_code%3DBCDF-GHJK');
  await guest.context.close();

  world.standin.faults.add({ path: '/api/tv/device', status: 404, message: 'Route GET /api/tv/device not found' });
  const old = await openAs('anna', '/tv?user_code=LMNP-QRST', { shell: true });
  await old.page.waitForURL((u) => u.pathname === '/menue/einstellungen');
  const opened = old.shell.commands.filter((c) => c.c === 'open_external').map((c) => c.a.url);
  assert.deepEqual(opened, [world.standin.url + '/oauth/device?user_code=LMNP-QRST']);
  world.standin.faults.clear();
  await old.context.close();
});

test('the website link in the program: a browser that does not open leaves the address to copy', async () => {
  const { context, page, problems } = await freshPage('de-DE');
  const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
  await page.goto(world.standin.url + '/menue');
  await page.waitForSelector('#view [data-view="menu"] [data-external]');
  const website = await page.getAttribute('#view [data-external]', 'href');
  const rows = [
    ['refused', () => refuse('browser')],
    ['failed', () => false],
  ];
  const wrong = [];
  for (const [name, answer] of rows) {
    shell.answer('open_external', answer);
    await page.click('#view [data-external]');
    await page.click('dialog button[value="yes"]');
    await page.waitForSelector('dialog [data-unopened-address]');
    const text = await page.textContent('dialog');
    if (!/Der Browser konnte nicht geöffnet werden/.test(text)) wrong.push(`${name}: ${text}`);
    if ((await page.inputValue('dialog [data-unopened-address]')) !== website) wrong.push(`${name}: the address`);
    await page.click('dialog button[value="yes"]');
    await page.waitForSelector('.toast');
    await page.waitForFunction(() => !document.querySelector('dialog'));
  }
  assert.deepEqual(wrong, []);
  assert.equal(shell.named('open_external').length, rows.length);
  assert.deepEqual(problems, []);
  await context.close();
});
