// The piece sprite: fetched once per set, inlined into one hidden holder with its ids made local, pieces drawn
// before that pointed at the local symbols, and the default set in place of a set that cannot be used. The
// cases run in order: the module keeps the set that was asked for last.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fakeFetch, installBoardWindow, spriteText } from './fixtures/board-env.mjs';
import { eachRow } from './fixtures/rows.mjs';

const win = installBoardWindow();
const doc = win.document;
const answers = {};
const fetch = fakeFetch(answers);
globalThis.fetch = fetch;
const { inlineSprite, miniBoardSvg, usePieceSprite } = await import('../../webapp/app/ui/board.js');

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const holder = () => doc.getElementById('vk-pieces');
const fetches = (url) => fetch.calls.filter((u) => u === url).length;

function boardWithKing() {
  doc.body.querySelectorAll('vk-board').forEach((b) => b.remove());
  const board = doc.createElement('vk-board');
  doc.body.append(board);
  board.setPosition('4k3/8/8/8/8/8/8/4K3 w - - 0 1');
  board.redraw(); // a new position draws at the next frame; the test looks at once
  return () => board.querySelector('[data-sq="e1"] use').getAttribute('href');
}

// A mini board drawn now, outside any board element: it is never drawn again.
function miniBoard() {
  const box = doc.createElement('div');
  box.className = 'minis';
  box.innerHTML = miniBoardSvg('4k3/8/8/8/8/8/8/4K3 w - - 0 1');
  doc.body.append(box);
  return () => [...box.querySelectorAll('use')].map((u) => u.getAttribute('href'));
}

const until = async (what) => {
  for (let i = 0; i < 100 && !what(); i++) await settle();
};

function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

describe('loading the sprite', () => {
  test('a sprite without a symbol "wk" is not inlined and the pieces keep the external reference', async () => {
    answers['/vendor/pieces/tessary.svg'] = spriteText({ ids: ['bk', 'wq'] });
    const href = boardWithKing();
    assert.equal(fetches('/vendor/pieces/tessary.svg'), 1, 'the first board asks for the default set');
    await settle();
    assert.equal(holder(), null);
    assert.equal(href(), '/vendor/pieces/tessary.svg#wk');
  });

  test('a set that cannot be fetched gives way to the default set, and every piece drawn so far follows', async () => {
    answers['/vendor/pieces/tessary.svg'] = spriteText({ extra: '<desc>default</desc>' });
    const early = miniBoard(); // refers to the default sprite file, whose load failed above
    usePieceSprite('/vendor/pieces/gone/sprite.svg');
    const later = miniBoard(); // refers to the missing file
    const href = boardWithKing();
    assert.deepEqual([early(), later()], [['/vendor/pieces/tessary.svg#bk', '/vendor/pieces/tessary.svg#wk'], ['/vendor/pieces/gone/sprite.svg#bk', '/vendor/pieces/gone/sprite.svg#wk']]);
    await until(() => holder());
    assert.equal(holder()?.querySelector('desc').textContent, 'default');
    assert.deepEqual([early(), later(), href()], [['#vkp-bk', '#vkp-wk'], ['#vkp-bk', '#vkp-wk'], '#vkp-wk']);
  });

  test('the same URL twice is fetched once; once inlined the pieces refer to the local symbols', async () => {
    answers['/vendor/pieces/fein/sprite.svg'] = spriteText({ extra: '<desc>fein</desc>' });
    const href = boardWithKing();
    usePieceSprite('/vendor/pieces/fein/sprite.svg');
    usePieceSprite('/vendor/pieces/fein/sprite.svg');
    await settle();
    assert.equal(fetches('/vendor/pieces/fein/sprite.svg'), 1);
    assert.equal(holder().querySelector('desc').textContent, 'fein');
    assert.equal(href(), '#vkp-wk', 'the board was drawn again with the local reference');
  });

  test('the answer for an earlier set that arrives last is not inlined', async () => {
    const slow = deferred();
    answers['/vendor/pieces/edel/sprite.svg'] = slow.promise;
    answers['/vendor/pieces/plastik/sprite.svg'] = spriteText({ extra: '<desc>plastik</desc>' });
    usePieceSprite('/vendor/pieces/edel/sprite.svg');
    usePieceSprite('/vendor/pieces/plastik/sprite.svg');
    await settle();
    slow.resolve(spriteText({ extra: '<desc>edel</desc>' }));
    await settle();
    assert.equal(holder().querySelector('desc').textContent, 'plastik');
    assert.equal(doc.querySelectorAll('#vk-pieces').length, 1);
  });

  test('a later set that cannot be used shows the default set, never an external reference', async () => {
    const rows = [
      ['404', '/vendor/pieces/fehlt/sprite.svg', { status: 404 }],
      ['an HTML page with status 200', '/vendor/pieces/seite/sprite.svg', '<!doctype html><html><body>Startseite</body></html>'],
      ['a network failure', '/vendor/pieces/netz/sprite.svg', undefined],
    ];
    await eachRow(rows, async ([, url, answer]) => {
      usePieceSprite('/vendor/pieces/plastik/sprite.svg');
      const mini = miniBoard();
      await until(() => holder()?.querySelector('desc')?.textContent === 'plastik');
      answers[url] = answer;
      usePieceSprite(url);
      await until(() => holder()?.querySelector('desc')?.textContent === 'default');
      assert.equal(holder()?.querySelector('desc').textContent, 'default');
      assert.deepEqual([mini(), boardWithKing()()], [['#vkp-bk', '#vkp-wk'], '#vkp-wk']);
      usePieceSprite('/vendor/pieces/tessary.svg'); // so that plastik counts as a new choice again
    });
  });

  test('while the holder holds the default set, a failing set fetches nothing more', async () => {
    const before = fetches('/vendor/pieces/tessary.svg');
    answers['/vendor/pieces/weg/sprite.svg'] = { status: 404 };
    usePieceSprite('/vendor/pieces/weg/sprite.svg');
    await until(() => fetches('/vendor/pieces/weg/sprite.svg') > 0);
    await settle();
    assert.equal(fetches('/vendor/pieces/tessary.svg'), before);
    assert.equal(holder()?.querySelector('desc').textContent, 'default');
  });
});

