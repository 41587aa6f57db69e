// Writes url_cases.json: what Node's URL and URLSearchParams answer for the inputs below. The shell's URL functions
// are checked against that table. Run from anywhere: node shell/tests/unit/url_cases.mjs
//
// A row where the shell deliberately answers otherwise goes into `differs` with the answer it gives and the reason.

import { writeFileSync } from 'node:fs';

const urls = [
  // Default ports are dropped, others kept; non-special schemes have no default port.
  'https://example.com:443/',
  'http://example.com:80/x',
  'https://example.com:8443/',
  'http://example.com:443/',
  'https://example.com:0443/',
  'http://h:000000000000000080/',
  'ws://h:80/socket',
  'wss://h:443/socket',
  'wss://h:80/socket',
  'ftp://h:21/pub',
  'foo://h:80/',
  'foo://h:0080/',
  'http://h:/x',
  'http://h:65535/',

  // Hosts of special schemes are lower-cased; an empty path becomes "/".
  'HTTPS://App.VeldaKorrin.DE/Partien/1',
  'http://EXAMPLE.com',
  'https://h?x',
  'https://h#x',
  'http://%41pp.example/',

  // Dot segments, also written as "%2e".
  'https://h/a/b/../c',
  'https://h/a/./b/',
  'https://h/../../x',
  'https://h/a/..',
  'https://h/a/.',
  'https://h/a/%2e%2e/b',
  'https://h/a/.%2E/b',
  'https://h/a/%2E./b',
  'https://h/a/%2e/b',
  'https://h/a/%2e',
  'https://h/a/..b/...',
  'https://h/a/%2e%2e%2f/b',
  'https://h//a//../b',

  // Other escapes are kept as written, in any letter case.
  'https://h/%41%2f%7e?%41%2F#%41',
  'https://h/%zz?%#%',

  // Missing or extra slashes after a special scheme, backslashes as slashes (but not in query or fragment).
  'https:example.com',
  'https:/example.com/x',
  'https:///example.com/x',
  'https:\\example.com',
  'http:\\\\h\\a\\b',
  'https://h\\a\\..\\b?c\\d#e\\f',
  'foo://h\\a\\b',

  // Credentials: the last "@" ends them, the first ":" splits them.
  'https://user:pass@h/',
  'https://user@h/',
  'https://:pass@h/',
  'https://@h/',
  'https://:@h/',
  'https://u@v@h/',
  'https://a:b:c@h/',
  'https://u%41:p w@h:8443/',
  'foo://u:@h/x',

  // IPv4 in every form WHATWG accepts.
  'http://127.0.0.1:8790/app/main.js',
  'http://127.1/',
  'http://0x7f.0.0.1/',
  'http://0X7F.1/',
  'http://2130706433/',
  'http://0177.0.0.1/',
  'http://1.2.3.4./',
  'http://0x/',
  'http://256.0.0.1/',
  'http://1.2.3.4.5/',
  'http://1.2.3.09/',
  'http://1.256/',
  'http://4294967296/',
  'http://99999999999999999999/',
  'http://example.123/',
  'http://example.0x1/',
  'http://1.2.3.a/',

  // IPv6, serialised in its shortest form.
  'http://[::1]:8790/',
  'http://[0:0:0:0:0:0:0:1]/',
  'http://[2001:DB8::1]/',
  'http://[2001:db8:0:0:1:0:0:1]/',
  'http://[1:0:0:2:0:0:0:3]/',
  'http://[1:0:2:3:4:5:6:7]/',
  'http://[::ffff:127.0.0.1]/',
  'http://[::]/',
  'foo://[::1]/x',
  'http://[::1/',
  'http://[::1]x/',
  'http://[fe80::1%25eth0]/',
  'http://[1:2:3:4:5:6:7:8:9]/',
  'http://[::1.2.3.04]/',
  'http://[zz]/',
  'file://[::1]/x',

  // The shell's own schemes: host kept as written.
  'vkapp://localhost/app/main.js?v=1#x',
  'veldakorrin://oauth/callback?code=x&state=y',
  'veldakorrin://OAuth/Callback',
  'VeldaKorrin://oauth/callback?code=a%2Bb+c',
  'veldakorrin:oauth/callback',
  'veldakorrin://oauth',
  'veldakorrin://oauth?code=x',
  'veldakorrin://u@oauth:99/a/../b',
  'veldakorrin:///callback',
  'veldakorrin://oauth/a/..',
  'veldakorrin://oauth/..',
  'foo:/a/../b',
  'foo:/.//p',
  'foo://',
  'foo://Ä/x',
  'foo://a%41/',
  'foo://a"b{c}/',

  // Opaque paths.
  'mailto:',
  'mailto:a@b.c',
  'mailto:someone@example.com?subject=Hi%20there&body=x y',
  'about:blank',
  'ABOUT:BLANK',
  'about:blank#x',
  'data:text/html,x',
  'data:text/html,<b>x y</b>',
  'javascript:alert(1)',
  'JavaScript:alert(1)',
  'javascript:alert(1) ?x',
  'foo:?x',
  'foo:\u0001ä',

  // file: hosts, localhost dropped, no port or credentials.
  'file:///tmp/x',
  'file://localhost/tmp/x',
  'file://LOCALHOST/tmp/x',
  'file://Host/share/x',
  'file:/tmp/x',
  'file:tmp/x',
  'file:\\\\h\\x',
  'file:////x',
  'file:///tmp/../x',
  'file:',
  'file://',
  'file://h',
  'file://h:80/x',
  'file://u@h/x',

  // Surrounding C0 controls and spaces are trimmed, tabs and newlines removed, the rest escaped by component.
  '  https://h/x  ',
  '\thttps://h/\nx\r\n',
  'ht\ttps://h/',
  '\u0000\u001fhttps://h/\u0001\u007f\u001f ',
  'https://h/a b?c d#e f',
  'https://h/ä?ä#ä',
  'https://h/"<>`{}|^[]\'?"<>`{}|^\'#"<>`{}|^\'',
  'foo://h/"<>`{}|^[]\'?"<>`{}|^\'#"<>`{}|^\'',
  'https://h/a?b?c#d#e',
  'http://h/?',
  'http://h/#',
  'http://h/?#',
  'https://h/a%00b',
  'https://h/a\u0000b?c\u0000d#e\u0000f',

  // Internationalised hosts.
  'https://bücher.de/',
  'https://Bücher.DE/',
  'https://b%C3%BCcher.de/',
  'https://xn--bcher-kva.de/',
  'https://XN--BCHER-KVA.de/',
  'https://straße.de/',
  'https://ＡＢＣ.com/',
  'https://a。b.com/',
  'https://ä./',
  'https://Ü../x',
  'https://a\u00adb.de/',
  'file://\ufeff/x',
  'https://xn--a.com/',
  'https://a／b/',

  // Not URLs, or invalid ones.
  '',
  '   ',
  'example.com',
  'example.com:8080',
  '/relative/path',
  '//h/x',
  '?x',
  '1http://h/',
  'ht tp://h/',
  'http://',
  'https://',
  'http:///',
  'http:',
  'http:?x',
  'http://h:65536/',
  'http://h:99999/',
  'http://h:8a/',
  'http://h:-1/',
  'http://h: 80/',
  'http://:80/',
  'http://u@/',
  'http://u:p@:1/',
  'http://a b/',
  'http://a<b/',
  'http://a%20b/',
  'http://a%2Fb/',
  'http://a%/',
  'http://a%zz/',
  'http://a%00b/',
  'http://a\u0001b/',
  'http://a\u0000.example/',
  'https://h^/',
  'https://h|x/',
  'https://a[b/',
  'foo://a b/',
  'foo://:1/',
  'foo://u@',
  'foo://a<b/',
];

