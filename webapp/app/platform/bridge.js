// Safe access to the shell's bridge object: a missing, throwing or rejecting member is never an error.

export function member(bridge, name) {
  try {
    const fn = bridge ? bridge[name] : undefined;
    return typeof fn === 'function' ? fn : null;
  } catch {
    return null;
  }
}

export function value(bridge, name) {
  try {
    return bridge ? bridge[name] : undefined;
  } catch {
    return undefined;
  }
}

/** Calls a bridge member and awaits it; undefined when it is missing, throws or rejects. */
export async function call(bridge, name, ...args) {
  const fn = member(bridge, name);
  if (!fn) return undefined;
  try {
    return await fn.apply(bridge, args);
  } catch {
    return undefined;
  }
}

/** Hands the bridge's promise on unchanged, so that a refusal of the shell reaches the caller. */
export function pass(bridge, name, ...args) {
  return new Promise((resolve) => resolve(member(bridge, name).apply(bridge, args)));
}

// Per bridge: what was last sent, so that each value goes out once per change.
const sent = new WeakMap();

export function memoryOf(bridge) {
  if (!sent.has(bridge)) sent.set(bridge, { lang: undefined, busy: undefined, badge: undefined, ready: false });
  return sent.get(bridge);
}

export function sendOnce(bridge, slot, name, v) {
  if (!bridge || !member(bridge, name)) return false;
  const mem = memoryOf(bridge);
  if (mem[slot] === v) return false;
  mem[slot] = v;
  call(bridge, name, v);
  return true;
}

/** Registers a handler with a bridge member of the form onX(handler); false when the bridge lacks it. */
export function onNative(name, handler, bridge) {
  const fn = member(bridge, name);
  if (!fn) return false;
  try {
    fn.call(bridge, handler);
    return true;
  } catch {
    return false;
  }
}
