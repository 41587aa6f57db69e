// The client's pauses: before a retry, after a 429, and before a device copy is written.

const G = globalThis;

/** The pause before the one transient retry; a test may lower it. */
export const timing = { retryWait: 1500 };

export function isAbort(err, signal) {
  return err?.name === 'AbortError' || !!signal?.aborted;
}

function abortReason(signal) {
  if (signal?.reason !== undefined) return signal.reason;
  return typeof G.DOMException === 'function' ? new G.DOMException('aborted', 'AbortError') : Object.assign(new Error('aborted'), { name: 'AbortError' });
}

/** Waits `ms`, or rejects as soon as the signal aborts. */
export function defaultSleep(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const onAbort = () => {
      clearTimeout(id);
      reject(abortReason(signal));
    };
    const id = setTimeout(() => {
      signal?.removeEventListener?.('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener?.('abort', onAbort, { once: true });
  });
}

// Device copies are written when the page has nothing better to do: a long answer's copy costs the main
// thread a few milliseconds that the view drawing the same answer needs more.
export function defaultWhenIdle() {
  if (typeof G.requestIdleCallback !== 'function') return Promise.resolve();
  return new Promise((resolve) => G.requestIdleCallback(() => resolve(), { timeout: 2000 }));
}
