// Makes every file under webapp/vendor/pieces/ from the recorded sources of the piece art: the sprites, the
// per-piece SVGs of the sharp sets, the 256 × 256 PNGs, the licence texts and the catalogue "sets.json".
// The output is committed; run this only to make the art again (never in CI).
//
//   node tools/pieces/make.mjs [--sources DIR]
//
// Needs: Debian's fonts-dejavu-core, python3-fonttools, librsvg2-bin (rsvg-convert), optipng and
// libglib2.0-bin (gresource); npm and apt-get to fetch the two packages below into DIR (a fresh temporary
// folder by default).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { SETS } from './sets.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const OUT = path.resolve(HERE, '../../webapp/vendor/pieces');
const SVG_NS = 'http://www.w3.org/2000/svg';
const CODES = ['wk', 'wq', 'wr', 'wb', 'wn', 'wp', 'bk', 'bq', 'br', 'bb', 'bn', 'bp'];
const FILE = (code) => code[0] + code[1].toUpperCase(); // "wk" -> "wK"
const TODAY = '2026-12-13';

// ------------------------------------------------------------------------------------------------ sources

export const SOURCES = {
  dejavu: {
    what: 'the chess glyphs U+2654 to U+265F of DejaVu Sans 2.37',
    from: 'Debian package fonts-dejavu-core 2.37-6, /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
    license: 'Bitstream Vera Fonts licence (DejaVu changes in the public domain)',
    font: '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
    licenseText: '/usr/share/doc/fonts-dejavu-core/copyright',
  },
  wikimedia: {
    what: 'the "standard.svg" sprite of cm-chessboard 8.15.1: the Wikimedia Commons standard chess pieces by Cburnett and Rfc1394, modified by shaack',
    from: 'npm package cm-chessboard 8.15.1, assets/pieces/standard.svg',
    license: 'CC BY-SA 3.0 (https://creativecommons.org/licenses/by-sa/3.0/)',
  },
  w3c: {
    what: 'the "simple" piece set of gnome-chess 43.1, based on the ChessGML pieces of Max Froumentin (W3C)',
    from: 'Debian package gnome-chess 1:43.1-1, resources /org/gnome/Chess/pieces/simple/*.svg of /usr/games/gnome-chess',
    license: 'W3C Software Notice and License',
  },
};

function fetchSources(dir) {
  mkdirSync(dir, { recursive: true });
  if (!existsSync(path.join(dir, 'package/assets/pieces/standard.svg'))) {
    execFileSync('npm', ['pack', 'cm-chessboard@8.15.1', '--pack-destination', dir], { stdio: 'inherit' });
    execFileSync('tar', ['xzf', path.join(dir, 'cm-chessboard-8.15.1.tgz'), '-C', dir]);
  }
  const deb = readdirSync(dir).find((f) => f.startsWith('gnome-chess_') && f.endsWith('.deb'));
  if (!existsSync(path.join(dir, 'gc'))) {
    if (!deb) execFileSync('apt-get', ['download', 'gnome-chess=1:43.1-1'], { cwd: dir, stdio: 'inherit' });
    const file = readdirSync(dir).find((f) => f.startsWith('gnome-chess_') && f.endsWith('.deb'));
    execFileSync('dpkg', ['-x', path.join(dir, file), path.join(dir, 'gc')]);
  }
}

const parser = new new JSDOM('').window.DOMParser();
const parseSvg = (text) => parser.parseFromString(text, 'image/svg+xml').documentElement;
const serial = new new JSDOM('').window.XMLSerializer();

function glyphs() {
  const json = execFileSync('/usr/bin/python3', [path.join(HERE, 'glyphs.py'), SOURCES.dejavu.font], { maxBuffer: 1 << 24 });
  return JSON.parse(json).glyphs;
}

// Each piece of the cm-chessboard sprite, on its 40 × 40 canvas, without the inner ids.
function wikimediaPieces(dir) {
  const root = parseSvg(readFileSync(path.join(dir, 'package/assets/pieces/standard.svg'), 'utf8'));
  const out = {};
  for (const code of CODES) {
    const g = [...root.children].find((el) => el.getAttribute('id') === code);
    const copy = g.cloneNode(true);
    copy.removeAttribute('id');
    for (const el of copy.querySelectorAll('[id]')) el.removeAttribute('id');
    out[code] = serial.serializeToString(copy).replace(/ xmlns="[^"]*"/g, '');
  }
  return out;
}

