// Whether the service answers, told to the page store: "reachable" on every change, "api-back" when it
// answers again.

export function createReach(store) {
  let unreachable = false;
  return {
    markUnreachable() {
      if (unreachable) return;
      unreachable = true;
      store.set('reachable', false);
    },
    markReachable() {
      if (!unreachable) return;
      unreachable = false;
      store.set('reachable', true);
      store.emit('api-back');
    },
    isReachable: () => !unreachable,
  };
}
