// Nick suggestions of the challenge, games and message forms against a scripted network: one question after the
// typing stops, none for less than two letters, and nothing drawn once the view has gone or the field was left.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';

const win = installDocument();
globalThis.location = win.location;
globalThis.localStorage = win.localStorage;
globalThis.sessionStorage = win.sessionStorage;

const { nickSuggestions } = await import('../../webapp/app/ui/nicksuggest.js');

const asked = [];
globalThis.fetch = async (url) => {
  const q = new URL(url).searchParams.get('q');
  asked.push(q);
  const body = { success: true, suggestions: [{ nickname: `${q}_1` }, { nickname: `${q}<2>` }] };
  return new Response(JSON.stringify(body), { status: 200, headers: { 'Content-Type': 'application/json' } });
};

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function form() {
  const el = win.document.createElement('main');
  el.innerHTML = '<input id="who" list="who-list"><datalist id="who-list"></datalist>';
  let current = true;
  return { ctx: { el, isCurrent: () => current }, leave: () => (current = false), options: () => [...el.querySelectorAll('option')].map((o) => o.value) };
}

test('suggestions: one question once the typing stops, none below two letters, none drawn after leaving', async () => {
  const f = form();
  const nicks = nickSuggestions(f.ctx, '#who-list');
  for (const text of ['a', 'an', ' ann', 'anna ']) nicks.suggest(text);
  await pause(400);
  assert.deepEqual(asked.splice(0), ['anna'], 'only the last text, trimmed');
  assert.deepEqual(f.options(), ['anna_1', 'anna<2>'], 'nicks drawn as option values, escaped');

  nicks.suggest('b');
  await pause(400);
  assert.deepEqual(asked.splice(0), [], 'one letter asks nothing');

  nicks.suggest('bert');
  nicks.stop();
  await pause(400);
  assert.deepEqual(asked.splice(0), [], 'stopped before the wait was over');

  nicks.suggest('carl');
  f.leave();
  await pause(400);
  assert.deepEqual(asked.splice(0), ['carl']);
  assert.deepEqual(f.options(), ['anna_1', 'anna<2>'], 'the view has gone: nothing drawn');
});
