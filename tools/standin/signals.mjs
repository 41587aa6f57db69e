// Signals between the stand-in's route modules: one module reports what happened (a move was accepted,
// board settings changed), another reacts (the live stream announces it), and neither imports the other.

function table(state) {
  state.signals ??= new Map();
  return state.signals;
}

export function onSignal(state, name, fn) {
  const t = table(state);
  if (!t.has(name)) t.set(name, []);
  t.get(name).push(fn);
}

export function signal(state, name, payload) {
  for (const fn of table(state).get(name) ?? []) fn(payload);
}
