// The stand-in's state across restarts. A route module names the parts of ctx.state it wants kept
// (`export const kept = ['oauth']`); a stand-in started with a state file loads those parts after every
// module has registered and writes them back shortly after each API request and when it closes. Without
// a state file (every test) nothing is read or written.
//
// The file holds Node's structured serialisation (Maps, Sets, Buffers and Dates come back as themselves)
// inside a small envelope. A file that cannot be read back is set aside with a warning and the stand-in
// starts clean, so a damaged file never keeps it from starting.

import fs from 'node:fs';
import path from 'node:path';
import v8 from 'node:v8';

const FORMAT = 'veldakorrin-standin-state';
const VERSION = 1;
const SAVE_DELAY_MS = 150;

/** The state keys the route modules keep, each once, in module order. */
export function keptKeys(modules) {
  const keys = [];
  for (const mod of modules) {
    for (const key of Array.isArray(mod.kept) ? mod.kept : []) {
      if (typeof key === 'string' && key !== '' && !keys.includes(key)) keys.push(key);
    }
  }
  return keys;
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && Object.getPrototypeOf(v) === Object.prototype;
const hasIds = (list) => Array.isArray(list) && list.every((item) => isPlainObject(item) && item.id !== undefined);

/** The ids of every list of records among the kept parts: what the demo data held at this start. */
export function seededIds(state, keys) {
  const ids = {};
  for (const key of keys) if (hasIds(state[key])) ids[key] = state[key].map((item) => item.id);
  return ids;
}

/**
 * Puts saved parts into the live state in place, so that references a module took while registering stay
 * valid: an object takes the saved fields (fields it gained since keep their first value); a list of
 * records with ids becomes the saved list plus the demo records added to the demo data since the file was
 * written (seeded: the ids the demo data held then; a record removed in a run stays removed); a Map or any
 * other list is replaced by the saved one.
 */
export function restoreInto(state, { parts = {}, seeded = {} } = {}, keys) {
  for (const key of keys) {
    if (!Object.hasOwn(parts, key)) continue;
    const now = state[key];
    const then = parts[key];
    if (isPlainObject(now) && isPlainObject(then)) Object.assign(now, then);
    else if (Array.isArray(now) && Array.isArray(then)) {
      let next = then;
      if (hasIds(now) && hasIds(then) && Array.isArray(seeded[key])) {
        const known = new Set([...seeded[key], ...then.map((item) => item.id)]);
        next = [...then, ...now.filter((item) => !known.has(item.id))];
      }
      now.splice(0, now.length, ...next);
    } else if (now instanceof Map && then instanceof Map) {
      now.clear();
      for (const [k, v] of then) now.set(k, v);
    } else state[key] = then;
  }
}

export function encodeState(state, keys, seeded = {}) {
  const parts = {};
  for (const key of keys) if (state[key] !== undefined) parts[key] = state[key];
  return v8.serialize({ format: FORMAT, version: VERSION, savedAt: new Date(), parts, seeded });
}

/** The saved {parts, seeded} of a file's bytes; throws when they are not a state file of this version. */
export function decodeState(bytes) {
  const data = v8.deserialize(bytes);
  if (!isPlainObject(data) || data.format !== FORMAT) throw new Error('not a stand-in state file');
  if (data.version !== VERSION) throw new Error(`state file version ${data.version} is not ${VERSION}`);
  if (!isPlainObject(data.parts)) throw new Error('state file without parts');
  return { parts: data.parts, seeded: isPlainObject(data.seeded) ? data.seeded : {} };
}

/** The demo ids a file written now must name: those it was started from and those of this start. */
export function mergeSeeded(before = {}, now = {}) {
  const all = {};
  for (const key of new Set([...Object.keys(before), ...Object.keys(now)])) {
    all[key] = [...new Set([...(before[key] ?? []), ...(now[key] ?? [])])];
  }
  return all;
}

/**
 * Reads the state file: {parts, seeded} when it could be read; empty parts when there is none (or fresh
 * asks to ignore it); empty parts and damaged after setting a damaged file aside as "<file>.damaged".
 */
export function readStateFile(file, { fresh = false, warn = () => {} } = {}) {
  const none = { parts: {}, seeded: {} };
  if (fresh) return none;
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (err) {
    if (err.code === 'ENOENT') return none;
    warn(`stand-in: cannot read the state file ${file} (${err.message}); starting clean`);
    return { ...none, damaged: err.message };
  }
  try {
    return decodeState(bytes);
  } catch (err) {
    let aside = '';
    try {
      fs.renameSync(file, file + '.damaged');
      aside = `, kept as ${path.basename(file)}.damaged`;
    } catch {
      // Overwritten by the next save instead.
    }
    warn(`stand-in: the state file ${file} is damaged (${err.message})${aside}; starting clean`);
    return { ...none, damaged: err.message };
  }
}

/** Writes the kept parts: a temporary file beside the state file, renamed over it, so a crash never leaves half a file. */
export function writeStateFile(file, state, keys, seeded = {}) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const temp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temp, encodeState(state, keys, seeded), { mode: 0o600 });
  fs.renameSync(temp, file);
}

/**
 * Saves the state a moment after it may have changed (several requests in a row give one write) and at
 * once on flush(). A failed write is reported once per run of failures and tried again on the next change.
 */
export function createStateKeeper({ file, state, keys, seeded = {}, warn = () => {}, delayMs = SAVE_DELAY_MS }) {
  let timer = null;
  let failing = false;
  const save = () => {
    timer = null;
    try {
      writeStateFile(file, state, keys, seeded);
      failing = false;
    } catch (err) {
      if (!failing) warn(`stand-in: cannot write the state file ${file} (${err.message})`);
      failing = true;
    }
  };
  return {
    changed() {
      if (timer) return;
      timer = setTimeout(save, delayMs);
      timer.unref?.();
    },
    flush() {
      if (timer) clearTimeout(timer);
      save();
    },
  };
}
