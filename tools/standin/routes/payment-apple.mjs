// App Store transactions reported by the page in the iOS shell. The stand-in reads each signed
// transaction's payload (a JSON object of transactionId, productId, expiresDate in ms) and checks no
// signature: it is test equipment, and the fake purchase bridge of the tests signs nothing.
//
// Switches (POST /__standin/payments): appleFinish false answers every result with finish false (the App
// Store would deliver it again); appleUnavailable answers the code apple_unavailable.

import { readBody, sendError, sendJson } from '../http.mjs';
import { requireMember } from './oauth.mjs';
import { APPLE_PRODUCTS, accountOf, extendMembership, isActive, log, paymentsOf, syncMember } from './payments.mjs';

const MAX = 50;

function payloadOf(signed) {
  const parts = typeof signed === 'string' ? signed.split('.') : [];
  if (parts.length !== 3) return null;
  try {
    const data = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    return data && typeof data === 'object' && typeof data.transactionId === 'string' ? data : null;
  } catch {
    return null;
  }
}

export function register(api, ctx) {
  const { state } = ctx;

  api.post('/api/payments/apple/transactions', async (req, res) => {
    const body = await readBody(req);
    log(state, req, body);
    const member = requireMember(req, res, state);
    if (!member) return;
    const list = Array.isArray(body.signedTransactions) ? body.signedTransactions : null;
    if (!list || list.length > MAX || !['purchase', 'restore', 'update'].includes(body.source)) {
      return sendError(res, 400, 'invalid_request', 'Bad transaction report');
    }
    const p = paymentsOf(state);
    const acc = accountOf(state, member.id);
    const results = [];
    for (const signed of list) {
      const tx = payloadOf(signed);
      if (!tx) {
        results.push({ transactionId: null, result: 'error', code: 'invalid_transaction', finish: false });
        continue;
      }
      if (p.settings.appleUnavailable) {
        results.push({ transactionId: tx.transactionId, result: 'error', code: 'apple_unavailable', finish: false });
        continue;
      }
      const product = APPLE_PRODUCTS.find((x) => x.appleProductId === tx.productId);
      if (!product) {
        results.push({ transactionId: tx.transactionId, result: 'error', code: 'invalid_product', finish: true });
        continue;
      }
      const finish = p.settings.appleFinish !== false;
      if (p.appleTransactions[tx.transactionId]) {
        results.push({ transactionId: tx.transactionId, result: 'already_booked', finish });
        continue;
      }
      const other = acc.subscription && acc.subscription.provider !== 'apple' && isActive({ memberUntil: acc.subscription.currentPeriodEnd }) ? acc.subscription : null;
      p.appleTransactions[tx.transactionId] = member.id;
      const expires = Number(tx.expiresDate);
      if (Number.isFinite(expires) && expires > Date.parse(acc.memberUntil ?? 0)) acc.memberUntil = new Date(expires).toISOString();
      else if (!Number.isFinite(expires)) extendMembership(acc, product.months);
      if (!other) {
        acc.subscription = {
          provider: 'apple',
          productId: product.appleProductId,
          nextProductId: product.appleProductId,
          months: product.months,
          autoRenew: true,
          cancelAtPeriodEnd: false,
          currentPeriodEnd: acc.memberUntil,
          test: tx.environment === 'Sandbox',
          manage: 'apple',
          status: 'active',
        };
      }
      syncMember(state, member.id);
      results.push({ transactionId: tx.transactionId, result: 'booked', finish, ...(other ? { warning: 'double_subscription' } : {}) });
    }
    sendJson(res, 200, { success: true, results, membership: { isMember: isActive(acc), memberUntil: acc.memberUntil } });
  });
}
