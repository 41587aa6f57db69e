// The stand-in's state file: what scripts/run.sh relies on so that a restart keeps the trial's sign-in.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { once } from 'node:events';
import v8 from 'node:v8';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { start } from '../../tools/standin/server.mjs';
import { encodeState, restoreInto } from '../../tools/standin/statefile.mjs';

const CLI = fileURLToPath(new URL('../../tools/standin/cli.mjs', import.meta.url));
const DESKTOP = { client_id: 'veldakorrin-desktop', redirect_uri: 'veldakorrin://oauth/callback' };

const dirs = [];
const children = new Set();
function tempFile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vk-standin-state-'));
  dirs.push(dir);
  return path.join(dir, 'run', 'standin-state.bin');
}
after(() => {
  for (const child of children) child.kill('SIGKILL');
  for (const dir of dirs) fs.rmSync(dir, { recursive: true, force: true });
});

const post = (base, p, fields, headers = {}) =>
  fetch(base + p, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
    body: new URLSearchParams(fields),
    redirect: 'manual',
  });

/** Signs anna in as the desktop program does (PKCE, code, tokens). */
async function signIn(base) {
  await fetch(base + '/__standin/oauth', { method: 'POST', body: JSON.stringify({ autoLogin: 'anna' }) });
  const verifier = randomBytes(48).toString('base64url');
  const q = new URLSearchParams({
    ...DESKTOP,
    response_type: 'code',
    scope: 'openid profile email offline_access api',
    state: 's',
    nonce: 'n',
    code_challenge: createHash('sha256').update(verifier).digest('base64url'),
    code_challenge_method: 'S256',
  });
  const redirect = await fetch(`${base}/oauth/auth?${q}`, { redirect: 'manual' });
  const code = new URL(redirect.headers.get('location')).searchParams.get('code');
  const res = await post(base, '/oauth/token', { ...DESKTOP, grant_type: 'authorization_code', code, code_verifier: verifier });
  assert.equal(res.status, 200);
  return res.json();
}

const renew = (base, refreshToken) =>
  post(base, '/oauth/token', { client_id: DESKTOP.client_id, grant_type: 'refresh_token', refresh_token: refreshToken });

const bearer = (token) => ({ Authorization: 'Bearer ' + token });

/** The stand-in as scripts/run.sh starts it; answers {url, child, stderr()}. */
async function startCli(args) {
  const child = spawn(process.execPath, [CLI, '--port', '0', '--quiet', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  child.once('exit', () => children.delete(child));
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  let out = '';
  for await (const chunk of child.stdout) {
    out += chunk;
    if (out.includes('\n')) break;
  }
  return { url: out.trim(), child, stderr: () => err };
}

async function stopCli({ child }) {
  const exited = once(child, 'exit');
  child.kill('SIGTERM');
  const [code] = await exited;
  assert.equal(code, 0);
}

describe('state file across restarts', () => {
  test('a sign-in and a changed setting outlive a restart; --fresh starts from the demo data', async () => {
    const file = tempFile();
    const first = await startCli(['--state', file]);
    const tokens = await signIn(first.url);
    const patched = await fetch(first.url + '/api/me/board-settings', {
      method: 'PATCH',
      headers: { ...bearer(tokens.access_token), 'Content-Type': 'application/json' },
      body: JSON.stringify({ notation: 'letters' }),
    });
    assert.equal(patched.status, 200);
    await stopCli(first);
    assert.ok(fs.existsSync(file), 'the state file is written under a folder it creates');

    const second = await startCli(['--state', file]);
    const renewed = await renew(second.url, tokens.refresh_token);
    assert.equal(renewed.status, 200, 'a refresh token issued before the restart renews after it');
    const next = await renewed.json();
    const profile = await fetch(second.url + '/api/auth/profile', { headers: bearer(next.access_token) });
    assert.equal((await profile.json()).user.nick, 'anna');
    const settings = await fetch(second.url + '/api/me/board-settings', { headers: bearer(next.access_token) });
    assert.equal((await settings.json()).boardSettings.notation, 'letters');
    const reused = await renew(second.url, tokens.refresh_token);
    assert.equal((await reused.json()).error, 'invalid_grant', 'rotation holds across the restart');
    await stopCli(second);
    assert.equal(second.stderr(), '');

    const clean = await startCli(['--state', file, '--fresh']);
    assert.equal((await (await renew(clean.url, next.refresh_token)).json()).error, 'invalid_grant');
    const guest = await fetch(clean.url + '/api/me/board-settings', { headers: bearer(next.access_token) });
    assert.equal(guest.status, 401);
    await stopCli(clean);

    const afterFresh = await startCli(['--state', file]);
    assert.equal((await renew(afterFresh.url, next.refresh_token)).status, 400, '--fresh also clears the file');
    await stopCli(afterFresh);
  });

  test('the file is written shortly after a request, without waiting for the stand-in to stop', async () => {
    const file = tempFile();
    const standin = await start({ port: 0, stateFile: file, warn: assert.fail });
    try {
      const tokens = await signIn(standin.url);
      // The sign-in's earlier requests may already have written the file: wait for a write after the last one.
      const signedIn = Date.now() - 1;
      const deadline = Date.now() + 10000;
      const written = () => fs.existsSync(file) && fs.statSync(file).mtimeMs >= signedIn;
      while (!written() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 25));
      // A copy read from the file as it is now, as after a crash of the stand-in.
      const copy = tempFile();
      fs.mkdirSync(path.dirname(copy), { recursive: true });
      fs.copyFileSync(file, copy);
      const restarted = await start({ port: 0, stateFile: copy, warn: assert.fail });
      try {
        assert.equal((await renew(restarted.url, tokens.refresh_token)).status, 200);
        assert.equal(restarted.state.start, standin.state.start, 'the demo world keeps the day its dates count from');
      } finally {
        await restarted.close();
      }
    } finally {
      await standin.close();
    }
  });

  const valid = encodeState({ oauth: { accessTtl: 5 } }, ['oauth']);
  const DAMAGED = [
    ['garbage bytes', Buffer.from('not a state file at all')],
    ['an empty file', Buffer.alloc(0)],
    ['a file cut short', valid.subarray(0, valid.length - 7)],
    ['another program’s serialised data', v8.serialize({ tokens: ['x'] })],
    ['a later format version', v8.serialize({ format: 'veldakorrin-standin-state', version: 99, parts: {} })],
  ];
  for (const [name, bytes] of DAMAGED) {
    test(`${name} starts clean with a warning and is set aside`, async () => {
      const file = tempFile();
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, bytes);
      const warnings = [];
      const standin = await start({ port: 0, stateFile: file, warn: (line) => warnings.push(line) });
      try {
        assert.equal(warnings.length, 1);
        assert.match(warnings[0], /damaged.*starting clean/);
        assert.deepEqual(fs.readFileSync(file + '.damaged'), bytes, 'the damaged file is kept for a look');
        assert.equal(standin.state.oauth.accessTtl, 3600, 'the demo defaults hold');
        const tokens = await signIn(standin.url);
        await standin.close();
        const again = await start({ port: 0, stateFile: file, warn: assert.fail });
        assert.equal((await renew(again.url, tokens.refresh_token)).status, 200, 'the next save writes a sound file');
        await again.close();
      } finally {
        await standin.close();
      }
    });
  }
});

