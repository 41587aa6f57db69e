// Builds the initialisation script that the shell gives every application window, from the
// same bridge.js that the shell embeds, so the fake shell runs exactly the shipped bridge; and
// reads the shipped relay beside it.
import { readFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';

const BRIDGE = new URL('../../shell/src/bridge/bridge.js', import.meta.url);
const RELAY = new URL('../../shell/src/bridge/relay.js', import.meta.url);
const PLACEHOLDER = '__VK_KANALSCHLUESSEL__';
const PREFIX = "Object.defineProperty(window, '__VK_SHELL__', { value: Object.freeze(";

/** The relay between the bridge script and the shell's handler, as the shell embeds it (it runs in the handler's
 * own script world there). */
export const RELAY_SCRIPT = readFileSync(RELAY, 'utf8');

/** A fresh window secret in the shell's form: 32 lower-case hex characters. */
export function newSecret() {
  return randomBytes(16).toString('hex');
}

/** The full initialisation script for one window with environment `env` and secret `secret`. */
export function composeInitScript(env, secret) {
  // The secret is spliced into a string literal, so only the shell's own form is accepted.
  if (typeof secret !== 'string' || !/^[0-9a-f]{32}$/.test(secret)) {
    throw new TypeError('window secret must be 32 lower-case hex characters');
  }
  const json = JSON.stringify(env);
  if (json === undefined) throw new TypeError('environment must be a JSON value');
  const parts = readFileSync(BRIDGE, 'utf8').split(PLACEHOLDER);
  if (parts.length !== 2) throw new Error(`bridge.js must hold ${PLACEHOLDER} exactly once`);
  return PREFIX + json + parts[0] + secret + parts[1];
}
