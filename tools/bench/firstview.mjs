#!/usr/bin/env node
// Time from navigation to the first view drawn, in Debian's Chromium against the stand-in on 127.0.0.1:
// the home view of a guest and of a signed-in member, cold (a fresh browser profile: empty cache and
// storage) and warm (the same profile loading the page again), with the number of module requests made
// before the first view stood.
//
//   node tools/bench/firstview.mjs [runs]        # default 10 runs per case; prints a Markdown table
//
// "Drawn" is the moment the home view stands in the main element with its data (the dashboard or the
// guest's news, no loading state left; performance.now(), whose zero is the start of the navigation);
// "painted" is the next animation frame after it.

import os from 'node:os';
import { annaTokens, runsArg, stats, withStandinAndChromium } from './harness.mjs';

const runs = runsArg(10);

// Records, from before the page's first script, when the first view stands drawn in the main element.
function watchFirstView() {
  window.__firstView = null;
  const seen = () => {
    if (window.__firstView) return;
    const v = document.querySelector('#view > [data-view]');
    if (!v || v.querySelector('.spinner')) return;
    const drawn = performance.now();
    window.__firstView = { drawn, painted: null };
    requestAnimationFrame(() => (window.__firstView.painted = performance.now()));
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
}

async function measure(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.__firstView?.painted != null, null, { timeout: 15000 });
  return page.evaluate(() => {
    const { drawn, painted } = window.__firstView;
    const modules = performance
      .getEntriesByType('resource')
      .filter((e) => new URL(e.name).pathname.endsWith('.js') && e.startTime <= drawn).length;
    return { drawn, painted, modules };
  });
}

async function run(browser, standin, { member, tokens }) {
  const context = await browser.newContext({ locale: 'de-DE' });
  await context.addInitScript(watchFirstView);
  if (member) {
    await context.addInitScript((set) => {
      if (!localStorage.getItem('vk.secure.tokens')) localStorage.setItem('vk.secure.tokens', JSON.stringify(set));
    }, tokens);
  }
  const page = await context.newPage();
  const cold = await measure(page, standin.url + '/');
  const warm = await measure(page, standin.url + '/');
  const bell = await page.evaluate(() => !!document.querySelector('#header .bell'));
  if (bell !== member) throw new Error(`expected ${member ? 'a member' : 'a guest'} on the page`);
  await context.close();
  return { cold, warm };
}

const ms = (v) => `${v.toFixed(0)}`;

await withStandinAndChromium(async ({ standin, browser }) => {
  const tokens = await annaTokens(standin);
  const results = { guest: [], member: [] };
  // Interleaved, so that a slow phase of the machine hits both cases alike.
  for (let i = 0; i < runs; i++) {
    results.guest.push(await run(browser, standin, { member: false }));
    results.member.push(await run(browser, standin, { member: true, tokens }));
  }
  console.log(`First view of "/" in Chromium ${browser.version()} against the stand-in, ${runs} runs each, ${os.availableParallelism()} logical processors`);
  console.log('');
  console.log('| case | drawn median (ms) | drawn p90 | drawn min–max | painted median | module requests |');
  console.log('|---|---|---|---|---|---|');
  for (const who of ['guest', 'member']) {
    for (const when of ['cold', 'warm']) {
      const rows = results[who].map((r) => r[when]);
      const d = stats(rows.map((r) => r.drawn));
      const p = stats(rows.map((r) => r.painted));
      const m = [...new Set(rows.map((r) => r.modules))].sort((a, b) => a - b).join(', ');
      console.log(`| ${who}, ${when} | ${ms(d.median)} | ${ms(d.p90)} | ${ms(d.min)}–${ms(d.max)} | ${ms(p.median)} | ${m} |`);
    }
  }
});
