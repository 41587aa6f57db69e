// The shipped piece art: every sprite with its twelve symbols and nothing it would fetch from elsewhere,
// every PNG 256 × 256 with alpha, the per-piece SVGs of the sharp sets, and origin and licence for every set.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { describe, test } from 'node:test';
import { JSDOM } from 'jsdom';
import { validCatalog } from '../../webapp/app/boardstyle.js';

const DIR = new URL('../../webapp/vendor/pieces/', import.meta.url);
const CODES = ['wk', 'wq', 'wr', 'wb', 'wn', 'wp', 'bk', 'bq', 'br', 'bb', 'bn', 'bp'];
const FILES = CODES.map((c) => c[0] + c[1].toUpperCase());
const SIZES = { tessary: 45, regenbogen: 45, standard: 67, fein: 67, edel: 128, plastik: 128 };
const catalogue = JSON.parse(readFileSync(new URL('sets.json', DIR), 'utf8'));
const folders = [...new Set(catalogue.sets.map((s) => s.pieces))];
const parser = new new JSDOM('').window.DOMParser();

const spritePath = (folder) => new URL(folder === 'tessary' ? 'tessary.svg' : `${folder}/sprite.svg`, DIR);

// Width, height and whether the image carries alpha, from the PNG's own header.
function pngHeader(buf) {
  assert.equal(buf.subarray(1, 4).toString('latin1'), 'PNG', 'a PNG signature');
  assert.equal(buf.subarray(12, 16).toString('latin1'), 'IHDR');
  const colourType = buf[25];
  let alpha = colourType === 4 || colourType === 6;
  for (let at = 8; !alpha && at < buf.length; ) {
    const len = buf.readUInt32BE(at);
    const type = buf.subarray(at + 4, at + 8).toString('latin1');
    if (type === 'tRNS') alpha = true;
    if (type === 'IDAT') break;
    at += 12 + len;
  }
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20), alpha };
}

describe('shipped piece art', () => {
  test('the catalogue names the six folders of art, and each exists', () => {
    assert.deepEqual(folders.sort(), Object.keys(SIZES).sort());
    for (const folder of folders) assert.ok(existsSync(new URL(`${folder}/`, DIR)), folder);
    assert.equal(catalogue.default, 'tessary');
    assert.equal(validCatalog(catalogue).sets.length, 7);
    for (const set of catalogue.sets) assert.equal(set.last, '#f6c94a8c', set.id);
  });

  for (const folder of Object.keys(SIZES)) {
    test(`${folder}: the sprite has the twelve symbols with a viewBox of ${SIZES[folder]} and refers to nothing outside`, () => {
      const text = readFileSync(spritePath(folder), 'utf8');
      const doc = parser.parseFromString(text, 'image/svg+xml');
      assert.equal(doc.getElementsByTagName('parsererror').length, 0, 'well-formed');
      const problems = [];
      const symbols = [...doc.getElementsByTagName('symbol')];
      const ids = new Set([...doc.querySelectorAll('[id]')].map((el) => el.id));
      if (symbols.map((s) => s.id).sort().join() !== [...CODES].sort().join()) problems.push(`symbols ${symbols.map((s) => s.id)}`);
      for (const s of symbols) {
        const box = `0 0 ${SIZES[folder]} ${SIZES[folder]}`;
        if (s.getAttribute('viewBox') !== box) problems.push(`${s.id}: viewBox ${s.getAttribute('viewBox')}`);
      }
      for (const el of doc.querySelectorAll('*')) {
        for (const attr of el.attributes) {
          const v = attr.value;
          if (attr.localName === 'href' && !v.startsWith('data:image/png;base64,') && !(v.startsWith('#') && ids.has(v.slice(1)))) {
            problems.push(`${el.localName} ${attr.name}="${v.slice(0, 40)}"`);
          }
          for (const m of v.matchAll(/url\(\s*['"]?([^'")]*)/g)) if (!(m[1].startsWith('#') && ids.has(m[1].slice(1)))) problems.push(`url(${m[1]})`);
        }
        if (el.localName === 'script' || el.localName === 'foreignObject') problems.push(el.localName);
      }
      const raster = symbols.filter((s) => s.querySelector('image')).length;
      if (SIZES[folder] === 128 ? raster !== 12 : raster !== 0) problems.push(`${raster} raster symbols`);
      assert.deepEqual(problems, []);
    });

    test(`${folder}: twelve PNGs of 256 × 256 with alpha${SIZES[folder] === 128 ? '' : ' and twelve SVGs'}, origin and licence`, () => {
      const problems = [];
      for (const name of FILES) {
        const png = new URL(`${folder}/${name}.png`, DIR);
        if (!existsSync(png)) {
          problems.push(`${name}.png missing`);
          continue;
        }
        const h = pngHeader(readFileSync(png));
        if (h.width !== 256 || h.height !== 256 || !h.alpha) problems.push(`${name}.png ${JSON.stringify(h)}`);
        const svg = new URL(`${folder}/${name}.svg`, DIR);
        const sharp = catalogue.sets.find((s) => s.pieces === folder).sharp;
        if (sharp !== existsSync(svg)) problems.push(`${name}.svg ${sharp ? 'missing' : 'present in a raster set'}`);
      }
      if (folder !== 'tessary' && !existsSync(new URL(`${folder}/sprite.svg`, DIR))) problems.push('sprite.svg missing');
      if (folder === 'tessary' && existsSync(new URL('tessary/sprite.svg', DIR))) problems.push('the default sprite lies beside the folders');
      const licence = readFileSync(new URL(`${folder}/LICENSE.txt`, DIR), 'utf8');
      for (const set of catalogue.sets.filter((s) => s.pieces === folder)) {
        if (!set.source || !set.license) problems.push(`${set.id}: source or licence missing`);
        else if (!licence.includes(`\nLicence: ${set.license}\n`)) problems.push(`${set.id}: LICENSE.txt does not name ${set.license}`);
      }
      const unexpected = readdirSync(new URL(`${folder}/`, DIR)).filter(
        (f) => !/^(sprite\.svg|LICENSE\.txt|[wb][KQRBNP]\.(png|svg))$/.test(f),
      );
      if (unexpected.length) problems.push(`unexpected files ${unexpected}`);
      assert.deepEqual(problems, []);
    });
  }

  test('the default set\'s licence lies beside its sprite and is the licence of the art shipped', () => {
    const licence = readFileSync(new URL('LICENSE.txt', DIR), 'utf8');
    assert.equal(licence, readFileSync(new URL('tessary/LICENSE.txt', DIR), 'utf8'));
    assert.match(licence, /DejaVu/);
    assert.match(licence, /Permission is hereby granted/);
    for (const set of catalogue.sets) assert.doesNotMatch(`${set.source} ${set.license}`, /GPL|NC/, `${set.id}: never GPL or non-commercial`);
  });
});
