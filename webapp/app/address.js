// The address the window shows, as the page last set it. In the program a step through the window's history that
// the page did not take (a frame's) is undone by putting this address back, so every change of the address in
// place goes through `replaceAddress` (`tests/web/address.test.js` finds any other).

const G = globalThis;
let shown = null;

/** The window's address now: path, query and fragment. */
export function currentAddress() {
  const l = G.location;
  return l ? l.pathname + l.search + l.hash : '/';
}

/** Records `address` (else the window's address now) as the one the page shows. */
export function noteAddress(address = currentAddress()) {
  shown = address;
}

/** The address the page last set, or null before it set one. */
export function shownAddress() {
  return shown;
}

/** Replaces the address in place: the entry keeps its state, nothing is drawn. */
export function replaceAddress(path, state = G.history?.state ?? null) {
  try {
    G.history.replaceState(state, '', path);
  } catch {
    // Without a usable history the page still works; only the address stays behind.
  }
  noteAddress();
}
