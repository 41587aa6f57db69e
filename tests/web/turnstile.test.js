import assert from 'node:assert/strict';
import { test } from 'node:test';
import { captchaTheme, fromFrame, frameUrl } from '../../webapp/app/ui/turnstile.js';
import { eachRow } from './fixtures/rows.mjs';

const FRAME = { name: 'frame window' };
const ORIGIN = 'https://app.example.org';

test('fromFrame: only our frame, its origin, our envelope', () => {
  const good = { source: FRAME, origin: ORIGIN, data: { source: 'vk-turnstile', type: 'token', token: 't' } };
  const rows = [
    ['the frame itself', good, true],
    ['another window', { ...good, source: { name: 'other' } }, false],
    ['no window at all', { ...good, source: null }, false],
    ['another origin', { ...good, origin: 'https://evil.example' }, false],
    ['the page origin', { ...good, origin: 'vkapp://localhost' }, false],
    ['another source name', { ...good, data: { source: 'other', type: 'token' } }, false],
    ['a type that is no text', { ...good, data: { source: 'vk-turnstile', type: 1 } }, false],
    ['no type', { ...good, data: { source: 'vk-turnstile' } }, false],
    ['a text as data', { ...good, data: 'vk-turnstile' }, false],
    ['null data', { ...good, data: null }, false],
  ];
  eachRow(rows, ([why, e, want]) => {
    assert.equal(fromFrame(e, FRAME, ORIGIN), want, why);
  });
  assert.equal(fromFrame(good, null, ORIGIN), false, 'no frame window yet');
  assert.equal(fromFrame(good, FRAME, null), false, 'no frame origin');
});

test('frameUrl: the frame page on the base with every value escaped', () => {
  const url = new URL(frameUrl('https://app.example.org/', { siteKey: 'k&1', lang: 'fr', theme: 'dark', origin: 'vkapp://localhost' }));
  assert.equal(url.origin + url.pathname, 'https://app.example.org/turnstile-huelle.html');
  assert.deepEqual(Object.fromEntries(url.searchParams), { k: 'k&1', lang: 'fr', theme: 'dark', o: 'vkapp://localhost' });
  assert.equal(new URL(frameUrl('https://app.example.org', { lang: 'de', theme: 'light', origin: 'x' })).searchParams.get('k'), '', 'no site key: empty');
});

test('captchaTheme: a forced theme wins, else the system', () => {
  const rows = [
    ['dark', false, 'dark'],
    ['light', true, 'light'],
    ['holz', true, 'light'],
    [null, true, 'dark'],
    [null, false, 'light'],
    ['', true, 'dark'],
  ];
  eachRow(rows, ([forced, prefersDark, want]) => {
    assert.equal(captchaTheme(forced, prefersDark), want, `${forced} ${prefersDark}`);
  });
});
