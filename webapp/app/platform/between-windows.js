// Messages and locks between the windows and tabs of the program.

export function betweenWindowsOf(G = globalThis) {
  const channel = (() => {
    try {
      if (typeof G.BroadcastChannel !== 'function') return null;
      const ch = new G.BroadcastChannel('vk');
      ch.unref?.(); // Node: an open channel must not keep a test process alive.
      return ch;
    } catch {
      return null;
    }
  })();

  return {
    broadcast(msg) {
      try {
        channel?.postMessage(msg);
      } catch {
        // Not cloneable: nothing is sent.
      }
    },

    onBroadcast(handler) {
      if (!channel) return () => {};
      const listener = (ev) => {
        const d = ev.data;
        if (d && typeof d === 'object' && typeof d.type === 'string') handler(d);
      };
      channel.addEventListener('message', listener);
      return () => channel.removeEventListener('message', listener);
    },

    // fn learns whether another holder came first ({waited}): whatever that holder wrote to page storage
    // may reach this page a moment after the lock does.
    async withLock(name, fn) {
      const locks = G.navigator?.locks;
      if (!locks || typeof locks.request !== 'function') return fn({ waited: false });
      let ran = false;
      const value = await locks.request(name, { mode: 'exclusive', ifAvailable: true }, (lock) => {
        if (!lock) return undefined;
        ran = true;
        return fn({ waited: false });
      });
      if (ran) return value;
      return locks.request(name, { mode: 'exclusive' }, () => fn({ waited: true }));
    },
  };
}