const forms = [
  'code=x&state=y',
  'client%5Fid=abc',
  'a=b+c',
  '+=+',
  'a=b=c',
  'flag',
  'flag&x=1',
  'a&&b=1&',
  '',
  '&',
  '=x',
  'a=',
  'a=%zz&b=%&c=%4',
  '%E2%82%AC=%e2%82%ac',
  'a=1&a=2',
  'x=%FF',
  'x=%FF%FE&y=%F0%9F%98&z=%C3%A4%E2%82',
  '%FF%FFä=%C3ä',
  'x=%ED%A0%80&y=%F4%90%80%80&z=%C0%AF',
  'nul=%00',
  'a%3Db=c%26d',
  '%2B=%2b',
  'redirect_uri=vkapp%3A%2F%2Flocalhost%2Fapp&scope=read+write',
];

// Rows where the shell answers otherwise on purpose: input → the shell's answer and why. Keep these few.
const nodeBug = 'Node 20 answers otherwise than the URL Standard here; Chromium and the standard give this';
const differs = {
  'veldakorrin://oauth/..': {
    expected: {
      scheme: 'veldakorrin', host: 'oauth', port: null, path: '/', query: null, fragment: null,
      href: 'veldakorrin://oauth/',
    },
    reason: `${nodeBug} ("/.." leaves an empty segment, as "/a/.." does)`,
  },
};
const formDiffers = {
  '%FF%FFä=%C3ä': {
    pairs: [['\uFFFD\uFFFDä', '\uFFFDä']],
    reason: `${nodeBug} (a written non-ASCII letter after an invalid escape stays itself)`,
  },
};

