import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { API_FEATURES } from '../../webapp/app/config.js';
import { classifyLink, isAppHost, isAppPath, isWebsiteHost, websitePathToApp } from '../../webapp/app/links.js';
import { eachRow } from './fixtures/rows.mjs';

const APP = 'https://app.veldakorrin.de';
const SITE = 'https://www.veldakorrin.de';

describe('classifyLink', () => {
  test('table', () => {
    const rows = [
      // [href, text, expected]
      [`${SITE}/turniere/turnierstatus.php?tid=12&tgruppe=A 1`, '', { kind: 'app', path: '/turniere/12?g=A%201' }],
      [`${SITE}/turniere/turnierstatus.php?tid=12&tgruppe=${'x'.repeat(31)}`, '', { kind: 'app', path: '/turniere/12' }],
      [`${SITE}/turniere/turnierstatus.php?tid=abc`, '', { kind: 'text' }],
      [`${SITE}/Ausschreibung/Ausschreibung.PHP3?aid=44`, '', { kind: 'app', path: '/spielen/ausschreibung/44' }],
      [`${SITE}/turniere/`, '', { kind: 'app', path: '/turniere' }],
      [`${SITE}/sonst/pwvergessen.php`, '', { kind: 'app', path: '/passwort/vergessen' }],
      ['/main/anmelden.php', '', { kind: 'app', path: '/registrieren' }],
      [`${SITE}/forum/index.php`, '', { kind: 'text' }],
      [`https://veldakorrin.de/turniere`, '', { kind: 'app', path: '/turniere' }],
      [`https://WWW.VeldaKorrin.DE./turniere`, '', { kind: 'app', path: '/turniere' }],
      [`${APP}/desktop/`, '', { kind: 'external', href: `${APP}/desktop/` }],
      [`${APP}/desktop`, '', { kind: 'external', href: `${APP}/desktop` }],
      [`${APP}/desktopx`, '', { kind: 'text' }],
      [`${APP}/partien/77/`, '', { kind: 'app', path: '/partien/77' }],
      [`${APP}/konto/profil?tab=2`, '', { kind: 'app', path: '/konto/profil?tab=2' }],
      [`${APP}/partien/12/x`, '', { kind: 'text' }],
      ['https://beta-app.veldakorrin.de/spielen', '', { kind: 'app', path: '/spielen' }],
      ['mailto:info@veldakorrin.de', '', { kind: 'external', href: 'mailto:info@veldakorrin.de' }],
      ['mailto:a@b.de?subject=Partie&attach=/home/m/.ssh/id_rsa&body=x', '', { kind: 'external', href: 'mailto:a@b.de?subject=Partie&body=x' }],
      ['MAILTO:a@b.de?Attachment=%2Fetc%2Fpasswd&att%61ch=x&CC=c@d.de#f', '', { kind: 'external', href: 'MAILTO:a@b.de?CC=c@d.de' }],
      ['mailto:a@b.de?body=x;attach=/etc/passwd', '', { kind: 'external', href: 'mailto:a@b.de?body=x' }],
      ['mailto:a@b.de?subject=s;ATTACHMENT=x;cc=c@d.de', '', { kind: 'external', href: 'mailto:a@b.de?subject=s&cc=c@d.de' }],
      ['mailto:a@b.de?body=x%3Battach%3D%2Fetc%2Fpasswd', '', { kind: 'external', href: 'mailto:a@b.de' }],
      ['mailto:a@b.de?body=x%26attachment%3D/etc&to=c@d.de', '', { kind: 'external', href: 'mailto:a@b.de?to=c@d.de' }],
      ['mailto:a@b.de?att%2561ch=x&body=y', '', { kind: 'external', href: 'mailto:a@b.de?body=y' }],
      ['mailto:a@b.de?body=Zug%3B%20e4', '', { kind: 'external', href: 'mailto:a@b.de?body=Zug%3B%20e4' }],
      ['mailto:a@b.de%3Fattach%3D%2Fetc%2Fpasswd', '', { kind: 'text' }],
      ['mailto:a@b.de%3fsubject=x', '', { kind: 'text' }],
      // the addresses of the fields to, cc and bcc follow the rule of the address
      ['mailto:a@b.de?to=c@d.de%3Fattach%3D/etc/passwd', '', { kind: 'text' }],
      ['mailto:?to=c@d.de%3Fattach%3D/etc/passwd', '', { kind: 'text' }],
      ['mailto:a@b.de?cc=c@d.de%3Fattachment%3D/etc/passwd', '', { kind: 'text' }],
      ['mailto:a@b.de?BCC=c@d.de%3fattach%3D/etc/passwd', '', { kind: 'text' }],
      ['mailto:a@b.de?to=c@d.de?attach=/etc/passwd', '', { kind: 'text' }],
      ['mailto:a@b.de?cc=c@d.de&cc=e@f.de%3Fattach%3D/x', '', { kind: 'text' }],
      ['mailto:a@b.de?subject=s;T%6F=c@d.de%3Fattach%3D/x', '', { kind: 'text' }],
      ['mailto:a@b.de?body=x%26cc%3Dc@d.de%3Fattach%3D/x', '', { kind: 'text' }],
      ['mailto:a@b.de?to=c@d.de%253Fx', '', { kind: 'external', href: 'mailto:a@b.de?to=c@d.de%253Fx' }],
      ['mailto:a@b.de?subject=Wer%3F&body=Was?&to=c%40d.de', '', { kind: 'external', href: 'mailto:a@b.de?subject=Wer%3F&body=Was?&to=c%40d.de' }],
      ['https://example.org/a?b=1', '', { kind: 'external', href: 'https://example.org/a?b=1' }],
      ['´https://example.org/´', '', { kind: 'external', href: 'https://example.org/' }],
      ['\u00c2\u00b4https://example.org/x\u00c2\u00b4', '', { kind: 'external', href: 'https://example.org/x' }],
      ['"`https://example.org/q`"', '', { kind: 'external', href: 'https://example.org/q' }],
      ['javascript:alert(1)', '', { kind: 'text' }],
      ['JaVaScRiPt:alert(1)', '', { kind: 'text' }],
      ['data:text/html,x', '', { kind: 'text' }],
      ['ftp://example.org/', '', { kind: 'text' }],
      ['//example.org/x', '', { kind: 'text' }],
      ['', '', { kind: 'text' }],
      ['http://[::1', '', { kind: 'text' }],
      // look-alike hosts are someone else's site
      ['https://veldakorrin.de.evil.test/turniere', '', { kind: 'external', href: 'https://veldakorrin.de.evil.test/turniere' }],
      ['https://evilveldakorrin.de/turniere', '', { kind: 'external', href: 'https://evilveldakorrin.de/turniere' }],
      ['https://app.veldakorrin.de.evil.test/partien', '', { kind: 'external', href: 'https://app.veldakorrin.de.evil.test/partien' }],
      ['https://www.veldakorrin.de@evil.test/turniere', '', { kind: 'external', href: 'https://www.veldakorrin.de@evil.test/turniere' }],
    ];
    eachRow(rows, ([href, text, expected]) => {
      assert.deepEqual(classifyLink(href, text), expected, href);
    });
  });

  test('player and ranking pages follow their switches', () => {
    const player = `${SITE}/db/usermatches.php?user=5`;
    const ranking = `${SITE}/db/elolist.php`;
    assert.deepEqual(classifyLink(player, 'Anna'), { kind: 'text' });
    assert.deepEqual(classifyLink(ranking), { kind: 'text' });
    Object.assign(API_FEATURES, { playerProfile: true, playerRanking: true });
    try {
      assert.deepEqual(classifyLink(player, ' Ölaf-9 '), { kind: 'app', path: '/spieler/%C3%96laf-9' });
      eachRow(['A', 'a b', 'a/b', 'x?', 'n#1', 'x'.repeat(31)], (bad) => {
        assert.deepEqual(classifyLink(player, bad), { kind: 'text' }, bad);
      });
      assert.deepEqual(classifyLink(ranking), { kind: 'app', path: '/spieler' });
    } finally {
      Object.assign(API_FEATURES, { playerProfile: false, playerRanking: false });
    }
  });

  test('websitePathToApp reads only paths', () => {
    assert.equal(websitePathToApp('/turniere/index.php'), '/turniere');
    assert.equal(websitePathToApp('/db/usermatches.php?user=3'), null);
    assert.equal(websitePathToApp('turniere'), null);
    assert.equal(websitePathToApp(null), null);
  });
});