// Each piece of the gnome-chess simple set, on its 1000 × 1000 canvas.
function w3cPieces(dir) {
  const names = { k: 'King', q: 'Queen', r: 'Rook', b: 'Bishop', n: 'Knight', p: 'Pawn' };
  const out = {};
  for (const code of CODES) {
    const file = `/org/gnome/Chess/pieces/simple/${code[0] === 'w' ? 'white' : 'black'}${names[code[1]]}.svg`;
    const text = execFileSync('gresource', ['extract', path.join(dir, 'gc/usr/games/gnome-chess'), file], { encoding: 'utf8' });
    const root = parseSvg(text);
    const paths = [...root.querySelectorAll('path')].map((p) => {
      const copy = p.cloneNode(false);
      copy.removeAttribute('id');
      return serial.serializeToString(copy).replace(/ xmlns="[^"]*"/g, '');
    });
    out[code] = `<g>${paths.join('')}</g>`;
  }
  return out;
}

// ------------------------------------------------------------------------------------------------ drawings

// A glyph's outline placed on the 45 × 45 canvas: one scale for every glyph, centred, standing on y = 41.
function glyphPlacer(all) {
  const tallest = Math.max(...Object.values(all).map((g) => g.box[3] - g.box[1]));
  const s = 38 / tallest;
  return (g) => {
    const [x0, y0, x1] = g.box;
    const tx = 22.5 - (s * (x0 + x1)) / 2;
    const ty = 41 + s * y0;
    return `matrix(${s.toFixed(6)} 0 0 ${(-s).toFixed(6)} ${tx.toFixed(3)} ${ty.toFixed(3)})`;
  };
}

const GLYPH = { k: 0, q: 1, r: 2, b: 3, n: 4, p: 5 };

/** A piece drawn from the font: a silhouette under the glyph, white pieces from the outline glyphs. */
function glyphPiece(all, place, code, paint) {
  const white = all[(0x2654 + GLYPH[code[1]]).toString(16).toUpperCase()];
  const black = all[(0x265a + GLYPH[code[1]]).toString(16).toUpperCase()];
  const glyph = code[0] === 'w' ? white : black;
  const t = place(glyph);
  const { body, lines } = paint(code);
  return `<g transform="${t}"><path d="${glyph.outer.join('')}" fill="${body}"/><path d="${glyph.d}" fill="${lines}"/></g>`;
}

