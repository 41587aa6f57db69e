#!/usr/bin/env node
// The long game list in the program: the stand-in gives anna 200 more running games, each program signs her in
// (the test page "/__test/livestart.html" of a test build, through the sign-in window) and stands on "/", and the
// page observer tools/bench/lists-page.js opens "/partien?f=running" by the router again and again, with and
// without the mini boards in turn. Each run is timed in the page from the end of the /api/games/mine answer: to
// the 200th row, to the frame after it, and (with the boards) until every row in view holds its drawn board.
// Several programs are measured in the same rounds, the order turning every round, each on a fresh profile.
//
// With --screen, every run with boards is also watched on the screen (tools/bench/screen.c, built here): the
// column of the boards in view (as the run before reported it) from the answer's end until it last changed within
// 8 s, which is when the last piece in view was painted; with --screen DIR, the whole screen is saved there as PNG
// whenever that column changed, for looking at.
//
//   xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session -- \
//     node tools/bench/lists-shell.mjs [rounds] [runs] [--screen [DIR]] [[name=]program ...]
//
// Defaults: 3 rounds of 12 runs (the first two of each round are not counted), the test build build/test. The
// stand-in runs in this process on the build's API port (VK_TEST_API_PORT, 47913 by default).

import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { start as startStandin } from '../standin/server.mjs';
import { startKeyring, startSessionServices } from './desktop.mjs';
import { stats } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const argv = process.argv.slice(2);
const screenAt = argv.indexOf('--screen');
const screen = screenAt < 0 ? null : { dir: argv[screenAt + 1] && !/^\d+$/.test(argv[screenAt + 1]) && !argv[screenAt + 1].includes('=') ? argv[screenAt + 1] : null };
if (screen) argv.splice(screenAt, screen.dir ? 2 : 1);
process.argv.splice(2, process.argv.length, ...argv);
const rounds = Number(process.argv[2] ?? 3);
const runs = Number(process.argv[3] ?? 12);
if (!Number.isInteger(rounds) || rounds < 1 || !Number.isInteger(runs) || runs < 4) {
  console.error('usage: node tools/bench/lists-shell.mjs [rounds] [runs >= 4] [[name=]program ...]');
  process.exit(2);
}
const programs = (process.argv.length > 4 ? process.argv.slice(4) : [path.join(root, 'build/test/veldakorrin')]).map((arg, i) => {
  const at = arg.indexOf('=');
  return { name: at > 0 ? arg.slice(0, at) : `program ${i + 1}`, file: path.resolve(at > 0 ? arg.slice(at + 1) : arg) };
});
const port = Number(process.env.VK_TEST_API_PORT ?? 47913);
const WARM = 2;
const LIMIT_MS = 180000;

let reports = [];
let wake = null;
let next = null; // the held answer that lets the page start its next run
function handle(req, res, url) {
  if (url.pathname === '/__bench/next') {
    next = () => res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
    wake?.();
    return true;
  }
  if (url.pathname !== '/__bench/list') return false;
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => (body += chunk));
  req.on('end', () => {
    res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
    try {
      reports.push(JSON.parse(body));
    } catch {}
    wake?.();
  });
  return true;
}

// The screen tool, built once into a temporary folder.
function buildScreen() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vk-bench-screen-'));
  const file = path.join(dir, 'screen');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', file, path.join(root, 'tools/bench/screen.c'), ...flags]);
  return { file, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Watches the screen for 8 s; answers the wall-clock times (ms) at which it changed.
function watchScreen(area, prefix) {
  const child = spawn(screen.tool.file, ['8000', area.join(','), ...(prefix ? [prefix] : [])], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  const done = new Promise((resolve) => child.on('close', () => resolve(out.trim().split('\n').map((line) => Number(line.split(' ')[0])))));
  return { done };
}

const until = async (ready, what, limit = LIMIT_MS) => {
  const deadline = Date.now() + limit;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`no ${what} within ${limit} ms`);
    await new Promise((resolve) => {
      wake = resolve;
      setTimeout(resolve, 1000);
    });
  }
};

