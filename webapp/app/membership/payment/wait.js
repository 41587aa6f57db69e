// Waiting for the booking: the server books when the provider notifies it, the page asks for the status
// until it is final, and what the outcome shows.

export const POLL_INTERVAL = 2000;
export const POLL_TIMEOUT = 60000;
/** Paying in the default browser takes minutes: the program waits up to 20 minutes. */
export const BROWSER_PAY_TIMEOUT = 1200000;

const FINAL = ['booked', 'declined', 'scheduled'];

/** The pause before the next status request while the default browser shows the provider's page. */
export function browserPollInterval(elapsedMs) {
  if (elapsedMs < 60000) return 3000;
  if (elapsedMs <= 300000) return 10000;
  return 20000;
}

const defaultSleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Asks status() until the answer is final, the time is up, stop(failure) says a failure is final or
 * cancelled() says nobody waits any more. The first request goes out at once. Answers {status, data} or
 * {status: "error", error} or {status: "cancelled"}.
 */
export async function waitForBooking(
  status,
  { intervalMs = POLL_INTERVAL, timeoutMs = POLL_TIMEOUT, sleep = defaultSleep, now = Date.now, stop = () => false, cancelled = () => false } = {},
) {
  const start = now();
  const end = start + timeoutMs;
  let last;
  while (!cancelled()) {
    try {
      const answer = await status();
      last = answer;
      if (FINAL.includes(answer?.status)) return { status: answer.status, data: answer };
    } catch (error) {
      // Network failures and passing faults are "not yet"; only what stop() names ends the wait.
      if (stop(error)) return { status: 'error', error };
    }
    if (cancelled()) break;
    const wait = typeof intervalMs === 'function' ? intervalMs(now() - start) : intervalMs;
    if (now() + wait > end) return { status: last?.status === 'error' ? 'error' : 'timeout', data: last };
    await sleep(wait);
  }
  return { status: 'cancelled' };
}

/** Failures that end a wait at once: the sign-in is gone, or the service refuses the question. */
export const stopsWaiting = (err) => err?.code === 'session' || err?.status === 400 || err?.status === 403;

/**
 * A sleep that wake() cuts short: the return page wakes it when the member comes back to the program
 * window, so that the status is asked at once.
 */
export function wakeableSleep({ setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let pending = null;
  function wake() {
    const p = pending;
    pending = null;
    if (p) {
      clearTimer(p.id);
      p.resolve();
    }
  }
  function sleep(ms) {
    wake();
    return new Promise((resolve) => {
      const entry = { resolve, id: null };
      entry.id = setTimer(() => {
        if (pending === entry) pending = null;
        resolve();
      }, ms);
      pending = entry;
    });
  }
  return { sleep, wake };
}

/**
 * What the return page shows for a wait result: the state, the text key and its values, whether the
 * remembered payment goes, whether a fresh sign-in is offered and the error report to send.
 */
export function outcomeOf(result, reference = {}) {
  const data = result?.data ?? {};
  const provider = reference.provider ?? null;
  switch (result?.status) {
    case 'booked': {
      const licenses = data.licenses && typeof data.licenses === 'object' ? data.licenses : null;
      const key =
        reference.kind !== 'license' && data.memberUntil ? 'pay.bookedMember' : licenses ? 'pay.bookedLicenses' : 'pay.bookedPlain';
      return { state: 'booked', key, forget: true, clearCache: true, dropRecord: true };
    }
    case 'scheduled':
      return { state: 'scheduled', key: data.startDate ? 'pay.scheduled' : 'pay.scheduledPlain', forget: true, clearCache: true, dropRecord: true };
    case 'declined':
      return { state: 'declined', key: 'pay.declined', forget: true, clearCache: false, dropRecord: true };
    case 'timeout':
      return { state: 'timeout', key: 'pay.slow', forget: false, clearCache: false, dropRecord: false };
    case 'error': {
      const err = result.error;
      if (err) {
        return {
          state: 'error',
          key: null,
          error: err,
          relogin: err.code === 'session',
          report: err.code === 'session' ? null : { error: err },
          forget: false,
          clearCache: false,
          dropRecord: false,
        };
      }
      // The service itself said "error": a report of its own, so the booking can be looked into.
      const message = [provider, reference.kind].filter(Boolean).join(' ');
      return {
        state: 'error',
        key: 'pay.statusError',
        relogin: false,
        report: { error: { code: 'payment_status_error', message }, force: true },
        forget: false,
        clearCache: false,
        dropRecord: false,
      };
    }
    default:
      return { state: 'cancelled', key: null, forget: false, clearCache: false, dropRecord: false };
  }
}
