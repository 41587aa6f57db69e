// The sanitize corpus once more in Chromium: its parser is the one that matters in the shell.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CASES, summarize, unsafeParts } from '../web/fixtures/sanitize-corpus.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

test('sanitize corpus in Chromium', async () => {
  const page = await world.browser.newPage();
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view]');
  // Evaluated as one expression, so that the page's policy (no eval) does not apply to the helper.
  const results = await page.evaluate(`(async () => {
    const summarize = ${summarize.toString()};
    const { setLang } = await import('/app/i18n.js');
    const { sanitize } = await import('/app/ui/dom.js');
    setLang('de');
    const cases = ${JSON.stringify(CASES.map((c) => c.in))};
    return cases.map((input) => {
      const out = sanitize(input);
      return { out, summary: summarize(document, out) };
    });
  })()`);
  CASES.forEach((c, i) => {
    const { out, summary } = results[i];
    if (c.out !== undefined) assert.equal(out, c.out, c.name);
    assert.deepEqual(unsafeParts(summary), [], `${c.name}: ${out}`);
  });
  await page.close();
});
