// Nick suggestions of the challenge, games and message forms against a scripted network: one question after the
// typing stops, none for less than two letters, and nothing drawn once the view has gone or the field was left.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();

const { nickSuggestions } = await import('../../webapp/app/ui/nicksuggest.js');

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function form() {
  const { ctx, net, leave } = viewContext({
    win,
    routes: {
      '/api/players/autocomplete': (u) => {
        const q = u.searchParams.get('q');
        return { body: { success: true, suggestions: [{ nickname: `${q}_1` }, { nickname: `${q}<2>` }] } };
      },
    },
  });
  ctx.el.innerHTML = '<input id="who" list="who-list"><datalist id="who-list"></datalist>';
  const asked = () => net.calls.splice(0).map((c) => new URL(c.path, 'https://x.invalid').searchParams.get('q'));
  return { ctx, asked, leave, options: () => [...ctx.el.querySelectorAll('option')].map((o) => o.value) };
}

test('suggestions: one question once the typing stops, none below two letters, none drawn after leaving', async () => {
  const f = form();
  const nicks = nickSuggestions(f.ctx, '#who-list');
  for (const text of ['a', 'an', ' ann', 'anna ']) nicks.suggest(text);
  await pause(400);
  assert.deepEqual(f.asked(), ['anna'], 'only the last text, trimmed');
  assert.deepEqual(f.options(), ['anna_1', 'anna<2>'], 'nicks drawn as option values, escaped');

  nicks.suggest('b');
  await pause(400);
  assert.deepEqual(f.asked(), [], 'one letter asks nothing');

  nicks.suggest('bert');
  nicks.stop();
  await pause(400);
  assert.deepEqual(f.asked(), [], 'stopped before the wait was over');

  nicks.suggest('carl');
  f.leave();
  await pause(400);
  assert.deepEqual(f.asked(), ['carl']);
  assert.deepEqual(f.options(), ['anna_1', 'anna<2>'], 'the view has gone: nothing drawn');
});
