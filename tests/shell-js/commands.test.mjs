// The fake shell's command table against its own answers and refusals. Its table is pinned to the shell's
// dispatcher by the shell's unit test bridge_commands_test.cpp.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { COMMANDS, FakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { newSecret } from '../../tools/fakeshell/initscript.mjs';

const KINDS = ['text', 'optional text', 'unsigned number', 'any'];

function fakeShell() {
  const secret = newSecret();
  const shell = new FakeShell(secret);
  const send = async (c, a) => JSON.parse(await shell.receive(JSON.stringify({ k: secret, c, a })));
  return { shell, send };
}

describe('fake shell commands', () => {
  test('the table names every argument with a kind the shell knows', () => {
    const problems = [];
    for (const [command, rules] of Object.entries(COMMANDS)) {
      for (const [key, kind] of Object.entries(rules)) {
        if (!KINDS.includes(kind)) problems.push(`${command}.${key}: ${kind}`);
      }
    }
    assert.deepEqual(problems, []);
  });

  test('the fake answers exactly the commands of its table', () => {
    const { shell } = fakeShell();
    assert.deepEqual(Object.keys(shell.defaults).sort(), Object.keys(COMMANDS).sort());
  });

  for (const [command, rules] of Object.entries(COMMANDS)) {
    const required = Object.entries(rules).filter(([, kind]) => kind !== 'optional text');
    if (required.length === 0) continue;
    test(`${command} without arguments is refused for its first required key, as the shell words it`, async () => {
      const { send } = fakeShell();
      const [key] = required[0];
      assert.deepEqual(await send(command, {}), {
        err: `invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`,
      });
    });
  }

  test('a value of the wrong type is refused with its type and what was expected', async () => {
    const { send } = fakeShell();
    const rows = [
      ['open_in_main', { path: 5 }, 'invalid args `path` for command `open_in_main`: invalid type: number, expected a string'],
      ['open_window', { path: '/', key: 'a', title: 7 }, 'invalid args `title` for command `open_window`: invalid type: number, expected a string'],
      ['close_request_answer', { id: -1, answer: 'quit' }, 'invalid args `id` for command `close_request_answer`: invalid type: number, expected u64'],
      ['set_title', { title: ['x'] }, 'invalid args `title` for command `set_title`: invalid type: array, expected a string'],
    ];
    for (const [command, args, err] of rows) assert.deepEqual(await send(command, args), { err }, command);
  });

  test('optional text may be missing or null, and any value may be null', async () => {
    const { send } = fakeShell();
    assert.deepEqual(await send('open_window', { path: '/', key: 'a', title: null }), { ok: true });
    assert.deepEqual(await send('notify', { title: 't', text: 'x' }), { ok: true });
    assert.deepEqual(await send('set_shell_setting', { key: 'autostart', value: null }), {
      err: 'ungültiger Wert für autostart: null',
    });
  });
});
