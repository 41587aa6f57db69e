// Asks the shell for an update check, twice at once, and reports both answers to the test's listener.
const apiBase = window.__VK_SHELL__.apiBase;
const report = (step, value) =>
  fetch(apiBase + '/probe', { method: 'POST', mode: 'no-cors', body: JSON.stringify({ step, value }) });

async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (error) {
    return { err: typeof error === 'string' ? error : String(error && error.message) };
  }
}

const [first, second] = await Promise.all([
  outcome(VK_NATIVE.checkForUpdates()),
  outcome(VK_NATIVE.checkForUpdates()),
]);
await report('first', first);
await report('second', second);