test('hosts: equality or a "."-suffix, never a substring', () => {
  const rows = [
    ['veldakorrin.de', true, false],
    ['www.veldakorrin.de', true, false],
    ['a.b.veldakorrin.de', true, false],
    ['WWW.VELDAKORRIN.DE.', true, false],
    ['app.veldakorrin.de', false, true],
    ['APP.veldakorrin.de', false, true],
    ['beta-app.veldakorrin.de', false, true],
    ['xveldakorrin.de', false, false],
    ['veldakorrin.de.evil.test', false, false],
    ['veldakorrin.dex', false, false],
    ['app.veldakorrin.de.evil.test', false, false],
    ['', false, false],
  ];
  eachRow(rows, ([host, website, app]) => {
    assert.equal(isWebsiteHost(host), website, `website ${host}`);
    assert.equal(isAppHost(host), app, `app ${host}`);
  });
});

test('isAppPath', () => {
  const base = 'vkapp://localhost/partien';
  const rows = [
    ['/', true],
    ['/partien/12?x=1#a', true],
    ['/spieler/%2F%2Fevil', true],
    ['//evil.test/x', false],
    ['/\\evil.test', false],
    ['\\\\evil.test', false],
    ['https://evil.test/', false],
    ['partien', false],
    ['', false],
    ['/a\nb', false],
    ['/a\tb', false],
    ['\t//evil.test', false],
    ['/a\u0085b', false],
    ['/a\u007fb', false],
    ['/a\u00a0b', true],
    [null, false],
    [42, false],
  ];
  eachRow(rows, ([path, ok]) => {
    assert.equal(isAppPath(path, base), ok, JSON.stringify(path));
    assert.equal(isAppPath(path, 'http://127.0.0.1:8377/'), ok, `${JSON.stringify(path)} on http`);
  });
});
