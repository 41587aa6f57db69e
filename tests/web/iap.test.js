// The App Store reporter: chunks of 50, open transactions kept on failure, finishing only what the service
// allows, the sign-in, and one flush at a time.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';

installDocument();
const { createReporter, finishIds, summarize } = await import('../../webapp/app/membership/iap.js');

const tx = (i) => ({ transactionId: String(1000 + i), signedTransaction: `h.p${i}.s` });
const booked = (body) => ({
  results: body.signedTransactions.map((s) => ({ transactionId: String(1000 + Number(s.slice(3, -2))), result: 'booked', finish: true })),
  membership: { isMember: true, memberUntil: '2027-05-01' },
});

function reporter({ send = async (b) => booked(b), loggedIn = true } = {}) {
  const sent = [];
  const finished = [];
  const r = createReporter({
    send: async (body) => {
      sent.push(body);
      return send(body);
    },
    finish: async (ids) => finished.push(...ids),
    loggedIn: () => loggedIn,
  });
  return { r, sent, finished };
}

test('120 transactions go out as 50, 50 and 20, duplicates once; all booked ones are finished', async () => {
  const { r, sent, finished } = reporter();
  const list = Array.from({ length: 120 }, (_, i) => tx(i));
  const out = await r.report([...list, list[3]], 'restore');
  assert.deepEqual(sent.map((b) => [b.signedTransactions.length, b.source]), [[50, 'restore'], [50, 'restore'], [20, 'restore']]);
  assert.equal(out.ok, true);
  assert.equal(finished.length, 120);
  assert.equal(r.pending, 0);
  assert.deepEqual(out.summary, { booked: true, double: false, codes: [], retry: false, membership: { isMember: true, memberUntil: '2027-05-01' } });
});

test('a failing request keeps every transaction open for the next flush', async () => {
  let fail = true;
  const { r, sent, finished } = reporter({ send: async (b) => (fail && sent.length === 2 ? Promise.reject(new Error('network')) : booked(b)) });
  const out = await r.report(Array.from({ length: 60 }, (_, i) => tx(i)), 'purchase');
  assert.equal(out.ok, false);
  assert.equal(r.pending, 60);
  assert.deepEqual(finished, []);
  fail = false;
  const again = await r.flush();
  assert.equal(again.ok, true);
  assert.equal(sent.at(-1).source, 'update');
  assert.equal(r.pending, 0);
});

test('finish false: not finished, out of the open set, and the summary asks for a retry', async () => {
  const { r, finished } = reporter({
    send: async () => ({
      results: [
        { transactionId: '1000', result: 'booked', finish: false },
        { transactionId: '1001', result: 'error', code: 'apple_unavailable', finish: false },
        { transactionId: '1002', result: 'already_booked', finish: true, warning: 'double_subscription' },
      ],
    }),
  });
  const out = await r.report([tx(0), tx(1), tx(2)], 'update');
  assert.deepEqual(finished, ['1002']);
  assert.equal(r.pending, 0);
  assert.deepEqual(out.summary, { booked: true, double: true, codes: ['apple_unavailable'], retry: true, membership: null });
  assert.deepEqual(finishIds({ results: [{ transactionId: '1', finish: 'true' }, { transactionId: 2, finish: true }, null] }), []);
  assert.equal(summarize({}).booked, false);
});

test('signed out: nothing is sent, the transactions wait for the sign-in; a flush then reports them', async () => {
  const w = reporter({ loggedIn: false });
  assert.deepEqual(await w.r.report([tx(1)], 'purchase'), { ok: false, reason: 'login' });
  assert.equal(w.sent.length, 0);
  assert.equal(await w.r.flush(), undefined);
  assert.equal(w.r.pending, 1);
});

test('a second flush while one runs answers the running one', async () => {
  let release;
  const gate = new Promise((r) => (release = r));
  let loggedIn = false;
  const sent = [];
  const r = createReporter({
    send: async (body) => {
      sent.push(body);
      await gate;
      return booked(body);
    },
    finish: async () => {},
    loggedIn: () => loggedIn,
  });
  await r.report([tx(1), tx(2)], 'purchase');
  loggedIn = true;
  const first = r.flush();
  const second = r.flush();
  assert.equal(second, first);
  release();
  assert.equal((await first).ok, true);
  assert.equal(sent.length, 1);
  assert.equal(await r.flush(), undefined, 'nothing open: nothing to do');
});
