#!/usr/bin/env node
// Cold start and memory of the program beside Debian's Chromium in --app mode, showing the same page from
// 127.0.0.1, in interleaved pairs. Start: from exec to the first line of the page's first module. Memory: the PSS
// of the program and all its web processes (or Chromium and all its helpers), 3 s after the page is up.
//
//   xvfb-run -a dbus-run-session -- node tools/bench/startup.mjs [pairs] [program]
//
// The program is a test build (scripts/test.sh makes build/test), which knows VK_TEST_START_PATH and packs the
// page under /__test/. Both sides load the page shell/tests/pages/first.html.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pairs = Number(process.argv[2] ?? 5);
const program = path.resolve(process.argv[3] ?? path.join(root, 'build/test/veldakorrin'));
const port = 47913; // the API origin of the test build
const pages = path.join(root, 'shell/tests/pages');

let waiting = null;
const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/probe') {
    req.resume();
    req.on('end', () => {
      res.writeHead(204).end();
      if (waiting) waiting(performance.now());
    });
    return;
  }
  const name = req.url.replace(/^\/__test\//, '').replace(/\?.*$/, '');
  const type = name.endsWith('.js') ? 'text/javascript' : 'text/html';
  let body;
  try {
    body = readFileSync(path.join(pages, path.basename(name)));
  } catch {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': type }).end(body);
});
await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

async function measure(command, args, env) {
  const marked = new Promise((resolve) => (waiting = resolve));
  const started = performance.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore', detached: true });
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error(`${command}: no mark`)), 60000));
  const at = await Promise.race([marked, timeout]);
  waiting = null;
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const pss = pssKiB(child.pid);
  process.kill(-child.pid, 'SIGKILL');
  await new Promise((resolve) => setTimeout(resolve, 500));
  return { ms: at - started, pss };
}

const rows = [];
for (let i = 0; i < pairs; i++) {
  const home = mkdtempSync(path.join(tmpdir(), 'vk-bench-'));
  const env = { HOME: home, XDG_CONFIG_HOME: `${home}/config`, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache` };
  const shell = await measure(program, [], { ...env, VK_TEST_START_PATH: '/__test/first.html' });
  const chromium = await measure('/usr/bin/chromium', [
    `--app=http://127.0.0.1:${port}/__test/first.html`, `--user-data-dir=${home}/chromium`, '--no-sandbox',
    '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--no-default-browser-check', '--password-store=basic',
  ], env);
  rmSync(home, { recursive: true, force: true });
  rows.push({ shell, chromium });
  console.log(`pair ${i + 1}: shell ${shell.ms.toFixed(0)} ms ${(shell.pss / 1024).toFixed(0)} MiB, ` +
    `chromium ${chromium.ms.toFixed(0)} ms ${(chromium.pss / 1024).toFixed(0)} MiB`);
}
server.close();

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const start = median(rows.map((r) => r.shell.ms / r.chromium.ms));
const memory = median(rows.map((r) => r.shell.pss / r.chromium.pss));
console.log(`median ratio (shell / chromium): start ${start.toFixed(2)}, memory ${memory.toFixed(2)}`);
