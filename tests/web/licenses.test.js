// The one list of shipped third-party components (webapp/licenses.json) held against what really ships: the
// files under webapp/, the piece catalogue, the shell's CMake build and the libraries the built program needs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { licenseRows, sourceText } from '../../webapp/app/menu/licenses.js';
import { eachRow } from './fixtures/rows.mjs';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const WEBAPP = path.join(ROOT, 'webapp');
const SHELL = path.join(ROOT, 'shell');
const LIST = JSON.parse(readFileSync(path.join(WEBAPP, 'licenses.json'), 'utf8'));
const DE = (await import('../../webapp/app/lang/de.js')).default;

function filesUnder(dir, base = dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? filesUnder(full, base) : [path.relative(base, full).split(path.sep).join('/')];
  });
}

const shellEntries = LIST.entries.filter((e) => e.covers.pkgconfig || e.covers.libraries || e.covers.headers);
const coveredBy = (file) =>
  LIST.entries.filter((e) => (e.covers.files ?? []).some((c) => (c.endsWith('/') ? file.startsWith(c) : file === c)));

describe('the list itself', () => {
  test('every entry names what it is, whom it credits, its licence, its source and what it covers', () => {
    const ids = new Set();
    eachRow(LIST.entries, (e) => {
      assert.ok(!ids.has(e.id), `${e.id}: one entry per id`);
      ids.add(e.id);
      assert.ok(Object.hasOwn(DE, e.what), `${e.id}: the text ${e.what}`);
      // The credit is worded by the catalogues: a known key, and every value its texts ask for.
      assert.ok(Object.hasOwn(DE, e.credit.text), `${e.id}: the credit text ${e.credit.text}`);
      const wanted = [...String(DE[e.credit.text] ?? '').matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
      assert.deepEqual(Object.keys(e.credit).filter((k) => k !== 'text').sort(), wanted, `${e.id}: the credit's values`);
      // An SPDX expression: identifiers joined by AND, OR and WITH.
      assert.match(e.license, /^[A-Za-z0-9.+-]+(?: (?:AND|OR|WITH) [A-Za-z0-9.+-]+)*$/, `${e.id}: licence`);
      assert.match(e.source, /^https:\/\/[^\s]+$/, `${e.id}: source`);
      const kinds = ['files', 'pkgconfig', 'libraries', 'cmakePackage', 'headers'].filter((k) => e.covers[k]);
      assert.ok(kinds.length > 0, `${e.id}: covers something`);
    });
  });

  test('every listed file exists: covered files and folders, packed licence texts, files made here', () => {
    const problems = [];
    for (const e of LIST.entries) {
      for (const f of e.covers.files ?? []) if (!existsSync(path.join(WEBAPP, f))) problems.push(`${e.id}: ${f}`);
      if (e.file && !(existsSync(path.join(WEBAPP, e.file)) && statSync(path.join(WEBAPP, e.file)).isFile())) problems.push(`${e.id}: ${e.file}`);
    }
    for (const f of LIST.madeHere) if (!existsSync(path.join(WEBAPP, f))) problems.push(`made here: ${f}`);
    assert.deepEqual(problems, []);
  });

  test('every file under webapp/vendor/ is credited or made here, and every image or font not made here is credited', () => {
    const vendor = filesUnder(path.join(WEBAPP, 'vendor')).map((f) => 'vendor/' + f);
    const uncovered = vendor.filter((f) => !LIST.madeHere.includes(f) && coveredBy(f).length === 0);
    assert.deepEqual(uncovered, []);
    // Outside vendor/ live only images made here (the program's icons); a font or a foreign image must be listed.
    const art = filesUnder(WEBAPP).filter((f) => /\.(svg|png|jpe?g|gif|webp|ico|woff2?|ttf|otf)$/i.test(f) && !f.startsWith('vendor/'));
    const ownArt = art.filter((f) => f.startsWith('icons/'));
    assert.deepEqual(art.filter((f) => !ownArt.includes(f) && coveredBy(f).length === 0), []);
    assert.deepEqual(art.filter((f) => /\.(woff2?|ttf|otf)$/i.test(f)), [], 'the system font stack: no font ships, and none is credited');
    assert.ok(!LIST.entries.some((e) => /licenses\.font/.test(e.what)), 'no font row without a font');
  });

  test('the piece sets are credited with the licence the piece catalogue records', () => {
    const catalogue = JSON.parse(readFileSync(path.join(WEBAPP, 'vendor/pieces/sets.json'), 'utf8'));
    // The catalogue's own words for each licence.
    const spdx = [
      [/^Bitstream Vera Fonts licence/, 'Bitstream-Vera'],
      [/^CC BY-SA 3\.0/, 'CC-BY-SA-3.0'],
      [/^W3C Software Notice and License/, 'W3C'],
    ];
    eachRow(catalogue.sets, (set) => {
      const want = spdx.find(([re]) => re.test(set.license))?.[1];
      assert.ok(want, `${set.id}: a known licence (${set.license})`);
      const entries = coveredBy(`vendor/pieces/${set.pieces}/wK.png`);
      assert.equal(entries.length, 1, `${set.id}: one entry covers its folder`);
      assert.equal(entries[0].license, want, `${set.id}`);
      assert.equal(entries[0].what, 'licenses.pieces', `${set.id}`);
      const packed = readFileSync(path.join(WEBAPP, entries[0].file), 'utf8');
      assert.match(packed, new RegExp(`Licence: ${set.license.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`), `${set.id}: its licence file`);
    });
  });

  test('the page rows come from the list: one per entry, sources shown without their scheme', () => {
    const rows = licenseRows(LIST);
    assert.deepEqual(
      rows.map((r) => r.id),
      LIST.entries.map((e) => e.id),
    );
    eachRow(
      [
        ['https://webkitgtk.org/', 'webkitgtk.org'],
        ['https://github.com/jhlywa/chess.js', 'github.com/jhlywa/chess.js'],
        ['https://think-async.com/Asio/', 'think-async.com/Asio/'],
      ],
      ([url, shown]) => assert.equal(sourceText(url), shown),
    );
    assert.deepEqual(
      licenseRows({
        entries: [
          { id: 'x', what: 'licenses.logic', credit: { text: 'licenses.by', name: 'x', who: 'y' }, license: 'MIT', source: 'javascript:alert(1)', file: '//evil.example/x' },
          { id: 'prose', what: 'licenses.logic', credit: 'x by y', license: 'MIT' },
          { what: 'nope' },
        ],
      }).map((r) => [r.id, r.source, r.file, r.credit]),
      [['x', null, null, { key: 'licenses.by', values: { name: 'x', who: 'y' } }]],
      'an odd source or file is dropped, an entry without its texts (a credit in prose among them) left out',
    );
  });
});

// ---- the shell: its CMake build and the built program

/** The CMake commands of the shell's build files, comments removed: [{name, args}]. */
function cmakeCommands() {
  const files = filesUnder(SHELL).filter((f) => f.endsWith('CMakeLists.txt') || f.endsWith('.cmake'));
  return files.flatMap((f) => {
    const text = readFileSync(path.join(SHELL, f), 'utf8').replace(/#[^\n]*/g, '');
    return [...text.matchAll(/\b([A-Za-z_]\w*)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)/g)].map((m) => ({
      name: m[1].toLowerCase(),
      args: m[2].split(/\s+/).filter(Boolean),
    }));
  });
}

/** What the program "veldakorrin" links, followed through the libraries of the build: pkg-config modules and CMake packages. */
function shippedByCmake() {
  const commands = cmakeCommands();
  const modules = new Map(); // pkg-config prefix -> modules
  for (const c of commands.filter((c) => c.name === 'pkg_check_modules' || c.name === 'pkg_search_module')) {
    const [prefix, ...rest] = c.args;
    modules.set(prefix, rest.filter((a) => !/^[A-Z_]+$/.test(a)));
  }
  const links = new Map(); // target -> linked items
  for (const c of commands.filter((c) => c.name === 'target_link_libraries')) {
    const [target, ...rest] = c.args;
    links.set(target, [...(links.get(target) ?? []), ...rest.filter((a) => !['PUBLIC', 'PRIVATE', 'INTERFACE'].includes(a) && !a.startsWith('$<'))]);
  }
  const pkg = new Set();
  const packages = new Set();
  const seen = new Set();
  const walk = (target) => {
    if (seen.has(target)) return;
    seen.add(target);
    for (const item of links.get(target) ?? []) {
      if (item.startsWith('PkgConfig::')) for (const m of modules.get(item.slice('PkgConfig::'.length)) ?? []) pkg.add(m);
      else if (item.includes('::')) packages.add(item.split('::')[0]);
      else walk(item);
    }
  };
  walk('veldakorrin');
  return { pkg, packages, reached: seen };
}

const RUNTIME = /^(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|librt|ld-linux-[\w-]+)\.so(\.\d+)*$/;

/** The built program: VK_EXECUTABLE, else the release build, else the test build; null when none was built. */
function builtProgram() {
  const candidates = [process.env.VK_EXECUTABLE, 'build/release/veldakorrin', 'build/test/veldakorrin'].filter(Boolean);
  return candidates.map((c) => path.resolve(ROOT, c)).find((c) => existsSync(c)) ?? null;
}

describe('the shell', () => {
  test('every pkg-config module and CMake package the program links is credited', () => {
    const { pkg, packages, reached } = shippedByCmake();
    assert.ok(reached.size > 1 && pkg.size > 3, 'the build files name the program and its libraries');
    const listed = new Set(shellEntries.flatMap((e) => e.covers.pkgconfig ?? []));
    assert.deepEqual([...pkg].filter((m) => !listed.has(m)), [], 'modules without an entry');
    const credited = new Set(LIST.entries.map((e) => e.covers.cmakePackage).filter(Boolean));
    assert.deepEqual([...packages].filter((p) => p !== 'Threads' && !credited.has(p)), [], 'packages without an entry');
    for (const p of credited) assert.ok(packages.has(p), `${p} is linked`);
    // Each credited module is linked itself or brought by one that is (pkg-config's own requirements).
    const brought = new Set(pkg);
    const queue = [...pkg];
    while (queue.length) {
      const required = execFileSync('pkg-config', ['--print-requires', queue.pop()], { encoding: 'utf8' });
      for (const m of required.split('\n').map((l) => l.trim().split(/\s/)[0]).filter(Boolean)) {
        if (!brought.has(m)) queue.push(m);
        brought.add(m);
      }
    }
    assert.deepEqual([...listed].filter((m) => !brought.has(m)), [], 'credited modules the program does not link');
  });

  test('every header-only library is compiled in, and one whose licence wants its notice along has its text packed', () => {
    const sources = filesUnder(path.join(SHELL, 'src')).map((f) => readFileSync(path.join(SHELL, 'src', f), 'utf8')).join('\n');
    eachRow(
      shellEntries.filter((e) => e.covers.headers),
      (e) => {
        assert.ok(sources.includes(`#include <${e.covers.headers}`), `${e.id}: included by the shell`);
        if (/^(MIT|BSD-\d-Clause|ISC)$/.test(e.license)) assert.ok(e.file, `${e.id}: the notice travels with the program`);
      },
    );
    // Every other header the shell includes belongs to the system or to a library it links (credited above).
    const system = /^(sys|linux|arpa|netinet|unistd\.h|fcntl\.h|pthread\.h|errno\.h|signal\.h|poll\.h)$/;
    const linked = /^(glib|gio|glib-object|gtk|gdk|webkit2|jsc|libsecret|libayatana-appindicator|curl|brotli|sodium|zip)(\.h)?$/;
    const credited = shellEntries.filter((e) => e.covers.headers).map((e) => e.covers.headers);
    const foreign = [...sources.matchAll(/#include <([^>]+)>/g)]
      .map((m) => m[1])
      .filter((h) => h.includes('/') || /\.hp*$/.test(h))
      .filter((h) => !system.test(h.split('/')[0]) && !linked.test(h.split('/')[0]) && !credited.some((c) => h.startsWith(c)));
    assert.deepEqual([...new Set(foreign)], [], 'headers of a library that has no entry');
  });

  const program = builtProgram();
  test('every library the built program needs is credited, and every credited library is needed', { skip: program ? false : 'no shell build (scripts/test.sh builds it first)' }, () => {
    const needed = execFileSync('readelf', ['-d', program], { encoding: 'utf8' })
      .split('\n')
      .map((l) => /\(NEEDED\)\s+Shared library: \[(.+)\]/.exec(l)?.[1])
      .filter(Boolean);
    assert.ok(needed.length > 3, `${program}: readelf lists its libraries`);
    const listed = new Map(shellEntries.flatMap((e) => (e.covers.libraries ?? []).map((lib) => [lib, e.id])));
    assert.deepEqual(needed.filter((lib) => !RUNTIME.test(lib) && !listed.has(lib)), [], 'libraries without an entry');
    assert.deepEqual([...listed.keys()].filter((lib) => !needed.includes(lib)), [], 'credited libraries the program does not need');
    assert.deepEqual(
      shellEntries.filter((e) => !e.covers.headers && !(e.covers.libraries ?? []).length).map((e) => e.id),
      [],
      'an entry of the shell names its libraries or its headers',
    );
  });
});
