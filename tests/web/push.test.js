// Notification roads and push settings: which road a page has, quiet hours, the offer's memory, the shared
// device cookie, sign-out in the desktop shell, and the requests of the dormant roads against fakes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { deviceCookie, deviceIdOf, readDeviceId, websiteTwin } from '../../webapp/app/pushdevice.js';
import { createPush, support } from '../../webapp/app/push.js';
import { inQuiet, quarterHours, quietFor, shownTypes } from '../../webapp/app/menu/pushprefs.js';
import { nextState, shouldAsk } from '../../webapp/app/ui/pushask.js';

function memoryPrefs(initial = {}) {
  const m = new Map(Object.entries(initial));
  return {
    map: m,
    get: (k, d = null) => (m.has(k) ? m.get(k) : d),
    set: (k, v) => m.set(k, v),
    remove: (k) => m.delete(k),
  };
}

const DESKTOP_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36';
const IPHONE_UA = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)';

function env({ bridge, ua = DESKTOP_UA, platform = 'Linux x86_64', touch = 0, sw = true, push = true, permission = 'default', standalone = false } = {}) {
  const navigator = { userAgent: ua, platform, maxTouchPoints: touch };
  if (sw) navigator.serviceWorker = {};
  return {
    VK_NATIVE: bridge,
    navigator,
    PushManager: push ? function PushManager() {} : undefined,
    Notification: push ? { permission } : undefined,
    matchMedia: () => ({ matches: standalone }),
  };
}

describe('support', () => {
  const rows = [
    ['device push before everything', env({ bridge: { pushRegister() {}, notify() {} } }), 'apns'],
    ['the desktop shell', env({ bridge: { notify() {} }, permission: 'denied' }), 'native'],
    ['a browser with Web Push', env(), 'ok'],
    ['a browser whose permission is denied', env({ permission: 'denied' }), 'denied'],
    ['a browser without a service worker', env({ sw: false }), 'unsupported'],
    ['an iPhone in Safari without push', env({ ua: IPHONE_UA, push: false }), 'ios-install'],
    ['an iPhone app from the home screen on an old system', env({ ua: IPHONE_UA, push: false, standalone: true }), 'ios-update'],
    ['an iPad that says MacIntel, not installed', env({ platform: 'MacIntel', touch: 5 }), 'ios-install'],
    ['an installed iPad web app with push', env({ platform: 'MacIntel', touch: 5, standalone: true }), 'ok'],
    ['a Mac without touch is a browser', env({ platform: 'MacIntel' }), 'ok'],
  ];
  for (const [name, e, want] of rows) test(name, () => assert.equal(support(e), want));
});

describe('quiet hours', () => {
  test('quietFor: off, over midnight, equal times, times off the quarter hour', () => {
    const rows = [
      [{ on: false, start: 'x', end: 'y' }, { ok: true, quiet: null }],
      [{ on: true, start: '22:00', end: '07:00' }, { ok: true, quiet: { start: '22:00', end: '07:00', timeZone: 'Europe/Berlin' } }],
      [{ on: true, start: '07:00', end: '07:00' }, { ok: false, error: 'same' }],
      [{ on: true, start: '22:10', end: '07:00' }, { ok: false, error: 'invalid' }],
      [{ on: true, start: '24:00', end: '07:00' }, { ok: false, error: 'invalid' }],
      [{ on: true, start: '7:00', end: '08:00' }, { ok: false, error: 'invalid' }],
    ];
    const wrong = rows
      .map(([input, want]) => [input, want, quietFor(input, 'Europe/Berlin')])
      .filter(([, want, got]) => JSON.stringify(got) !== JSON.stringify(want));
    assert.deepEqual(wrong, []);
  });

  test('inQuiet: inside a period, over midnight, at its edges', () => {
    const night = { start: '22:00', end: '07:00' };
    const lunch = { start: '12:00', end: '13:30' };
    const rows = [
      [night, 22 * 60, true],
      [night, 23 * 60 + 59, true],
      [night, 0, true],
      [night, 6 * 60 + 59, true],
      [night, 7 * 60, false],
      [night, 21 * 60 + 59, false],
      [lunch, 12 * 60, true],
      [lunch, 13 * 60 + 30, false],
      [lunch, 11 * 60, false],
      [null, 0, false],
    ];
    const wrong = rows.filter(([q, now, want]) => inQuiet(q, now) !== want).map(([q, now]) => `${JSON.stringify(q)} at ${now}`);
    assert.deepEqual(wrong, []);
  });

  test('96 quarter hours from 00:00 to 23:45', () => {
    const q = quarterHours();
    assert.equal(q.length, 96);
    assert.deepEqual([q[0], q[1], q[95]], ['00:00', '00:15', '23:45']);
  });

  test('shown types: known ones in order, then offered ones with a text; the older seven without a list', () => {
    const hasText = (k) => k === 'push.type.lesson';
    assert.deepEqual(shownTypes(['message', 'lesson', 'move', 'odd'], hasText), ['move', 'message', 'lesson']);
    assert.equal(shownTypes(undefined).length, 7);
  });
});

