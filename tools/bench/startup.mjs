#!/usr/bin/env node
// Start, a second window and memory of the program beside Debian's Chromium in --app mode on the same web
// application, in interleaved rounds (the order of the sides turns every round), each side on a fresh profile:
//
// - start: from exec until the real entry page's first view stands drawn (a guest's home page with its news);
// - second window: from the page's call to open game 4711 in a window of its own (the way the game page does;
//   Chromium: window.open as a pop-up) until that window's board holds its pieces;
// - memory of the whole process tree (the program with its web and network processes, Chromium with its
//   helpers), settled 3 s after each of the two: PSS, and the unique resident pages (every physical page once,
//   from /proc/PID/pagemap; needs root), which other programs on the machine sharing the same libraries cannot
//   move, as they move PSS.
// - the phases of both, from the page's own clock: exec (or the call that opens the window) -> navigation start,
//   navigation start -> DOMContentLoaded, DOMContentLoaded -> the view drawn;
// - the floor: a bare WebKitGTK window (tools/bench/bare-window.c, built here) and a bare Chromium window, each
//   on a trivial page, from exec until that page's DOMContentLoaded.
//
//   xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- node tools/bench/startup.mjs [rounds] [program...]
//
// A program is a test build (scripts/test.sh makes build/test; the default), optionally named: "before=/tmp/vk".
// Several programs are measured in the same rounds, for A/B comparisons of a change. The stand-in runs in this
// process on the build's API port (VK_TEST_API_PORT, 47913 by default, as in scripts/test.sh); the program is
// given the page observer tools/bench/startup-page.js through VK_TEST_INIT_SCRIPT, Chromium gets it as the entry
// page's first script.
//
// VK_BENCH_API_DELAY_MS (0 by default) holds every answer of the API, preflights included, that many milliseconds:
// a round trip to a service across a network, where the loopback stand-in answers at once.

import { execFileSync, spawn } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { start as startStandin } from '../standin/server.mjs';
import { startKeyring, startSessionServices } from './desktop.mjs';
import { contentSecurityPolicy } from '../standin/static.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const rounds = Number(process.argv[2] ?? 9);
if (!Number.isInteger(rounds) || rounds < 1) {
  console.error('usage: node tools/bench/startup.mjs [rounds] [[name=]program ...]');
  process.exit(2);
}
const programs = (process.argv.length > 3 ? process.argv.slice(3) : [path.join(root, 'build/test/veldakorrin')]).map(
  (arg, i, all) => {
    const at = arg.indexOf('=');
    const name = at > 0 ? arg.slice(0, at) : all.length > 1 ? `shell ${i + 1}` : 'shell';
    return { name, file: path.resolve(at > 0 ? arg.slice(at + 1) : arg) };
  },
);
const port = Number(process.env.VK_TEST_API_PORT ?? 47913);
const observer = path.join(root, 'tools/bench/startup-page.js');
const SETTLE_MS = 3000;
const apiDelay = Number(process.env.VK_BENCH_API_DELAY_MS ?? 0);
const LIMIT_MS = 60000;

// --- marks from the pages ---------------------------------------------------------------------------------

