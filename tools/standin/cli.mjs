#!/usr/bin/env node
// Starts the stand-in service: node tools/standin/cli.mjs [--port N] [--quiet] [--state FILE [--fresh]]
// The port comes from --port, else STANDIN_PORT, else 8377; 0 picks a free one. The first line printed
// is the address it listens on; one that cannot listen (its port taken) says why on standard error and exits
// with 1. --state keeps what the demo members did (sign-ins, moves, settings) in FILE across restarts; --fresh
// starts from the demo data again and overwrites FILE. STANDIN_BULK=n gives anna n
// more running games from the start (as POST /__standin/games {"bulk": n}), so that the program's own tests can be
// run against a long game list.

import { start } from './server.mjs';

function option(name) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : undefined;
}

const raw = option('--port') ?? process.env.STANDIN_PORT ?? '8377';
const port = Number(raw);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`stand-in: invalid port "${raw}"`);
  process.exit(2);
}

const stateFile = option('--state') ?? null;
if (process.argv.includes('--state') && (!stateFile || stateFile.startsWith('--'))) {
  console.error('stand-in: --state needs a file name');
  process.exit(2);
}
const fresh = process.argv.includes('--fresh');
const quiet = process.argv.includes('--quiet');
let standin;
try {
  standin = await start({ port, stateFile, fresh, log: quiet ? null : (line) => console.error(line) });
} catch (error) {
  // Most often the port is taken: one line that says so, for whoever started the stand-in.
  console.error(`stand-in: ${error.message}`);
  process.exit(1);
}
const bulk = Number(process.env.STANDIN_BULK ?? 0);
if (Number.isInteger(bulk) && bulk > 0) {
  await fetch(`${standin.url}/__standin/games`, { method: 'POST', body: JSON.stringify({ bulk }) });
}
console.log(standin.url);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    await standin.close();
    process.exit(0);
  });
}