describe('the offer', () => {
  const DAY = 86400000;
  const base = { mode: 'ok', loggedIn: true, pushOn: false, now: 100 * DAY };
  const rows = [
    ['the desktop shell never', { mode: 'native', state: null }, false],
    ['a browser, never shown', { state: null }, true],
    ['signed out', { loggedIn: false, state: null }, false],
    ['push already on', { pushOn: true, state: null }, false],
    ['"later" 6 days ago', { state: { answer: 'later', shown: 1, at: 94 * DAY } }, false],
    ['"later" 7 days ago', { state: { answer: 'later', shown: 1, at: 93 * DAY } }, true],
    ['after three showings', { state: { answer: 'later', shown: 3, at: 0 } }, false],
    ['"never"', { state: { answer: 'never', shown: 1, at: 0 } }, false],
    ['denied', { state: { answer: 'denied', shown: 0, at: 0 } }, false],
    ['was on, now off again', { state: { answer: 'yes', shown: 0, at: 99 * DAY } }, true],
    ['device push', { mode: 'apns', state: null }, true],
  ];
  for (const [name, over, want] of rows) test(`shouldAsk: ${name}`, () => assert.equal(shouldAsk({ ...base, ...over }), want));

  test('three "later" answers in a row end the offer', () => {
    let state = null;
    for (let i = 0; i < 3; i++) state = nextState(state, 'later', i * 8 * DAY);
    assert.equal(state.shown, 3);
    assert.equal(shouldAsk({ ...base, state, now: 1000 * DAY }), false);
    assert.deepEqual(nextState(state, 'yes', 5), { answer: 'yes', shown: 0, at: 5 });
  });
});

describe('the device cookie', () => {
  test('the Domain attribute only for the registrable domain or a subdomain of it', () => {
    const rows = [
      ['veldakorrin.de', true],
      ['app.veldakorrin.de', true],
      ['APP.Veldakorrin.DE', true],
      ['evilveldakorrin.de', false],
      ['veldakorrin.de.evil.example', false],
      ['127.0.0.1', false],
      ['localhost', false],
    ];
    const wrong = rows.filter(([host, shared]) => deviceCookie('0123456789abcdef', host).includes('; Domain=veldakorrin.de') !== shared);
    assert.deepEqual(wrong.map(([h]) => h), []);
    assert.equal(
      deviceCookie('0123456789abcdef', 'localhost'),
      'vk_geraet=0123456789abcdef; Path=/; Max-Age=34560000; SameSite=Lax; Secure',
    );
  });

  test('reading the id and recognising the web site’s twin', () => {
    assert.equal(readDeviceId('a=1; vk_geraet=0123456789abcdef; b=2'), '0123456789abcdef');
    assert.equal(readDeviceId('vk_geraet=0123456789ABCDEF'), null, 'only lower-case hex');
    assert.equal(readDeviceId('vk_geraet=0123'), null);
    assert.equal(deviceIdOf('Firefox 128 #0123456789abcdef'), '0123456789abcdef');
    const subs = [
      { origin: 'app', device: 'X #0123456789abcdef' },
      { origin: 'website', device: 'Y #fedcba9876543210' },
    ];
    assert.equal(websiteTwin(subs, '0123456789abcdef'), false, 'the application’s own subscription is no twin');
    assert.equal(websiteTwin(subs, 'fedcba9876543210'), true);
  });
});

