// Where an analysis tree is kept: as JSON text in the page storage, one entry per member and game (and one for
// the free board), read back only when it is whole. No DOM; the storage comes in as a parameter.

export const MAX_STORED = 200000;

/** The tree as JSON text, or null when it is longer than max (the caller then stores the empty text). */
export function serialize(tree, max = MAX_STORED) {
  const text = JSON.stringify(tree);
  return text.length > max ? null : text;
}

/**
 * A stored tree for this root, or null: unreadable text, another root, or data that is no tree (an unknown or
 * repeated id, a child whose parent differs, a node out of reach), so that a damaged entry starts anew.
 */
export function deserialize(text, rootFen) {
  let data;
  try {
    data = JSON.parse(String(text ?? ''));
  } catch {
    return null;
  }
  if (!data || typeof data !== 'object' || !data.nodes || typeof data.nodes !== 'object' || !Number.isInteger(data.next)) return null;
  const nodes = data.nodes;
  const root = nodes[0];
  if (!root || root.id !== 0 || root.parent !== null || root.fen !== rootFen) return null;
  const seen = new Set([0]);
  const queue = [0];
  while (queue.length) {
    const n = nodes[queue.shift()];
    if (!Array.isArray(n.children) || typeof n.fen !== 'string') return null;
    if (n.parent !== null && (typeof n.san !== 'string' || typeof n.uci !== 'string')) return null;
    for (const c of n.children) {
      const child = Object.hasOwn(nodes, c) ? nodes[c] : null;
      if (!Number.isInteger(c) || !child || child.id !== c || child.parent !== n.id || seen.has(c) || c >= data.next) return null;
      seen.add(c);
      queue.push(c);
    }
  }
  if (seen.size !== Object.keys(nodes).length) return null;
  return { next: data.next, nodes, ...(typeof data.savedAt === 'number' ? { savedAt: data.savedAt } : {}) };
}

export const freeKey = () => 'analyse.frei';
export const treeKey = (uid, gameId) => `testbrett.${uid ?? 'gast'}.${gameId}`;

function savedAt(storage, key) {
  try {
    const at = JSON.parse(String(storage.get(key) ?? '')).savedAt;
    return typeof at === 'number' ? at : 0;
  } catch {
    return 0;
  }
}

/**
 * Stores a tree under key in storage {keys(), get(key), set(key, value) -> stored?, remove(key)}. A tree too
 * large is stored as the empty text. When the storage is full, the least recently stored trees of other
 * games go first until this one fits: a full page storage would refuse every later preference as well.
 */
export function storeTree(storage, key, tree, { now = Date.now(), max = MAX_STORED } = {}) {
  const text = serialize({ ...tree, savedAt: now }, max);
  if (text === null) return storage.set(key, '') !== false;
  if (storage.set(key, text) !== false) return true;
  const others = storage
    .keys()
    .filter((k) => k.startsWith('testbrett.') && k !== key)
    .map((k) => ({ k, at: savedAt(storage, k) }))
    .sort((a, b) => a.at - b.at);
  for (const { k } of others) {
    storage.remove(k);
    if (storage.set(key, text) !== false) return true;
  }
  return false;
}
