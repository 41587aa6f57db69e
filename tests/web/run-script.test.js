// scripts/run.sh starts the program only once the stand-in listens, and stops with the stand-in's reason when it
// cannot. The script runs in a copy of the project whose build steps and program are stand-ins of their own: the
// build does nothing, and the "program" asks the stand-in for its version file, so it proves the stand-in listened.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { once } from 'node:events';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const dirs = [];
const servers = [];
after(() => {
  for (const server of servers) server.close();
  for (const dir of dirs) fs.rmSync(dir, { recursive: true, force: true });
});

function project() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vk-run-script-'));
  dirs.push(dir);
  const write = (file, text) => {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), text, { mode: 0o755 });
  };
  fs.mkdirSync(path.join(dir, 'scripts'));
  fs.copyFileSync(path.join(ROOT, 'scripts/run.sh'), path.join(dir, 'scripts/run.sh'));
  fs.symlinkSync(path.join(ROOT, 'tools'), path.join(dir, 'tools'));
  write('scripts/setup-deps.sh', '#!/bin/sh\nexit 0\n');
  write('bin/cmake', '#!/bin/sh\nexit 0\n');
  write(
    'build/run/veldakorrin',
    '#!/bin/sh\necho started >> "$PROGRAM_LOG"\n' +
      `exec "${process.execPath}" -e 'fetch(process.argv[1]).then((r) => console.log("answer " + r.status))' ` +
      '"http://127.0.0.1:$STANDIN_PORT/version.json"\n',
  );
  return dir;
}

async function listener(port = 0) {
  const server = net.createServer();
  servers.push(server);
  server.listen(port, '127.0.0.1');
  await once(server, 'listening');
  return server;
}

async function freePort() {
  const server = await listener();
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

async function runScript(dir, port) {
  const env = { ...process.env, STANDIN_PORT: String(port), PROGRAM_LOG: path.join(dir, 'program.log') };
  env.PATH = `${path.join(dir, 'bin')}:${path.dirname(process.execPath)}:${env.PATH}`;
  delete env.VK_APP_ORIGIN;
  delete env.VK_WEBSITE_ORIGIN;
  const child = spawn('bash', [path.join(dir, 'scripts/run.sh')], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const [code] = await once(child, 'exit');
  const log = path.join(dir, 'program.log');
  return { code, stdout, stderr, started: fs.existsSync(log) };
}

async function refused(port) {
  for (;;) {
    const socket = net.connect(port, '127.0.0.1');
    const outcome = await new Promise((resolve) => {
      socket.once('connect', () => resolve('open'));
      socket.once('error', (error) => resolve(error.code));
    });
    socket.destroy();
    if (outcome === 'ECONNREFUSED') return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('scripts/run.sh and the stand-in', () => {
  test('a stand-in that cannot listen stops the script with its reason, and the program is not started', async () => {
    const dir = project();
    const taken = await listener();
    const { port } = taken.address();
    const run = await runScript(dir, port);
    assert.notEqual(run.code, 0);
    assert.equal(run.started, false, 'the program must not start without its service');
    assert.match(run.stderr, new RegExp(`stand-in: listen EADDRINUSE: address already in use 127\\.0\\.0\\.1:${port}`));
    assert.match(run.stderr, /the program was not started/);
  });

  test('the program starts once the stand-in listens, and the stand-in ends with it', async () => {
    const dir = project();
    const port = await freePort();
    const run = await runScript(dir, port);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.started, true);
    assert.match(run.stdout, /^answer 200$/m, 'the stand-in answered the program at once');
    await refused(port);
  });
});
