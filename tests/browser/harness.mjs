// Debian's Chromium through playwright-core, and the stand-in service, for the browser tests.
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { start } from '../../tools/standin/server.mjs';

export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
];

export function launchChromium() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
}

/** The stand-in for Chromium: without Web Push, unless asked, so that no page offers notifications in a test's way. */
export const startStandin = (options = {}) => start({ webPush: false, ...options });

/** A stand-in service and a Chromium for the tests of one file: started before them, closed after them. */
export function standinAndChromium() {
  const world = { standin: null, browser: null };
  before(async () => {
    world.standin = await startStandin({ port: 0 });
    world.browser = await launchChromium();
  });
  after(async () => {
    await world.browser?.close();
    await world.standin?.close();
  });
  return world;
}

/**
 * Waits until `holds()` (which may be async) is true: for a state outside the page, such as a request the stand-in
 * saw or a command the fake shell got. Gives up, naming `what`, after as long as Playwright's own waits.
 */
export async function until(holds, what, { timeout = 30000 } = {}) {
  const end = Date.now() + timeout;
  while (!(await holds())) {
    if (Date.now() > end) throw new Error(`not within ${timeout} ms: ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Records policy violations, page errors and console errors of a page from before its first script. */
export async function watchPage(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`),
    );
  });
  return problems;
}

/**
 * Signs nick in through the stand-in's sign-in form from the page at url, once `ready` shows there, and waits
 * until the page is back at url.
 */
export async function signInFrom(world, page, url, nick, ready) {
  await page.goto(world.standin.url + url);
  await page.waitForSelector(ready);
  await page.evaluate(() =>
    document.getElementById('view').insertAdjacentHTML('beforeend', '<button data-relogin id="relogin">Anmelden</button>'),
  );
  await page.click('#relogin');
  await page.waitForURL(/\/oauth\/auth\?/);
  await page.fill('#nick', nick);
  await page.fill('#password', `${nick}-demo`);
  await page.click('#login');
  await page.waitForURL(world.standin.url + url);
}
