// Key-value store for larger device data: the mobile bridge's store, else IndexedDB with an in-memory
// map that takes the writes IndexedDB refused.

import { member, pass } from './bridge.js';

const DB_NAME = 'veldakorrin';
const OBJECT_STORE = 'kv';
const FAILED = Symbol('failed');

/** The one IndexedDB connection of this page, opened on first use and again after it closed or failed. */
function idbConnection(G) {
  let connection = null;

  function forget(db) {
    if (connection && connection.db === db) connection = null;
  }

  function open() {
    if (connection) return connection.promise;
    let factory = null;
    try {
      factory = G.indexedDB ?? null;
    } catch {
      factory = null;
    }
    if (!factory) return Promise.resolve(null);
    const entry = { db: null, promise: null };
    entry.promise = new Promise((resolve) => {
      let req;
      try {
        req = factory.open(DB_NAME, 1);
      } catch {
        resolve(null);
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains(OBJECT_STORE)) db.createObjectStore(OBJECT_STORE);
      };
      req.onsuccess = () => {
        const db = req.result;
        entry.db = db;
        db.onclose = () => forget(db);
        db.onversionchange = () => {
          try {
            db.close();
          } finally {
            forget(db);
          }
        };
        resolve(db);
      };
      req.onerror = () => resolve(null);
    }).then((db) => {
      // A failed open leaves no connection behind: the next access tries again.
      if (!db && connection === entry) connection = null;
      return db;
    });
    connection = entry;
    return entry.promise;
  }

  return { open, forget };
}

// One transaction, and once more on a fresh connection when it fails.
async function transact(connection, mode, op) {
  for (let attempt = 0; attempt < 2; attempt++) {
    const db = await connection.open();
    if (!db) return FAILED;
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(OBJECT_STORE, mode);
        const req = op(tx.objectStore(OBJECT_STORE));
        tx.oncomplete = () => resolve(req.result);
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
    } catch {
      try {
        db.close();
      } catch {
        // Already closed.
      }
      connection.forget(db);
    }
  }
  return FAILED;
}

export function deviceStoreOf(native, G = globalThis) {
  const memory = new Map();
  const connection = idbConnection(G);
  const mobile = (name) => member(native, name);

  return {
    async get(key) {
      if (mobile('storeGet')) return pass(native, 'storeGet', key);
      if (memory.has(key)) return memory.get(key);
      const r = await transact(connection, 'readonly', (s) => s.get(key));
      if (memory.has(key)) return memory.get(key);
      return r === FAILED ? undefined : r;
    },
    async set(key, v) {
      if (mobile('storeSet')) return pass(native, 'storeSet', key, v);
      memory.set(key, v);
      const r = await transact(connection, 'readwrite', (s) => s.put(v, key));
      if (r !== FAILED && memory.get(key) === v) memory.delete(key);
    },
    async remove(key) {
      if (mobile('storeRemove')) return pass(native, 'storeRemove', key);
      memory.delete(key);
      await transact(connection, 'readwrite', (s) => s.delete(key));
    },
    async clear() {
      if (mobile('storeClear')) return pass(native, 'storeClear');
      memory.clear();
      await transact(connection, 'readwrite', (s) => s.clear());
    },
  };
}