/** A push service over fakes; requests land in `requests`. */
function pushWorld({ road = 'native', prefs = {}, answers = {}, register = null, now = Date.UTC(2026, 4, 2, 10) } = {}) {
  const requests = [];
  const p = memoryPrefs(prefs);
  const bridge = road === 'native' ? { notify() {} } : road === 'apns' ? { pushRegister() {} } : undefined;
  const e = env({ bridge, permission: 'granted' });
  if (road === 'native') {
    // A web view may have a service worker container that never answers: detach must not wait for it.
    e.navigator.serviceWorker = { getRegistration: () => new Promise(() => {}), ready: new Promise(() => {}) };
  }
  const push = createPush({
    env: e,
    prefs: p,
    api: async (method, path, opt = {}) => {
      requests.push({ method, path, ...opt });
      const a = answers[`${method} ${path}`];
      if (a instanceof Error) throw a;
      return a ?? { success: true };
    },
    pushRegister: async () => register,
    now: () => now,
    lang: () => 'de',
    timeZone: () => 'Europe/Berlin',
  });
  return { push, requests, prefs: p };
}

describe('the desktop shell road', () => {
  test('sync sends nothing, even with push recorded as on', async () => {
    const w = pushWorld({ prefs: { push: true } });
    await w.push.sync();
    assert.deepEqual(w.requests, []);
  });

  test('detach clears push and its quiet hours and answers null within 2 s, without a request', async () => {
    const w = pushWorld({ prefs: { push: true, pushQuiet: { start: '22:00', end: '07:00' }, nativeNotify: false } });
    const started = Date.now();
    const r = await w.push.detach();
    assert.equal(r, null);
    assert.ok(Date.now() - started < 2000);
    assert.equal(w.prefs.get('push'), false);
    assert.equal(w.prefs.get('pushQuiet'), null);
    assert.equal(w.prefs.get('nativeNotify'), false, 'the desktop switch stays as it was');
    assert.deepEqual(w.requests, []);
  });
});

describe('device push (dormant here)', () => {
  const REG = { platform: 'apns', token: 'ab'.repeat(32), key: 'k'.repeat(43), keyId: 'key-1', environment: 'production' };

  test('enable registers the token with quiet hours and drops the old token', async () => {
    const w = pushWorld({ road: 'apns', register: REG, prefs: { apnsToken: 'cd'.repeat(32), pushPlatform: 'apns', pushQuiet: { start: '22:00', end: '07:00' } } });
    assert.equal(await w.push.enable(), 'ok');
    const [post, del] = w.requests;
    assert.equal(post.method, 'POST');
    assert.equal(post.path, '/api/push/apns');
    assert.deepEqual(post.body, {
      token: REG.token,
      key: REG.key,
      keyId: 'key-1',
      lang: 'de',
      environment: 'production',
      quiet: { start: '22:00', end: '07:00', timeZone: 'Europe/Berlin' },
    });
    assert.deepEqual([del.method, del.path, del.query], ['DELETE', '/api/push/apns', { token: 'cd'.repeat(32) }]);
    assert.equal(w.prefs.get('push'), true);
    assert.equal(w.prefs.get('apnsToken'), REG.token);
  });

  test('enable without a registration is "denied"; a service without push is "disabled"', async () => {
    assert.equal(await pushWorld({ road: 'apns', register: null }).push.enable(), 'denied');
    const off = Object.assign(new Error('off'), { code: 'push_disabled' });
    const w = pushWorld({ road: 'apns', register: REG, answers: { 'POST /api/push/apns': off } });
    assert.equal(await w.push.enable(), 'disabled');
    assert.equal(w.prefs.get('push', false), false);
  });

  test('sync registers again once a UTC day, only while push is on', async () => {
    const w = pushWorld({ road: 'apns', register: REG, prefs: { push: true } });
    await w.push.sync();
    await w.push.sync();
    assert.equal(w.requests.filter((r) => r.method === 'POST').length, 1);
    assert.equal(w.prefs.get('pushSynced'), '2026-05-02');
    const off = pushWorld({ road: 'apns', register: REG, prefs: { push: false } });
    await off.push.sync();
    assert.deepEqual(off.requests, []);
  });

  test('detachApns hands the token over for the sign-out and forgets it', () => {
    const w = pushWorld({ road: 'apns', prefs: { apnsToken: 'ab'.repeat(32), pushPlatform: 'fcm' } });
    assert.deepEqual(w.push.detachApns(), { token: 'ab'.repeat(32), path: '/api/push/fcm' });
    assert.equal(w.prefs.get('apnsToken'), null);
    assert.equal(w.push.detachApns(), null);
  });
});
