// The entry page through the stand-in service, as a plain browser page and inside the fake shell.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();

const expectedPolicy = (origin) =>
  [
    "base-uri 'self'",
    `connect-src 'self' ${origin}`,
    "default-src 'self'",
    "font-src 'self' data:",
    "form-action 'none'",
    `frame-src ${origin} https://challenges.cloudflare.com`,
    `img-src 'self' data: blob: ${origin} https://www.veldakorrin.de`,
    "object-src 'none'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
  ].join('; ');

// Loads a route path, waits for the core modules and answers what they report.
async function openEntry(page, path = '/partien/4711') {
  const res = await page.goto(world.standin.url + path);
  assert.equal(res.status(), 200);
  assert.equal(res.headers()['content-security-policy'], expectedPolicy(world.standin.url));
  await page.waitForSelector('#view [data-view]');
  return page.evaluate(async () => {
    const config = await import('/app/config.js');
    const p = await import('/app/platform.js');
    const i18n = await import('/app/i18n.js');
    const { store } = await import('/app/store.js');
    return {
      apiBase: config.API_BASE,
      clientId: config.CLIENT_ID,
      redirectUri: config.REDIRECT_URI,
      appVersion: config.APP_VERSION,
      website: config.WEBSITE,
      isNative: p.isNative,
      isSecondary: p.isSecondary,
      os: p.nativeOs(),
      authInTab: p.authInTab(),
      macLike: p.isMacLike(),
      canOpenWindow: p.canOpenWindow,
      canNotify: p.canNotify,
      settingKeys: p.shellSettingKeys(),
      shell: p.shellInfo(),
      lang: i18n.getLang(),
      storeLang: store.get('lang'),
      docLang: document.documentElement.lang,
      // Every page's title ends with the product name, from the loaded texts (game pages show no logo).
      text: document.title.split(' – ').pop(),
    };
  });
}

// An inline script must be refused by the policy: proof that it is in force.
async function inlineScriptRefused(page) {
  return page.evaluate(async () => {
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.appendChild(s);
    await new Promise((r) => setTimeout(r, 50));
    return !window.__inlineRan && window.__violations.some((v) => v.startsWith('script-src'));
  });
}

describe('entry page', () => {
  test('in a plain browser', async () => {
    const context = await world.browser.newContext();
    const page = await context.newPage();
    const problems = await watchPage(page);
    const env = await openEntry(page);
    assert.deepEqual(env, {
      apiBase: world.standin.url,
      clientId: 'veldakorrin-webapp',
      redirectUri: world.standin.url + '/oauth-callback',
      appVersion: 'dev',
      website: 'https://beta.veldakorrin.de',
      isNative: false,
      isSecondary: false,
      os: null,
      authInTab: false,
      macLike: false,
      canOpenWindow: false,
      canNotify: false,
      settingKeys: [],
      shell: null,
      lang: 'en',
      storeLang: 'en',
      docLang: 'en',
      text: 'veldaKorrin',
    });
    const stored = await page.evaluate(async () => {
      const p = await import('/app/platform.js');
      await p.secure.set('tokens', { accessToken: 'a' });
      await p.kv.set('moveQueue', [{ qmv: '14340' }]);
      const again = await import('/app/platform.js?fresh');
      return {
        local: localStorage.getItem('vk.secure.tokens'),
        kv: await again.kv.get('moveQueue'),
        features: (await (await import('/app/config.js')).loadConfig()).explorer,
      };
    });
    assert.deepEqual(stored, { local: '{"accessToken":"a"}', kv: [{ qmv: '14340' }], features: false });
    assert.ok(await inlineScriptRefused(page), 'the policy refuses inline script');
    assert.deepEqual(problems.filter((p) => !p.includes('Content Security Policy')), []);
    await context.close();
  });

  test('inside the fake shell', async () => {
    const context = await world.browser.newContext();
    const page = await context.newPage();
    const problems = await watchPage(page);
    const shell = await installFakeShell(page, { env: { apiBase: world.standin.url } });
    shell.queues.nav.push('/spielen');
    const env = await openEntry(page);
    assert.deepEqual(env, {
      apiBase: world.standin.url,
      clientId: 'veldakorrin-desktop',
      redirectUri: 'veldakorrin://oauth/callback',
      appVersion: 'linux-0.8.4-dev',
      website: 'https://www.veldakorrin.de',
      isNative: true,
      isSecondary: false,
      os: 'linux',
      authInTab: true,
      macLike: false,
      canOpenWindow: true,
      canNotify: true,
      settingKeys: ['closeAction', 'autostart'],
      shell: { name: 'veldaKorrin', version: '0.8.4' },
      lang: 'en',
      storeLang: 'en',
      docLang: 'en',
      text: 'veldaKorrin',
    });
    assert.deepEqual(shell.named('set_language').map((m) => m.a), [{ lang: 'en' }], 'the page told the shell its language once');

    // Secure store and settings go to the shell, never to page storage.
    const answers = await page.evaluate(async () => {
      const p = await import('/app/platform.js');
      await p.secure.set('tokens', { refreshToken: 'r' });
      const back = await p.secure.get('tokens');
      const refused = await p.setShellSetting('closeAction', 'sofort');
      const ok = await p.setShellSetting('closeAction', 'tray');
      return { back, refused, ok, setting: await p.getShellSetting('closeAction'), local: Object.keys(localStorage).filter((k) => k.startsWith('vk.secure')).length };
    });
    assert.deepEqual(answers, {
      back: { refreshToken: 'r' },
      refused: { ok: false, reason: 'error' },
      ok: { ok: true },
      setting: 'tray',
      local: 0,
    });
    assert.equal(shell.secureStore.get('tokens'), '{"refreshToken":"r"}');

    // Queues: what waited before the page registered its handler arrives with the registration; later
    // items with a ping.
    await page.waitForFunction(() => location.pathname === '/spielen');
    await shell.push(page, 'nav', '/partien/4711');
    await page.waitForFunction(() => location.pathname === '/partien/4711');
    assert.deepEqual(shell.named('take_navigation').length, 2);
    assert.ok(await page.evaluate(async () => (await import('/app/platform.js')).openInMain('/spielen')));
    assert.deepEqual(shell.queues.nav, ['/spielen'], 'the shell holds the path for the main window');
    assert.equal(shell.refused.length, 0);
    assert.ok(await inlineScriptRefused(page), 'the policy refuses inline script in the shell too');
    assert.deepEqual(problems.filter((p) => !p.includes('Content Security Policy')), []);
    await context.close();
  });

  test('a secondary window of the fake shell pulls no queue', async () => {
    const context = await world.browser.newContext();
    const page = await context.newPage();
    const shell = await installFakeShell(page, {
      env: { apiBase: world.standin.url, windowRole: 'secondary', windowKey: 'partie-7', closeRequest: false },
    });
    await openEntry(page, '/partien/7');
    const seen = await page.evaluate(async () => {
      const p = await import('/app/platform.js');
      return { secondary: p.isSecondary, close: p.onCloseRequest(() => 'quit'), nav: p.onNative('onNavigate', () => {}) };
    });
    assert.deepEqual(seen, { secondary: true, close: false, nav: true });
    await shell.push(page, 'nav', '/x');
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(shell.named('take_navigation'), []);
    assert.deepEqual(shell.queues.nav, ['/x']);
    await context.close();
  });
});
