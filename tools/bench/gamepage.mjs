#!/usr/bin/env node
// Time from an in-app navigation to "/partien/4711" until the board's pieces stand, in Debian's Chromium against
// the stand-in on 127.0.0.1: cold (the game page's modules not loaded yet in this document) and warm (the page
// was shown before, so its modules are in), with the requests made during the navigation.
//
//   node tools/bench/gamepage.mjs [runs]        # default 15 runs per case; prints a Markdown table
//
// "Standing" is the first moment the board element holds its 32 pieces (performance.now()).

import os from 'node:os';
import { runsArg, stats, withStandinAndChromium } from './harness.mjs';

const runs = runsArg(15);

const GAME = '/partien/4711';

async function signedIn(browser, standin) {
  await fetch(`${standin.url}/__standin/oauth`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ autoLogin: 'anna' }) });
  const context = await browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  await page.goto(standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  await page.waitForSelector('#header .bell');
  return { context, page };
}

// Navigates inside the app and waits for the pieces; answers the time and the requests of the navigation.
async function measure(page) {
  return page.evaluate(async (path) => {
    const { navigate } = await import('/app/router.js');
    performance.clearResourceTimings();
    const t0 = performance.now();
    const standing = new Promise((resolve) => {
      const check = () => {
        const board = document.querySelector('#view vk-board');
        if (board && Object.keys(board.pieces ?? {}).length >= 30 && board.querySelector('svg')) {
          obs.disconnect();
          resolve(performance.now());
        }
      };
      const obs = new MutationObserver(check);
      obs.observe(document.getElementById('view'), { childList: true, subtree: true });
      check();
    });
    navigate(path);
    const t1 = await standing;
    const requests = performance.getEntriesByType('resource').filter((e) => e.startTime >= t0 && e.startTime <= t1);
    return { ms: t1 - t0, requests: requests.length, api: requests.filter((e) => new URL(e.name).pathname.startsWith('/api/')).length };
  }, GAME);
}

async function home(page) {
  await page.evaluate(async () => (await import('/app/router.js')).navigate('/'));
  await page.waitForSelector('#view [data-view="home"]');
}

const ms = (v) => v.toFixed(0);

await withStandinAndChromium(async ({ standin, browser }) => {
  const results = { cold: [], warm: [] };
  for (let i = 0; i < runs; i++) {
    const { context, page } = await signedIn(browser, standin);
    results.cold.push(await measure(page));
    await home(page);
    results.warm.push(await measure(page));
    await context.close();
  }
  console.log(`In-app navigation to "${GAME}" until the pieces stand, Chromium ${browser.version()} against the stand-in, ${runs} runs each, ${os.availableParallelism()} logical processors`);
  console.log('');
  console.log('| case | median (ms) | p90 | min–max | requests (of them API) |');
  console.log('|---|---|---|---|---|');
  for (const when of ['cold', 'warm']) {
    const rows = results[when];
    const d = stats(rows.map((r) => r.ms));
    const req = [...new Set(rows.map((r) => `${r.requests} (${r.api})`))].join(', ');
    console.log(`| ${when} | ${ms(d.median)} | ${ms(d.p90)} | ${ms(d.min)}–${ms(d.max)} | ${req} |`);
  }
});