let waiting = new Map(); // mark name -> resolve
let go = null; // the held answer to /__bench/go
const nextMark = (name) =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no mark "${name}" within ${LIMIT_MS} ms`)), LIMIT_MS);
    waiting.set(name, (at) => {
      clearTimeout(timer);
      resolve(at);
    });
  });
const nextGo = () =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the page never asked to open the second window')), LIMIT_MS);
    const check = () => {
      if (go) {
        clearTimeout(timer);
        resolve(go);
        go = null;
      } else setTimeout(check, 5);
    };
    check();
  });

const entryPage = readFileSync(path.join(root, 'webapp/index.html'), 'utf8').replace(
  '<head>',
  '<head>\n<script src="/__bench/observer.js"></script>',
);
let policy;

// Every request to the stand-in in the current measurement: the API requests and their preflights.
let requests = [];

async function handle(req, res, url) {
  const p = url.pathname;
  requests.push({ method: req.method, path: p, at: performance.now() });
  if (apiDelay > 0 && /^\/(api|oauth)\//.test(p)) await new Promise((resolve) => setTimeout(resolve, apiDelay));
  if (p === '/__bench/first' || p === '/__bench/second') {
    const at = performance.now();
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
      let page = null;
      try {
        page = JSON.parse(body);
      } catch {}
      waiting.get(p.slice(9))?.({ at, page });
      waiting.delete(p.slice(9));
    });
    return true;
  }
  if (p === '/__bench/bare') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-cache' });
    res.end('<!doctype html><meta charset="utf-8"><title>bare</title><script src="/__bench/observer.js"></script><p>bare</p>');
    return true;
  }
  if (p === '/__bench/go') {
    go = (at) => res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
    return true;
  }
  if (p === '/__bench/observer.js') {
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-cache' }).end(readFileSync(observer));
    return true;
  }
  // Chromium's pages: every address of the application answers the entry page, here with the observer.
  const page = req.method === 'GET' && !path.extname(p) && !/^\/(api|oauth|__standin)(\/|$)/.test(p);
  if (page) {
    res.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Cache-Control': 'no-cache',
      'Content-Security-Policy': policy,
    });
    res.end(entryPage);
    return true;
  }
  return false;
}

// --- the process tree and its memory --------------------------------------------------------------------

function stat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).split(' ');
  return { name: text.slice(text.indexOf('(') + 1, close), ppid: Number(fields[1]), session: Number(fields[3]) };
}

// The started process, everything below it, and whatever left the tree but kept its session (a detached helper).
function tree(pid) {
  const all = new Map();
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const s = stat(entry);
      all.set(Number(entry), s);
      if (!children.has(s.ppid)) children.set(s.ppid, []);
      children.get(s.ppid).push(Number(entry));
    } catch {}
  }
  const found = [pid];
  for (let i = 0; i < found.length; i++) found.push(...(children.get(found[i]) ?? []));
  for (const [p, s] of all) if (s.session === pid && !found.includes(p)) found.push(p);
  return found.map((p) => ({ pid: p, name: all.get(p)?.name ?? '?' }));
}

// PSS in KiB, and the physical pages resident in the tree, each counted once (4 KiB each).
function memory(pid) {
  let pss = 0;
  const byName = {};
  const frames = new Set();
  const buffer = Buffer.alloc(8 * 4096);
  for (const { pid: p, name } of tree(pid)) {
    let smaps;
    try {
      smaps = readFileSync(`/proc/${p}/smaps`, 'utf8');
    } catch {
      continue;
    }
    let range = null;
    const ranges = [];
    for (const line of smaps.split('\n')) {
      const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (m) {
        range = [parseInt(m[1], 16), parseInt(m[2], 16)];
        continue;
      }
      if (line.startsWith('Pss:')) {
        const kib = Number(line.split(/\s+/)[1]);
        pss += kib;
        byName[name] = (byName[name] ?? 0) + kib;
      } else if (line.startsWith('Rss:') && range && Number(line.split(/\s+/)[1]) > 0) {
        ranges.push(range);
      }
    }
    let fd;
    try {
      fd = openSync(`/proc/${p}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      for (const [from, to] of ranges) {
        for (let page = from / 4096; page < to / 4096; ) {
          const count = Math.min(4096, to / 4096 - page);
          const got = readSync(fd, buffer, 0, count * 8, page * 8);
          for (let o = 0; o + 8 <= got; o += 8) {
            const high = buffer.readUInt32LE(o + 4);
            if (!(high & 0x80000000)) continue; // not present
            frames.add((high & 0x7fffff) * 2 ** 32 + buffer.readUInt32LE(o));
          }
          page += count;
        }
      }
    } catch {
      // the process ended while it was read
    } finally {
      closeSync(fd);
    }
  }
  frames.delete(0); // without the right to see frame numbers every page reads 0
  return { pss, unique: frames.size * 4, byName };
}

// --- one side of a round --------------------------------------------------------------------------------

const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

// The phases of a page from its own times, against the wall-clock time of what started it (performance.now() here).
function phases(page, from) {
  const ok = page && Number.isFinite(page.origin) && Number.isFinite(page.dcl) && Number.isFinite(page.drawn);
  if (!ok) return { toNavigation: NaN, toDcl: NaN, toDrawn: NaN };
  return {
    toNavigation: page.origin - (performance.timeOrigin + from),
    toDcl: page.dcl,
    toDrawn: page.drawn - page.dcl,
  };
}

