// Device copies of answers for use without a connection: tagged with the member they belong to, listed so
// that they can be removed, and written one step at a time.

const COPY_PREFIX = 'api:';
const COPY_INDEX = 'api:keys';
const COPY_OWNER = 'api:owner';

function copyOf(value) {
  if (Array.isArray(value)) return Object.assign([...value], { offline: true });
  if (value && typeof value === 'object') return { ...value, offline: true };
  return value;
}

/**
 * `texts` maps an answer to the text it was read from: the store copies a text far faster than the tree of
 * objects parsed from it. `userId()` is the member shown now (null for a guest).
 */
export function createCopies({ kv, whenIdle, texts, userId }) {
  let copies = Promise.resolve();

  function queueCopies(step) {
    copies = copies.then(step).catch(() => {});
    return copies;
  }

  function writeCopy(key, value, owner) {
    const text = value && typeof value === 'object' ? texts.get(value) : undefined;
    queueCopies(async () => {
      await whenIdle();
      await kv.set(COPY_PREFIX + key, text === undefined ? { owner, value } : { owner, text });
      const keys = (await kv.get(COPY_INDEX)) ?? [];
      if (Array.isArray(keys) && !keys.includes(key)) await kv.set(COPY_INDEX, [...keys, key]);
      else if (!Array.isArray(keys)) await kv.set(COPY_INDEX, [key]);
    });
  }

  async function readCopy(key) {
    await copies;
    let entry;
    try {
      entry = await kv.get(COPY_PREFIX + key);
    } catch {
      return undefined;
    }
    if (!entry || typeof entry !== 'object' || !('value' in entry || typeof entry.text === 'string')) return undefined;
    // A member's copy serves only that member; guest answers are nobody's.
    if (key.startsWith('u:') && (entry.owner === null || entry.owner !== userId())) return undefined;
    if (!('text' in entry)) return copyOf(entry.value);
    try {
      return copyOf(JSON.parse(entry.text));
    } catch {
      return undefined;
    }
  }

  async function removeCopies() {
    const keys = await kv.get(COPY_INDEX);
    for (const key of Array.isArray(keys) ? keys : []) await kv.remove(COPY_PREFIX + key);
    await kv.remove(COPY_INDEX);
  }

  function clearOfflineCopies() {
    return queueCopies(removeCopies);
  }

  // Another member's copies go as soon as a different member is seen.
  function memberSeen(id) {
    if (id === null) return;
    queueCopies(async () => {
      const owner = await kv.get(COPY_OWNER);
      if (owner === id) return;
      await removeCopies();
      await kv.set(COPY_OWNER, id);
    });
  }

  return { writeCopy, readCopy, clearOfflineCopies, memberSeen };
}