describe('restoring saved parts into the live state', () => {
  test('references taken at registration stay valid; fields added since keep their demo values', () => {
    const oauth = { accessTtl: 3600, added: 'new default', refresh: new Map([['old', 1]]) };
    const log = [{ a: 1 }];
    const state = { oauth, log, other: 'untouched' };
    const parts = { oauth: { accessTtl: 20, refresh: new Map([['tok', 2]]) }, log: [{ b: 2 }], other: 'x', unknown: 'y' };
    restoreInto(state, { parts }, ['oauth', 'log', 'missing']);
    assert.equal(state.oauth, oauth);
    assert.deepEqual(oauth, { accessTtl: 20, added: 'new default', refresh: new Map([['tok', 2]]) });
    assert.equal(state.log, log);
    assert.deepEqual(log, [{ b: 2 }]);
    assert.equal(state.other, 'untouched', 'only the kept keys are restored');
    assert.equal(state.unknown, undefined);
  });

  // Demo records 1, 2 and 4 at this start; the file was written when the demo data held 1, 2 and 3.
  const seed = () => [
    { id: 1, v: 'demo' },
    { id: 2, v: 'demo' },
    { id: 4, v: 'demo' },
  ];
  const ROWS = [
    {
      name: 'changed records win, records made in a run stay, demo records added since join',
      parts: [{ id: 1, v: 'changed' }, { id: 2, v: 'demo' }, { id: 3, v: 'demo' }, { id: 9, v: 'made' }],
      seeded: [1, 2, 3],
      want: [[1, 'changed'], [2, 'demo'], [3, 'demo'], [9, 'made'], [4, 'demo']],
    },
    {
      name: 'a demo record removed in a run stays removed',
      parts: [{ id: 1, v: 'demo' }],
      seeded: [1, 2, 3],
      want: [[1, 'demo'], [4, 'demo']],
    },
    {
      name: 'without the demo ids of the file the saved list stands alone',
      parts: [{ id: 2, v: 'changed' }],
      seeded: undefined,
      want: [[2, 'changed']],
    },
  ];
  for (const row of ROWS) {
    test(row.name, () => {
      const list = seed();
      const state = { list };
      restoreInto(state, { parts: { list: row.parts }, seeded: row.seeded ? { list: row.seeded } : {} }, ['list']);
      assert.equal(state.list, list);
      assert.deepEqual(list.map((r) => [r.id, r.v]), row.want);
    });
  }
});
