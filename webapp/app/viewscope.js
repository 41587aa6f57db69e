// What a view set up beyond its own element: listeners on the document, the window or the store,
// timers, subscriptions. The router gives each drawing a scope and closes it when the view goes, so that
// nothing of a view outlives it, whatever its own clean-up forgets.

export function createViewScope({ setTimer = setTimeout, clearTimer = clearTimeout, setRepeat = setInterval, clearRepeat = clearInterval } = {}) {
  const undo = [];
  let closed = false;

  // Keeps fn until the scope closes; the answer runs it early, once, and forgets it.
  function add(fn) {
    if (typeof fn !== 'function') return () => {};
    if (closed) {
      fn();
      return () => {};
    }
    undo.push(fn);
    return () => {
      const at = undo.indexOf(fn);
      if (at < 0) return;
      undo.splice(at, 1);
      fn();
    };
  }

  return {
    /** target.addEventListener for as long as the view stands; answers the function that removes it early. */
    listen(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      return add(() => target.removeEventListener(type, handler, options));
    },
    /** setTimeout for as long as the view stands. */
    timeout(fn, ms) {
      const id = setTimer(fn, ms);
      return add(() => clearTimer(id));
    },
    /** setInterval for as long as the view stands. */
    interval(fn, ms) {
      const id = setRepeat(fn, ms);
      return add(() => clearRepeat(id));
    },
    /** Any other undo: the function a subscription answers (store.on, onBroadcast, …). */
    defer: add,
    /** Undoes everything, the latest first; a failing undo does not stop the others. */
    close() {
      closed = true;
      while (undo.length) {
        try {
          undo.pop()();
        } catch {
          // The others still run.
        }
      }
    },
  };
}
