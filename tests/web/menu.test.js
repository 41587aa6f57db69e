// The menu's rules: the version line and the entries by member and feature switches.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { serverBuild, versionLine } from '../../webapp/app/menu/about.js';
import { faqItems, paragraphs, TOPICS } from '../../webapp/app/menu/help.js';
import { setLang } from '../../webapp/app/i18n.js';
import { legalPage } from '../../webapp/app/menu/legal.js';
import { menuCards } from '../../webapp/app/menu/menu.js';
import { eachRow } from './fixtures/rows.mjs';

setLang('en');

describe('versionLine', () => {
  test('shell or browser, with and without a newer build on the service', () => {
    const shell = { name: 'veldaKorrin Linux', version: '1.4.0' };
    eachRow(
      [
        ['shell: name, version and build', { build: 'abc1234', shell }, 'veldaKorrin Linux 1.4.0 · web app abc1234'],
        ['shell: an empty version leaves one blank', { build: 'abc1234', shell: { name: 'veldaKorrin Linux', version: '' } }, 'veldaKorrin Linux · web app abc1234'],
        ['shell: a newer build on the service', { build: 'abc1234', server: 'def5678', shell }, 'veldaKorrin Linux 1.4.0 · web app abc1234 · on the server: def5678'],
        ['shell: the same build', { build: 'abc1234', server: 'abc1234', shell }, 'veldaKorrin Linux 1.4.0 · web app abc1234'],
        ['shell: a package text follows the build', { build: 'abc1234', shell, pkg: ' (package)' }, 'veldaKorrin Linux 1.4.0 · web app abc1234 (package)'],
        ['"dev" is never older than the service', { build: 'dev', server: 'def5678', shell }, 'veldaKorrin Linux 1.4.0 · web app dev'],
        ['browser without a newer build', { build: 'abc1234', server: 'abc1234' }, 'veldaKorrin · version abc1234'],
        ['browser without the version file', { build: 'abc1234', server: null }, 'veldaKorrin · version abc1234'],
        ['browser with a newer build', { build: 'abc1234', server: 'def5678' }, 'veldaKorrin · version abc1234 (on the server: def5678)'],
        ['browser "dev"', { build: 'dev', server: 'def5678' }, 'veldaKorrin · version dev'],
      ],
      ([, input, want]) => assert.equal(versionLine(input), want),
    );
  });

  test('the service build is read past every cache; failures and odd files give none', async () => {
    const answers = [
      [{ ok: true, json: async () => ({ commit: 'def5678' }) }, 'def5678'],
      [{ ok: true, json: async () => ({ commit: '' }) }, null],
      [{ ok: true, json: async () => ({ commit: 7 }) }, null],
      [{ ok: false, status: 404, json: async () => ({}) }, null],
      [{ ok: true, json: async () => JSON.parse('{') }, null],
      [new Error('network'), null],
    ];
    await eachRow(answers, async ([answer, want]) => {
      const asked = [];
      const fetchFn = async (url, init) => {
        asked.push([url, init.cache]);
        if (answer instanceof Error) throw answer;
        return answer;
      };
      assert.equal(await serverBuild(fetchFn), want);
      assert.deepEqual(asked, [['/version.json', 'no-store']]);
    });
  });
});

