// In-app purchases through the Apple shells: products, purchase, restore, finishing transactions.

import { call, member, onNative, value } from './bridge.js';

const PRODUCT_ID = /^[A-Za-z0-9._-]{1,200}$/;
const PERIOD_UNITS = ['day', 'week', 'month', 'year'];

export function validTransaction(t) {
  return !!(
    t &&
    typeof t === 'object' &&
    typeof t.signedTransaction === 'string' &&
    t.signedTransaction.length <= 20000 &&
    /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/.test(t.signedTransaction) &&
    typeof t.transactionId === 'string' &&
    /^\d{1,30}$/.test(t.transactionId)
  );
}

export function purchasesOf(native) {
  return {
    canIap: (bridge = native) => value(bridge, 'iap') === true && !!member(bridge, 'iapPurchase'),

    async iapProducts(ids) {
      const wanted = Array.isArray(ids) ? ids : [];
      const r = await call(native, 'iapProducts', { productIds: wanted });
      if (!Array.isArray(r)) return null;
      return r
        .filter(
          (p) =>
            p &&
            typeof p.productId === 'string' &&
            PRODUCT_ID.test(p.productId) &&
            wanted.includes(p.productId) &&
            typeof p.displayPrice === 'string' &&
            p.displayPrice.trim() !== '',
        )
        .map((p) => ({
          productId: p.productId,
          displayName: String(p.displayName ?? '').slice(0, 100),
          displayPrice: p.displayPrice.trim().slice(0, 40),
          periodUnit: PERIOD_UNITS.includes(p.periodUnit) ? p.periodUnit : null,
          periodValue: Number.isInteger(p.periodValue) && p.periodValue > 0 ? p.periodValue : null,
        }));
    },

    validTransaction,

    async iapPurchase(id, appAccountToken) {
      if (!member(native, 'iapPurchase')) return { status: 'failed', error: 'unavailable' };
      const r = await call(native, 'iapPurchase', { productId: id, appAccountToken });
      const status = r && typeof r === 'object' ? r.status : undefined;
      if (status === 'success') {
        return validTransaction(r)
          ? { status, signedTransaction: r.signedTransaction, transactionId: r.transactionId }
          : { status: 'failed', error: 'invalid_transaction' };
      }
      if (status === 'pending' || status === 'cancelled') return { status };
      return { status: 'failed', error: String(r?.error ?? 'error').slice(0, 200) };
    },

    async iapRestore() {
      const r = await call(native, 'iapRestore');
      if (!r || typeof r !== 'object') return null;
      const list = Array.isArray(r.signedTransactions) ? r.signedTransactions : [];
      return { signedTransactions: list.filter(validTransaction), cancelled: r.error === 'cancelled' };
    },

    async iapFinish(ids) {
      const valid = (Array.isArray(ids) ? ids : []).filter((id) => typeof id === 'string' && /^\d{1,30}$/.test(id));
      if (!valid.length || !member(native, 'iapFinish')) return false;
      await call(native, 'iapFinish', { transactionIds: valid });
      return true;
    },

    async iapManage() {
      if (!member(native, 'iapManage')) return false;
      return (await call(native, 'iapManage')) ?? false;
    },

    onIapTransaction(handler) {
      return onNative(
        'onIapTransaction',
        (t) => {
          if (validTransaction(t)) handler(t);
        },
        native,
      );
    },
  };
}
