// Reports the App Store transactions the iOS shell hands over to the service, and lets the shell finish
// a transaction only when the service says so; what the service has not taken stays open for the next try.

import { post } from '../api.js';
import { canIap, iapFinish, onIapTransaction } from '../platform.js';
import { store } from '../store.js';

export const MAX_PER_REQUEST = 50;
const TRANSACTIONS = '/api/payments/apple/transactions';

const resultsOf = (res) => (Array.isArray(res?.results) ? res.results.filter((r) => r && typeof r === 'object') : []);

/** The transaction ids the service lets the shell finish. */
export function finishIds(res) {
  return resultsOf(res)
    .filter((r) => r.finish === true && typeof r.transactionId === 'string' && r.transactionId !== '')
    .map((r) => r.transactionId);
}

/** What an answer means for the member: booked, a second subscription, error codes, a fault worth a retry. */
export function summarize(res) {
  const results = resultsOf(res);
  return {
    booked: results.some((r) => r.result === 'booked' || r.result === 'already_booked'),
    double: results.some((r) => (r.result === 'booked' || r.result === 'already_booked') && r.warning === 'double_subscription'),
    codes: [...new Set(results.map((r) => r.code).filter((c) => typeof c === 'string' && c !== ''))],
    retry: results.some((r) => r.code === 'apple_unavailable' || r.finish === false),
    membership: res?.membership ?? null,
  };
}

/**
 * A reporter over send(body) → answer, finish(ids) and loggedIn(). Transactions with an id stay open until
 * an answer names them.
 */
export function createReporter({ send, finish, loggedIn }) {
  const open = new Map();
  let running = null;

  async function report(txs, source) {
    const list = (Array.isArray(txs) ? txs : []).filter((tx) => tx && typeof tx.signedTransaction === 'string' && tx.signedTransaction !== '');
    for (const tx of list) {
      if (typeof tx.transactionId === 'string' && tx.transactionId !== '') open.set(tx.transactionId, tx.signedTransaction);
    }
    if (!loggedIn()) return { ok: false, reason: 'login' };
    const texts = [...new Set(list.map((tx) => tx.signedTransaction))];
    const results = [];
    let membership;
    try {
      for (let i = 0; i < texts.length; i += MAX_PER_REQUEST) {
        const answer = await send({ signedTransactions: texts.slice(i, i + MAX_PER_REQUEST), source });
        results.push(...resultsOf(answer));
        if (answer && Object.hasOwn(answer, 'membership')) membership = answer.membership;
      }
    } catch (err) {
      return { ok: false, err };
    }
    const res = { results, membership };
    for (const r of results) if (typeof r.transactionId === 'string') open.delete(r.transactionId);
    const ids = finishIds(res);
    if (ids.length) {
      try {
        await finish(ids);
      } catch {
        // Not finished: the App Store delivers them again and the service answers "already_booked".
      }
    }
    return { ok: true, res, summary: summarize(res) };
  }

  function flush() {
    if (running) return running;
    if (open.size === 0 || !loggedIn()) return Promise.resolve(undefined);
    const txs = [...open].map(([transactionId, signedTransaction]) => ({ transactionId, signedTransaction }));
    running = report(txs, 'update').finally(() => {
      running = null;
    });
    return running;
  }

  return {
    report,
    flush,
    get pending() {
      return open.size;
    },
  };
}

export const iapReporter = createReporter({
  send: (body) => post(TRANSACTIONS, body),
  finish: (ids) => iapFinish(ids),
  loggedIn: () => !!store.get('user'),
});

/**
 * In the main window of a shell that can buy: transactions the shell reports outside a purchase (renewals,
 * approvals, purchases on another device) go to the service, and what waits is sent after every sign-in.
 */
export function watchIapTransactions({ applePayments = false } = {}) {
  if (!applePayments || !canIap()) return false;
  onIapTransaction(async (tx) => {
    const out = await iapReporter.report([tx], 'update');
    if (out.ok) store.emit('iap-update', out.summary);
  });
  store.on('user', (user) => {
    if (user) iapReporter.flush();
  });
  return true;
}
