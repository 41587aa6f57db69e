import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  API_FEATURES,
  FEATURE_NAMES,
  appVersionOf,
  applyConfig,
  baseUrl,
  loadConfig,
  websiteFor,
} from '../../webapp/app/config.js';
import { eachRow } from './fixtures/rows.mjs';

let instance = 0;
// A fresh copy of the module, loaded as a page with this bridge (or none) and this address would load it.
async function configWith(bridge, origin = 'https://app.veldakorrin.de') {
  const saved = { native: globalThis.VK_NATIVE, location: globalThis.location };
  globalThis.VK_NATIVE = bridge;
  globalThis.location = { origin, href: origin + '/' };
  try {
    return await import(`../../webapp/app/config.js?case=${++instance}`);
  } finally {
    globalThis.VK_NATIVE = saved.native;
    globalThis.location = saved.location;
  }
}

function resetSwitches() {
  for (const name of FEATURE_NAMES) API_FEATURES[name] = false;
}

describe('addresses and version', () => {
  test('baseUrl', () => {
    const rows = [
      ['https://api.test', 'https://api.test'],
      ['HTTPS://Api.Test:8443/v1///', 'https://api.test:8443/v1'],
      ['http://127.0.0.1:8377/', 'http://127.0.0.1:8377'],
      ['https://api.test/a/b/?q=1#f', 'https://api.test/a/b'],
      ['ftp://api.test', null],
      ['javascript:alert(1)', null],
      ['vkapp://localhost', null],
      ['https://', null],
      ['api.test', null],
      ['', null],
      [null, null],
      [42, null],
    ];
    eachRow(rows, ([v, expected]) => {
      assert.equal(baseUrl(v), expected, JSON.stringify(v));
    });
  });

  test('appVersionOf', () => {
    const rows = [
      [{ appVersion: 'linux-0.8.4-0e4f' }, '0e4f865', 'linux-0.8.4-0e4f'],
      [{ appVersion: 'linux-0.8.4-0e4f865abc' }, 'x', 'linux-0.8.4-0e4f'],
      [{ appVersion: 'win 0.8.4 – ü' }, 'x', 'win0.8.4'],
      [{ appVersion: ' äöü ' }, 'x', 'dev'],
      [{ appVersion: '' }, '0e4f865', '0e4f865'],
      [null, '__WEBAPP_COMMIT__', 'dev'],
      [null, '0e4f865', '0e4f865'],
      [{ get appVersion() { throw new Error('x'); } }, '0e4f865', '0e4f865'],
    ];
    rows.forEach(([bridge, build, expected], i) => assert.equal(appVersionOf(bridge, build), expected, `row ${i}`));
  });

  test('websiteFor', () => {
    const rows = [
      ['https://beta-app.veldakorrin.de', 'https://beta.veldakorrin.de'],
      ['http://localhost:5173/app', 'https://beta.veldakorrin.de'],
      ['https://127.0.0.1', 'https://beta.veldakorrin.de'],
      ['https://app.veldakorrin.de', 'https://www.veldakorrin.de'],
      ['https://localhost.evil.test', 'https://www.veldakorrin.de'],
      ['', 'https://www.veldakorrin.de'],
    ];
    eachRow(rows, ([v, expected]) => {
      assert.equal(websiteFor(v), expected, v);
    });
  });

  test('values from the shell, and the browser fallbacks', async () => {
    const shell = await configWith({
      apiBase: 'https://app.veldakorrin.de/',
      clientId: 'veldakorrin-desktop',
      redirectUri: 'veldakorrin://oauth/callback',
      appVersion: 'linux-0.8.4-0e4f',
      website: 'https://www.veldakorrin.de//',
      appUrl: 'https://app.veldakorrin.de',
    }, 'vkapp://localhost');
    assert.equal(shell.API_BASE, 'https://app.veldakorrin.de');
    assert.equal(shell.CLIENT_ID, 'veldakorrin-desktop');
    assert.equal(shell.REDIRECT_URI, 'veldakorrin://oauth/callback');
    assert.equal(shell.APP_VERSION, 'linux-0.8.4-0e4f');
    assert.deepEqual({ ...shell.APP_HEADERS }, { 'X-VN-App-Version': 'linux-0.8.4-0e4f' });
    assert.ok(Object.isFrozen(shell.APP_HEADERS));
    assert.equal(shell.WEBSITE, 'https://www.veldakorrin.de');

    const browser = await configWith(null, 'http://127.0.0.1:8377');
    assert.equal(browser.API_BASE, 'http://127.0.0.1:8377');
    assert.equal(browser.CLIENT_ID, 'veldakorrin-webapp');
    assert.equal(browser.REDIRECT_URI, 'http://127.0.0.1:8377/oauth-callback');
    assert.equal(browser.WEBSITE, 'https://beta.veldakorrin.de');
    assert.equal(browser.PUBLIC_URL, 'http://127.0.0.1:8377');
    assert.equal(browser.APP_VERSION, 'dev');
    assert.equal(browser.WEB_BUILD, 'dev');

    const odd = await configWith({ apiBase: 'file:///etc', clientId: '', redirectUri: 7 }, 'https://app.veldakorrin.de');
    assert.equal(odd.API_BASE, 'https://app.veldakorrin.de', 'a non-http apiBase falls back to the page origin');
    assert.equal(odd.CLIENT_ID, 'veldakorrin-webapp');
    assert.equal(odd.REDIRECT_URI, 'https://app.veldakorrin.de/oauth-callback');
  });
});

