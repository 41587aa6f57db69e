// The page's one shared state with change events. Keys are either state (set) or events (emit); both
// share one listener list per key.

export function createStore(initial = {}) {
  const state = new Map(Object.entries({ ...initial }));
  const listeners = new Map();

  function on(key, fn) {
    // One entry per registration, so that removing one leaves an equal function registered twice alone.
    const entry = { fn };
    if (!listeners.has(key)) listeners.set(key, []);
    listeners.get(key).push(entry);
    return () => {
      const list = listeners.get(key);
      const i = list ? list.indexOf(entry) : -1;
      if (i >= 0) list.splice(i, 1);
    };
  }

  function emit(key, value) {
    // A copy, so that listeners that (un)subscribe during the call change the next emit only.
    for (const { fn } of [...(listeners.get(key) ?? [])]) {
      try {
        fn(value);
      } catch (err) {
        console.error('store listener', key, err);
      }
    }
    for (const { fn } of [...(listeners.get('*') ?? [])]) fn(key, value);
  }

  function get(key) {
    return state.get(key);
  }

  function set(key, value) {
    if (state.get(key) === value) return;
    state.set(key, value);
    emit(key, value);
  }

  function update(key, fn) {
    set(key, fn(state.get(key)));
  }

  return { get, set, update, on, emit };
}

export const store = createStore({
  user: null,
  online: true,
  theme: 'auto',
  lang: 'de',
  season: null,
  badges: {},
});