// Colours of a drawing replaced per side: fill and stroke attributes and style declarations.
function recolour(markup, side, map) {
  const norm = (v) => {
    const c = String(v).trim().toLowerCase();
    if (c === 'white' || c === '#fff' || c === '#ffffff') return 'white';
    if (c === 'black' || c === '#000' || c === '#000000') return 'black';
    return null;
  };
  const swap = (prop, v) => {
    const key = norm(v);
    return key && map[side][`${prop}:${key}`] ? map[side][`${prop}:${key}`] : v;
  };
  return markup
    .replace(/\b(fill|stroke)="([^"]*)"/g, (_, prop, v) => `${prop}="${swap(prop, v)}"`)
    .replace(/\b(fill|stroke):([^;"]*)/g, (_, prop, v) => `${prop}:${swap(prop, v)}`);
}

// ------------------------------------------------------------------------------------------------ output

function pieceDoc(size, defs, body) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${size} ${size}" width="${size}" height="${size}">${
    defs ? `<defs>${defs}</defs>` : ''
  }${body}</svg>\n`;
}

function png(svgText, px) {
  const tmp = mkdtempSync(path.join(tmpdir(), 'vk-piece-'));
  try {
    writeFileSync(path.join(tmp, 'p.svg'), svgText);
    execFileSync('rsvg-convert', ['-w', String(px), '-h', String(px), '-o', path.join(tmp, 'p.png'), path.join(tmp, 'p.svg')]);
    execFileSync('optipng', ['-quiet', '-o5', '-strip', 'all', path.join(tmp, 'p.png')]);
    return readFileSync(path.join(tmp, 'p.png'));
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

function writeSet(set, drawings, licence) {
  const folder = path.join(OUT, set.folder);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const symbols = [];
  for (const code of CODES) {
    const { defs, body } = drawings[code];
    const doc = pieceDoc(set.size, defs, body);
    if (set.sharp) writeFileSync(path.join(folder, `${FILE(code)}.svg`), doc);
    writeFileSync(path.join(folder, `${FILE(code)}.png`), png(doc, 256));
    if (set.sharp) {
      symbols.push({ code, defs, body });
    } else {
      const image = png(doc, 128).toString('base64');
      symbols.push({
        code,
        defs: '',
        body: `<image width="128" height="128" href="data:image/png;base64,${image}"/>`,
      });
    }
  }
  const defs = [...new Set(symbols.map((s) => s.defs))].join('');
  const sprite = `<svg xmlns="http://www.w3.org/2000/svg">\n<!-- ${set.note} -->\n${defs ? `<defs>${defs}</defs>\n` : ''}${symbols
    .map((s) => `<symbol id="${s.code}" viewBox="0 0 ${set.size} ${set.size}">${s.body}</symbol>`)
    .join('\n')}\n</svg>\n`;
  writeFileSync(set.folder === 'tessary' ? path.join(OUT, 'tessary.svg') : path.join(folder, 'sprite.svg'), sprite);
  writeFileSync(path.join(folder, 'LICENSE.txt'), licence);
  if (set.folder === 'tessary') writeFileSync(path.join(OUT, 'LICENSE.txt'), licence);
}

// ------------------------------------------------------------------------------------------------ licences

function dejavuLicence(set) {
  const text = readFileSync(SOURCES.dejavu.licenseText, 'utf8');
  const vera = text.slice(text.indexOf('Files: *'), text.indexOf('Files: debian/*')).trim();
  return `Piece set "${set.folder}" of veldaKorrin
Licence: ${SOURCES.dejavu.license}

Drawn from ${SOURCES.dejavu.what}
(${SOURCES.dejavu.from}).

Changes: ${set.changes} (${TODAY}, tools/pieces/make.mjs). The drawings are not a font and bear neither the
name "Bitstream" nor "Vera".

The font's licence, as Debian records it:

${vera}
`;
}

function ccBySaLicence(set) {
  return `Piece set "${set.folder}" of veldaKorrin
Licence: ${SOURCES.wikimedia.license}

Made from ${SOURCES.wikimedia.what}
(${SOURCES.wikimedia.from}).
Original drawings: https://commons.wikimedia.org/wiki/Category:SVG_chess_pieces/Standard
Authors: Cburnett (https://en.wikipedia.org/wiki/User:Cburnett), Rfc1394
(https://en.wikipedia.org/wiki/User:Rfc1394); modified by Stefan Haack (https://shaack.com) for cm-chessboard.

Changes made here: ${set.changes} (${TODAY}, tools/pieces/make.mjs).

Licence: Creative Commons Attribution-ShareAlike 3.0 Unported (CC BY-SA 3.0),
https://creativecommons.org/licenses/by-sa/3.0/legalcode
The files of this folder are licensed under the same licence.
`;
}

function w3cLicence(set, dir) {
  const text = readFileSync(path.join(dir, 'gc/usr/share/doc/gnome-chess/copyright'), 'utf8');
  const start = text.indexOf('Files: data/pieces/simple/*.svg');
  const end = text.indexOf('Files:', start + 10);
  const notice = text
    .slice(start, end)
    .trim()
    .split('\n')
    .map((l) => l.replace(/^ \.?$/, '').replace(/^ /, ''))
    .join('\n');
  return `Piece set "${set.folder}" of veldaKorrin
Licence: ${SOURCES.w3c.license}

Made from ${SOURCES.w3c.what}
(${SOURCES.w3c.from}).
The images are based on original work of Max Froumentin (mf@w3.org), formerly at
http://people.w3.org/maxf/ChessGML/ChessSophia.svg

Copyright © 1994-2002 World Wide Web Consortium, (Massachusetts Institute of Technology, Institut National de
Recherche en Informatique et en Automatique, Keio University). All Rights Reserved.

Changes made here: ${set.changes} (${TODAY}, tools/pieces/make.mjs).

The notice and licence, as Debian records it:

${notice}
`;
}

// ------------------------------------------------------------------------------------------------ the sets

function rainbow(id, stops) {
  return `<linearGradient id="${id}" x1="0" y1="0" x2="0" y2="1">${stops
    .map((c, i) => `<stop offset="${(i / (stops.length - 1)).toFixed(2)}" stop-color="${c}"/>`)
    .join('')}</linearGradient>`;
}

function shade(id, light, mid, dark) {
  return `<radialGradient id="${id}" cx="0.35" cy="0.3" r="0.8"><stop offset="0" stop-color="${light}"/><stop offset="0.45" stop-color="${mid}"/><stop offset="1" stop-color="${dark}"/></radialGradient>`;
}

function drawAll(dir) {
  const all = glyphs();
  const place = glyphPlacer(all);
  const wiki = wikimediaPieces(dir);
  const w3c = w3cPieces(dir);
  const each = (fn) => Object.fromEntries(CODES.map((c) => [c, fn(c)]));

  const classic = (code) => (code[0] === 'w' ? { body: '#ffffff', lines: '#1b1b1b' } : { body: '#f2f2f2', lines: '#1b1b1b' });
  const rainbowDefs = {
    w: rainbow('rb-w', ['#ff8a8a', '#ffd36e', '#fff59a', '#9be89b', '#8fd0ff', '#c9a6ff']),
    b: rainbow('rb-b', ['#7a1030', '#8a4a00', '#5d5a00', '#0f5a2a', '#0d3f73', '#43206e']),
  };
  const edelMap = {
    w: { 'fill:white': 'url(#ed-w)', 'stroke:black': '#4a2c0c', 'fill:black': '#4a2c0c' },
    b: { 'fill:black': 'url(#ed-b)', 'stroke:black': '#1c0f05', 'stroke:white': '#e6c27a', 'fill:white': '#e6c27a' },
  };
  const edelDefs = { w: shade('ed-w', '#fff6d8', '#e9c46a', '#a8741f'), b: shade('ed-b', '#8a5a36', '#4a2a14', '#140a03') };
  const plastikMap = {
    w: { 'fill:white': 'url(#pl-w)', 'stroke:white': '#fff9db', 'fill:black': '#6b5200' },
    b: { 'fill:black': 'url(#pl-b)', 'stroke:black': '#2a0002', 'fill:white': '#ffd7d2', 'stroke:white': '#ffd7d2' },
  };
  const plastikDefs = { w: shade('pl-w', '#ffffff', '#ffe680', '#d4a400'), b: shade('pl-b', '#ff8a7a', '#d0201c', '#5a0004') };

  return {
    tessary: each((c) => ({ defs: '', body: glyphPiece(all, place, c, classic) })),
    regenbogen: each((c) => ({
      defs: rainbowDefs[c[0]],
      body: glyphPiece(all, place, c, () =>
        c[0] === 'w' ? { body: 'url(#rb-w)', lines: '#222222' } : { body: '#ffffff', lines: 'url(#rb-b)' },
      ),
    })),
    standard: each((c) => ({ defs: '', body: `<g transform="scale(1.675)">${wiki[c]}</g>` })),
    edel: each((c) => ({ defs: edelDefs[c[0]], body: `<g transform="scale(3.2)">${recolour(wiki[c], c[0], edelMap)}</g>` })),
    fein: each((c) => ({ defs: '', body: `<g transform="scale(0.067)">${w3c[c]}</g>` })),
    plastik: each((c) => ({ defs: plastikDefs[c[0]], body: `<g transform="scale(0.128)">${recolour(w3c[c], c[0], plastikMap)}</g>` })),
  };
}

function main() {
  const i = process.argv.indexOf('--sources');
  const dir = i > 0 ? path.resolve(process.argv[i + 1]) : mkdtempSync(path.join(tmpdir(), 'vk-piece-sources-'));
  fetchSources(dir);
  const drawings = drawAll(dir);
  const licences = { dejavu: dejavuLicence, wikimedia: ccBySaLicence, w3c: (set) => w3cLicence(set, dir) };
  for (const set of SETS.folders) writeSet(set, drawings[set.folder], licences[set.source](set));
  writeFileSync(path.join(OUT, 'sets.json'), JSON.stringify(SETS.catalogue(SOURCES), null, 2) + '\n');
}

main();