function describe(input) {
  let url;
  try {
    url = new URL(input);
  } catch {
    return null;
  }
  const beforeHash = url.href.includes('#') ? url.href.slice(0, url.href.indexOf('#')) : url.href;
  return {
    scheme: url.protocol.slice(0, -1),
    host: url.hostname,
    port: url.port === '' ? null : Number(url.port),
    path: url.pathname,
    // URL gives "" for both "no query" and "empty query"; the serialisation tells them apart.
    query: url.search !== '' ? url.search.slice(1) : beforeHash.endsWith('?') ? '' : null,
    fragment: url.hash !== '' ? url.hash.slice(1) : url.href.endsWith('#') ? '' : null,
    href: url.href,
  };
}

const table = {
  urls: urls.map((input) => {
    const row = { input, expected: describe(input) };
    if (input in differs) {
      row.node = row.expected;
      row.expected = differs[input].expected;
      row.differs = differs[input].reason;
    }
    return row;
  }),
  forms: forms.map((input) => {
    if (input.startsWith('?')) throw new Error(`URLSearchParams drops a leading "?": ${input}`);
    const row = { input, pairs: [...new URLSearchParams(input)] };
    if (input in formDiffers) {
      row.node = row.pairs;
      row.pairs = formDiffers[input].pairs;
      row.differs = formDiffers[input].reason;
    }
    return row;
  }),
};

for (const input of [...Object.keys(differs), ...Object.keys(formDiffers)]) {
  const row = [...table.urls, ...table.forms].find((r) => r.input === input);
  if (!row) throw new Error(`differs names a row that is not listed: ${input}`);
  if (JSON.stringify(row.node) === JSON.stringify(row.expected ?? row.pairs)) {
    throw new Error(`Node now agrees with the shell, drop the mark: ${input}`);
  }
}

for (const rows of [table.urls, table.forms]) {
  const seen = new Set();
  for (const { input } of rows) {
    if (seen.has(input)) throw new Error(`row listed twice: ${JSON.stringify(input)}`);
    seen.add(input);
  }
}

// One row a line, so that a change of expectation shows as a one-line diff.
const lines = (rows) => rows.map((row) => '  ' + JSON.stringify(row)).join(',\n');
const json = `{\n "urls": [\n${lines(table.urls)}\n ],\n "forms": [\n${lines(table.forms)}\n ]\n}\n`;
JSON.parse(json);
writeFileSync(new URL('./url_cases.json', import.meta.url), json);
console.log(`url_cases.json: ${table.urls.length} URLs, ${table.forms.length} form queries`);