describe('inlineSprite', () => {
  test('ids are prefixed, references to them rewritten, definitions copied, scripts left out', () => {
    const text = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">
      <defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient><clipPath id="c"><rect width="4" height="4"/></clipPath></defs>
      <script>window.hacked = 1</script>
      <symbol id="wk" viewBox="0 0 45 45"><path id="crown" d="M0 0h4" fill="url(#g)" style="clip-path: url('#c')" onclick="x()"/><use href="#crown"/><use xlink:href="#crown"/><path fill="url(#elsewhere)"/></symbol>
      <symbol id="bk" viewBox="0 0 45 45"><use href="#wk"/></symbol>
    </svg>`;
    assert.equal(inlineSprite(text, doc), true);
    const h = holder();
    const problems = [];
    const expect = (what, got, want) => got !== want && problems.push(`${what}: ${got} instead of ${want}`);
    expect('holder hidden', h.getAttribute('aria-hidden'), 'true');
    expect('holder not focusable', h.getAttribute('focusable'), 'false');
    expect('holder at the end of the body', doc.body.lastElementChild, h);
    expect('gradient id', !!h.querySelector('defs > linearGradient#vkp-g'), true);
    expect('clip path id', !!h.querySelector('defs > clipPath#vkp-c'), true);
    expect('symbol ids', [...h.querySelectorAll('symbol')].map((s) => s.id).join(' '), 'vkp-wk vkp-bk');
    const path = h.querySelector('#vkp-crown');
    expect('inner id', !!path, true);
    expect('fill reference', path?.getAttribute('fill'), 'url(#vkp-g)');
    expect('style reference', path?.getAttribute('style'), 'clip-path: url(#vkp-c)');
    expect('handler', path?.hasAttribute('onclick'), false);
    const uses = [...h.querySelectorAll('use')].map((u) => u.getAttribute('href') ?? u.getAttributeNS('http://www.w3.org/1999/xlink', 'href'));
    expect('use references', uses.join(' '), '#vkp-crown #vkp-crown #vkp-wk');
    expect('unknown reference kept', h.querySelectorAll('path')[1]?.getAttribute('fill'), 'url(#elsewhere)');
    expect('script', h.querySelector('script'), null);
    assert.deepEqual(problems, []);
  });

  test('what is not a sprite changes nothing', () => {
    inlineSprite(spriteText({ extra: '<desc>before</desc>' }), doc);
    const rows = [
      ['no symbol wk', spriteText({ ids: ['wq'] })],
      ['an HTML page', '<!doctype html><html><body><svg><symbol id="wk"></symbol></svg></body></html>'],
      ['broken XML', '<svg xmlns="http://www.w3.org/2000/svg"><symbol id="wk">'],
      ['another root', '<g xmlns="http://www.w3.org/2000/svg"><symbol id="wk"/></g>'],
      ['empty text', ''],
    ];
    eachRow(rows, ([why, text]) => {
      assert.equal(inlineSprite(text, doc), false, why);
    });
    assert.equal(holder().querySelector('desc').textContent, 'before');
  });

  test('a second set replaces the holder', () => {
    inlineSprite(spriteText({ extra: '<desc>one</desc>' }), doc);
    inlineSprite(spriteText({ extra: '<desc>two</desc>' }), doc);
    assert.equal(doc.querySelectorAll('#vk-pieces').length, 1);
    assert.equal(holder().querySelector('desc').textContent, 'two');
  });
});