async function measure(program, round) {
  reports = [];
  next = null;
  const home = mkdtempSync(path.join(os.tmpdir(), 'vk-bench-lists-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: `${home}/config`,
    XDG_DATA_HOME: `${home}/data`,
    XDG_CACHE_HOME: `${home}/cache`,
    VK_TEST_START_PATH: '/__test/livestart.html',
    VK_TEST_INIT_SCRIPT: path.join(root, 'tools/bench/lists-page.js'),
  };
  const child = spawn(program.file, [], { env, stdio: 'ignore', detached: true });
  const load = os.loadavg()[0];
  try {
    for (let i = 0; i < runs; i++) {
      await until(() => next, `${program.name}: request for run ${i + 1}`);
      // The page alternates: runs 0, 2, 4, ... with the boards.
      const area = reports.findLast((r) => r.area)?.area;
      const watched = screen && i >= WARM && i % 2 === 0 && area;
      let watch = null;
      if (watched) {
        const prefix = screen.dir ? path.join(screen.dir, `${program.name}-r${round + 1}-run${i + 1}`) : null;
        watch = watchScreen(area, prefix);
        await new Promise((resolve) => setTimeout(resolve, 300));
      }
      const release = next;
      next = null;
      release();
      await until(() => reports.length > i, `${program.name}: run ${i + 1}`);
      if (watch) {
        const changes = await watch.done;
        const r = reports[i];
        if (r.answer !== null) r.settled = changes.at(-1) - (r.origin + r.answer);
      }
    }
    const failed = reports.find((r) => r.error);
    if (failed) throw new Error(`${program.name}: ${failed.error}`);
    return { runs: reports.slice(WARM, runs), load };
  } finally {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {}
    await new Promise((resolve) => setTimeout(resolve, 500));
    rmSync(home, { recursive: true, force: true });
  }
}

if (screen) {
  screen.tool = buildScreen();
  if (screen.dir) mkdirSync(screen.dir, { recursive: true });
}
const stopKeyring = await startKeyring();
startSessionServices();
const standin = await startStandin({ port, handle });
await fetch(`${standin.url}/__standin/games`, { method: 'POST', body: JSON.stringify({ bulk: 200 }) });
await fetch(`${standin.url}/__standin/oauth`, { method: 'POST', body: JSON.stringify({ autoLogin: 'anna' }) });
const results = Object.fromEntries(programs.map((p) => [p.name, { runs: [], loads: [] }]));
try {
  for (let round = 0; round < rounds; round++) {
    for (const program of round % 2 === 0 ? programs : [...programs].reverse()) {
      const { runs: got, load } = await measure(program, round);
      results[program.name].runs.push(...got);
      results[program.name].loads.push(load);
      const boards = got.filter((r) => r.boards);
      console.error(`round ${round + 1} ${program.name}: ${boards.map((r) => (r.frame - r.answer).toFixed(0)).join(' ')} ms with boards, load ${load.toFixed(1)}`);
    }
  }
} finally {
  await standin.close();
  stopKeyring();
  screen?.tool.remove();
}

const f = (v) => v.toFixed(1);
const cell = (xs) => {
  const s = stats(xs);
  return `${f(s.median)} (${f(s.p90)})`;
};
console.log(`${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, ${rounds} rounds of ${runs - WARM} counted runs, ${os.availableParallelism()} logical processors`);
console.log('');
console.log("Medians in ms from the answer's end (p90 in brackets).");
console.log('');
const settled = screen ? ' with boards: screen settled |' : '';
console.log(`| program | load (1 min) | with boards: 200 rows stand | with boards: next frame | with boards: rows in view drawn |${settled} without boards: next frame |`);
console.log(`|---|---|---|---|---|${screen ? '---|' : ''}---|`);
for (const [name, r] of Object.entries(results)) {
  const withBoards = r.runs.filter((x) => x.boards);
  const plain = r.runs.filter((x) => !x.boards);
  const loads = r.loads.map((l) => l.toFixed(1)).join(' / ');
  console.log(`| ${name} | ${loads} | ${cell(withBoards.map((x) => x.stood - x.answer))} | ${cell(withBoards.map((x) => x.frame - x.answer))} | ${cell(withBoards.map((x) => x.inView - x.answer))} |${screen ? ` ${cell(withBoards.filter((x) => x.settled !== undefined).map((x) => x.settled))} |` : ''} ${cell(plain.map((x) => x.frame - x.answer))} |`);
}