// The API requests and preflights the stand-in saw in a span of the benchmark's clock.
function apiRequests(from, to) {
  const api = requests.filter((r) => r.at >= from && r.at <= to && r.path.startsWith('/api/'));
  return { requests: api.filter((r) => r.method !== 'OPTIONS').length, preflights: api.filter((r) => r.method === 'OPTIONS').length };
}

async function measure(command, args, env, { bare = false } = {}) {
  waiting = new Map();
  requests = [];
  go = null;
  const first = nextMark('first');
  const started = performance.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore', detached: true });
  try {
    const load = os.loadavg()[0];
    const firstMark = await first;
    const startMs = firstMark.at - started;
    const startPhases = { ...phases(firstMark.page, started), ...apiRequests(started, firstMark.at) };
    if (bare) return { startMs, start: startPhases, load };
    await settle();
    const one = memory(child.pid);
    const second = nextMark('second');
    const release = await nextGo();
    const opened = performance.now();
    release();
    const secondMark = await second;
    const secondMs = secondMark.at - opened;
    await settle();
    const two = memory(child.pid);
    const secondPhases = { ...phases(secondMark.page, opened), ...apiRequests(opened, secondMark.at) };
    return { startMs, start: startPhases, secondMs, second: secondPhases, one, two, load };
  } finally {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {}
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

function profile() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'vk-bench-'));
  return {
    home,
    env: { HOME: home, XDG_CONFIG_HOME: `${home}/config`, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache` },
  };
}

const CHROMIUM_FLAGS = [
  '--window-size=1100,820',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-popup-blocking',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--no-default-browser-check',
  '--password-store=basic',
];

// The bare WebKitGTK window, built once into a temporary folder.
function buildBareWindow() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vk-bench-bare-'));
  const file = path.join(dir, 'bare-window');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', file, path.join(root, 'tools/bench/bare-window.c'), ...flags]);
  return { file, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
const bareWindow = buildBareWindow();
const bareUrl = `http://127.0.0.1:${port}/__bench/bare`;

const sides = [
  ...programs.map((p) => ({
    name: p.name,
    run: ({ env }) => measure(p.file, [], { ...env, VK_TEST_INIT_SCRIPT: observer }),
  })),
  {
    name: 'chromium',
    run: ({ home, env }) =>
      measure('/usr/bin/chromium', [`--app=http://127.0.0.1:${port}/`, `--user-data-dir=${home}/chromium`, ...CHROMIUM_FLAGS], env),
  },
  { name: 'bare webkit', bare: true, run: ({ env }) => measure(bareWindow.file, [bareUrl], env, { bare: true }) },
  {
    name: 'bare chromium',
    bare: true,
    run: ({ home, env }) =>
      measure('/usr/bin/chromium', [`--app=${bareUrl}`, `--user-data-dir=${home}/chromium`, ...CHROMIUM_FLAGS], env, { bare: true }),
  },
];

// --- the run ----------------------------------------------------------------------------------------------

const stopKeyring = await startKeyring();
startSessionServices();

const standin = await startStandin({ port, handle, websiteOrigin: `http://127.0.0.1:${port + 1}` });
policy = contentSecurityPolicy({
  appOrigin: standin.url,
  websiteOrigin: `http://127.0.0.1:${port + 1}`,
  captchaOrigin: 'https://challenges.cloudflare.com',
});
const results = Object.fromEntries(sides.map((s) => [s.name, []]));
const mib = (kib) => (kib / 1024).toFixed(0);
try {
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? sides : [...sides].reverse();
    for (const side of order) {
      const p = profile();
      try {
        const r = await side.run(p);
        results[side.name].push(r);
        const ms = (v) => v.toFixed(0);
        const steps = (ph) =>
          `${ms(ph.toNavigation)} + ${ms(ph.toDcl)} + ${ms(ph.toDrawn)} ms, ${ph.requests} API requests, ${ph.preflights} preflights`;
        console.error(
          side.bare
            ? `round ${round + 1} ${side.name}: start ${ms(r.startMs)} ms (${steps(r.start)}), load ${r.load.toFixed(1)}`
            : `round ${round + 1} ${side.name}: start ${ms(r.startMs)} ms (${steps(r.start)}), ` +
                `second window ${ms(r.secondMs)} ms (${steps(r.second)}), ` +
                `PSS ${mib(r.one.pss)}/${mib(r.two.pss)} MiB, unique ${mib(r.one.unique)}/${mib(r.two.unique)} MiB, ` +
                `load ${r.load.toFixed(1)}; ${Object.entries(r.one.byName).map(([n, k]) => `${n} ${mib(k)}`).join(', ')}`,
        );
      } finally {
        rmSync(p.home, { recursive: true, force: true });
      }
    }
  }
} finally {
  await standin.close();
  stopKeyring();
  bareWindow.remove();
}

// --- the table ----------------------------------------------------------------------------------------------

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => v.toFixed(0);
const figures = [
  ['exec → first view drawn (ms)', (r) => r.startMs, ms],
  ['exec → navigation start', (r) => r.start.toNavigation, ms],
  ['navigation start → DOMContentLoaded', (r) => r.start.toDcl, ms],
  ['DOMContentLoaded → first view', (r) => r.start.toDrawn, ms],
  ['API requests before the first view', (r) => r.start.requests, ms],
  ['preflights before the first view', (r) => r.start.preflights, ms],
  ['second window drawn (ms)', (r) => r.secondMs, ms],
  ['second window: call → navigation start', (r) => r.second.toNavigation, ms],
  ['second window: navigation start → DOMContentLoaded', (r) => r.second.toDcl, ms],
  ['second window: DOMContentLoaded → board', (r) => r.second.toDrawn, ms],
  ['second window: API requests', (r) => r.second.requests, ms],
  ['second window: preflights', (r) => r.second.preflights, ms],
  ['PSS, one window (MiB)', (r) => r.one.pss, mib],
  ['PSS, two windows (MiB)', (r) => r.two.pss, mib],
  ['unique pages, one window (MiB)', (r) => r.one.unique, mib],
  ['unique pages, two windows (MiB)', (r) => r.two.unique, mib],
];
const version = (cmd, args) => {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().replace(/ built on .*/, '');
  } catch {
    return '?';
  }
};
const loads = Object.values(results).flat().map((r) => r.load);
console.log(
  `${rounds} interleaved rounds, ${new Date().toISOString().slice(0, 16)}Z, ${os.availableParallelism()} logical processors, ` +
    `load average ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)} (median ${median(loads).toFixed(1)}), ` +
    `WebKitGTK ${version('pkg-config', ['--modversion', 'webkit2gtk-4.1'])}, ${version('/usr/bin/chromium', ['--version'])}` +
    (apiDelay > 0 ? `, every API answer held ${apiDelay} ms` : ''),
);
console.log('');
// A figure a side does not have (the bare windows open no second window) reads "–".
const value = (get, r) => {
  try {
    const v = get(r);
    return Number.isFinite(v) ? v : NaN;
  } catch {
    return NaN;
  }
};
const pairs = [...programs.map((p) => [p.name, 'chromium']), ['bare webkit', 'bare chromium']];
console.log(`| figure (medians) | ${sides.map((s) => s.name).join(' | ')} | ${pairs.map(([a, b]) => `${a} / ${b}`).join(' | ')} |`);
console.log(`|---|${sides.map(() => '---|').join('')}${pairs.map(() => '---|').join('')}`);
for (const [label, get, show] of figures) {
  const cells = sides.map((s) => {
    const vs = results[s.name].map((r) => value(get, r)).filter(Number.isFinite);
    return vs.length ? show(median(vs)) : '–';
  });
  // The ratio of each round's pair, then their median: a slow phase of the machine hits both sides of a round.
  const ratios = pairs.map(([a, b]) => {
    const rs = results[a].map((r, i) => value(get, r) / value(get, results[b][i])).filter(Number.isFinite);
    return rs.length ? median(rs).toFixed(2) : '–';
  });
  console.log(`| ${label} | ${cells.join(' | ')} | ${ratios.join(' | ')} |`);
}