describe('menu entries', () => {
  const keys = (cards) => cards.flatMap((c) => c.rows.map((r) => r.key));
  const ON = { playerRanking: true, playerProfile: true, showTools: true };

  test('a guest has sign-in, sign-up and password, and no messages, vacations or sign-out', () => {
    const cards = menuCards({ member: false, features: ON, website: 'https://www.example.org/' });
    assert.deepEqual(
      cards.map((c) => c.id),
      ['account', 'more', 'legal'],
    );
    assert.deepEqual(keys(cards), [
      'menu.login',
      'reg.title',
      'pw.forgotTitle',
      'menu.settings',
      'players.title',
      'menu.tools',
      'menu.help',
      'menu.feedback',
      'menu.website',
      'menu.imprint',
      'menu.privacy',
      'menu.terms',
      'menu.licenses',
    ]);
    const site = cards[1].rows.find((r) => r.key === 'menu.website');
    assert.deepEqual(site, { key: 'menu.website', href: 'https://www.example.org/', external: true });
  });

  test('a member has account, messages, vacations and the sign-out at the end', () => {
    const cards = menuCards({ member: true, features: ON, website: 'https://www.example.org' });
    assert.deepEqual(cards[0].rows, [
      { key: 'menu.account', href: '/konto' },
      { key: 'msg.title', href: '/nachrichten' },
      { key: 'vac.title', href: '/menue/urlaub' },
      { key: 'menu.settings', href: '/menue/einstellungen' },
    ]);
    assert.deepEqual(cards.at(-1), { id: 'logout', rows: [{ key: 'menu.logout', action: 'logout' }] });
  });

  test('players and tools follow their switches', () => {
    eachRow(
      [
        ['ranking on: everybody', false, { playerRanking: true }, true, false],
        ['profiles on: members only', true, { playerProfile: true }, true, false],
        ['profiles on: not a guest', false, { playerProfile: true }, false, false],
        ['all off', true, {}, false, false],
        ['tools on', false, { showTools: true }, false, true],
        ['a switch that is not exactly true', true, { playerRanking: 'yes', showTools: 1 }, false, false],
      ],
      ([, member, features, players, tools]) => {
        const k = keys(menuCards({ member, features }));
        assert.equal(k.includes('players.title'), players, 'players');
        assert.equal(k.includes('menu.tools'), tools, 'tools');
      },
    );
  });
});

describe('help and legal pages', () => {
  test('texts split at line breaks, blank lines dropped', () => {
    eachRow(
      [
        ['one line', 'Eins', ['Eins']],
        ['three kinds of break', 'a\nb\r\nc\rd', ['a', 'b', 'c', 'd']],
        ['blank and empty lines', '\n a \n\n   \nb\n', ['a', 'b']],
        ['nothing', '', []],
        ['not a text', null, []],
      ],
      ([, text, want]) => assert.deepEqual(paragraphs(text), want),
    );
  });

  test('questions keep only links into the application; answers are plain text', () => {
    const answer = {
      lang: 'en',
      items: [
        { question: ' Tournaments? ', answer: 'Line one\n\nLine <b>two</b>', link: { path: '/turniere/', text: 'List' } },
        { question: 'Picture?', answer: 'On the site.', link: { path: '/main/profilbild.php', text: 'Change' } },
        { question: 'No link', answer: 'x', link: null },
        { question: 'Foreign path', answer: 'x', link: { path: 'https://evil.example/turniere/', text: 'Go' } },
        { question: '', answer: 'a question without words is left out' },
        'not an item',
      ],
    };
    assert.deepEqual(faqItems(answer), [
      { question: 'Tournaments?', paragraphs: ['Line one', 'Line <b>two</b>'], link: { path: '/turniere', text: 'List' } },
      { question: 'Picture?', paragraphs: ['On the site.'], link: null },
      { question: 'No link', paragraphs: ['x'], link: null },
      { question: 'Foreign path', paragraphs: ['x'], link: null },
    ]);
    assert.deepEqual(faqItems(null), []);
    assert.deepEqual(TOPICS, ['move', 'ezf', 'offline', 'push', 'install']);
  });

  test('legal pages by route name; any other name is none', () => {
    eachRow(
      [
        ['impressum', 'imprint', 'menu.imprint'],
        ['datenschutz', 'privacy', 'menu.privacy'],
        ['agb', 'terms', 'menu.terms'],
        ['Impressum', null],
        ['imprint', null],
        ['__proto__', null],
        ['toString', null],
        [undefined, null],
      ],
      ([name, api, title]) => assert.deepEqual(legalPage(name), api ? { name, api, title } : null),
    );
  });

  test('every help topic has its title and text in all six languages, and no text of these pages names another system', async () => {
    for (const lang of ['de', 'en', 'fr', 'es', 'it', 'ru']) {
      const cat = (await import(`../../webapp/app/lang/${lang}.js`)).default;
      for (const topic of TOPICS) {
        for (const part of ['title', 'text']) assert.ok(cat[`help.${topic}.${part}`], `${lang} help.${topic}.${part}`);
      }
      // This program runs on Linux desktops; its help names no other system.
      for (const [key, text] of Object.entries(cat)) {
        if (/^(help|menu|legal|licenses|fb|tv)\./.test(key)) assert.doesNotMatch(text, /\bWindows\b/, `${lang} ${key}`);
      }
    }
  });
});
