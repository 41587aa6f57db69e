#!/usr/bin/env node
// Sends a live event to a member of a running stand-in, as from the opponent:
//   npm run standin:event -- <nick> <type> [gameId]
// e.g. `npm run standin:event -- anna zug 4711`. The stand-in's port comes from STANDIN_PORT, else 8377.

const [nick, type, gameId] = process.argv.slice(2);
if (!nick || !type) {
  console.error('usage: npm run standin:event -- <nick> <type> [gameId]');
  process.exit(2);
}
if (gameId !== undefined && !/^\d+$/.test(gameId)) {
  console.error(`stand-in event: the game id must be a number, not "${gameId}"`);
  process.exit(2);
}
const port = process.env.STANDIN_PORT ?? '8377';
const body = { to: nick, type, triggeredBy: 'opponent' };
if (gameId !== undefined) body.gameId = Number(gameId);

let res;
try {
  res = await fetch(`http://127.0.0.1:${port}/__standin/live`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
} catch {
  console.error(`stand-in event: no stand-in answers on port ${port}`);
  process.exit(1);
}
const answer = await res.json().catch(() => ({}));
if (!res.ok) {
  console.error(`stand-in event: ${answer.message ?? res.status}`);
  process.exit(1);
}
console.log(`sent to ${answer.streams} open stream(s) of ${nick}: ${JSON.stringify(answer.sent)}`);
