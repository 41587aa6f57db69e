// Late-bound hooks: a slot that one module offers and another fills at start, so that the first needs
// nothing of the second (the game row draws the board's mini board, the error box asks the reporter, the
// sign-in client asks the sign-in page). Every slot is made here, so that one list shows what is in them.

const slots = new Map();

const isFunction = (v) => typeof v === 'function';

/**
 * A slot holding `initial` until something it accepts is set; anything else puts `initial` back.
 * `accepts` defaults to functions. A slot of its own, outside the list, serves a factory's instance.
 */
export function slot(initial = null, accepts = isFunction) {
  let value = initial;
  return {
    get current() {
      return value;
    },
    set(v) {
      value = accepts(v) ? v : initial;
    },
    get state() {
      if (value === initial) return initial === null ? 'empty' : 'default';
      return 'plugged';
    },
  };
}

/** A slot in the list under `name` (a module loaded afresh, as tests do, takes the name over). */
export function hook(name, initial = null, accepts = isFunction) {
  const s = slot(initial, accepts);
  slots.set(name, s);
  return s;
}

/** Each slot's name and whether it is empty, holds its default or was plugged. */
export function hookStates() {
  return Object.fromEntries([...slots].map(([name, s]) => [name, s.state]));
}