describe('feature switches', () => {
  test('19 switches in order, all off at load', () => {
    assert.equal(FEATURE_NAMES.length, 19);
    assert.equal(FEATURE_NAMES[0], 'markRead');
    assert.equal(FEATURE_NAMES.at(-1), 'boardSync');
    resetSwitches();
    assert.deepEqual(Object.keys(API_FEATURES), [...FEATURE_NAMES]);
  });

  test('applyConfig takes booleans only and adds no names', () => {
    resetSwitches();
    applyConfig({ features: { explorer: 'yes', markRead: true, polls: 1, unknownSwitch: true, toString: true } });
    assert.equal(API_FEATURES.explorer, false);
    assert.equal(API_FEATURES.markRead, true);
    assert.equal(API_FEATURES.polls, false);
    assert.ok(!('unknownSwitch' in API_FEATURES));
    assert.deepEqual(Object.keys(API_FEATURES), [...FEATURE_NAMES]);
    applyConfig({ features: { markRead: false } });
    assert.equal(API_FEATURES.markRead, false, 'false switches off again');
    eachRow([null, undefined, {}, { features: null }, { features: 'x' }, 'x'], (cfg) => {
      API_FEATURES.rates = true;
      applyConfig(cfg);
      assert.equal(API_FEATURES.rates, true, `${JSON.stringify(cfg)} changes nothing`);
    });
    resetSwitches();
  });

  test('loadConfig never throws and leaves the switches off on failure', async () => {
    const answer = (status, body) => async () => ({ ok: status >= 200 && status < 300, status, json: async () => JSON.parse(body) });
    const rows = [
      ['404', answer(404, '{"features":{"markRead":true}}')],
      ['500', answer(500, '{"features":{"markRead":true}}')],
      ['bad JSON', answer(200, '{"features": {')],
      ['network failure', async () => { throw new TypeError('Failed to fetch'); }],
      ['fetch missing', undefined],
    ];
    await eachRow(rows, async ([name, fetchFn]) => {
      resetSwitches();
      const saved = globalThis.fetch;
      if (!fetchFn) globalThis.fetch = undefined;
      try {
        const result = await loadConfig(fetchFn);
        assert.equal(result, API_FEATURES, name);
        assert.ok(FEATURE_NAMES.every((n) => API_FEATURES[n] === false), `${name}: all switches off`);
      } finally {
        globalThis.fetch = saved;
      }
    });
    let seen;
    await loadConfig(async (url, init) => {
      seen = [url, init.cache];
      return { ok: true, json: async () => ({ features: { payments: true } }) };
    });
    assert.deepEqual(seen, ['/config.json', 'no-cache']);
    assert.equal(API_FEATURES.payments, true);
    resetSwitches();
  });
});
