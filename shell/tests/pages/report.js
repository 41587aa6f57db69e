// What every probe page shares: a step's value goes to the test's listener at the API origin, and a shell call's
// outcome is written as {ok} or {err} with the refusal text.
const apiBase = window.__VK_SHELL__.apiBase;

export const report = (step, value) =>
  fetch(apiBase + '/probe', { method: 'POST', mode: 'no-cors', body: JSON.stringify({ step, value }) });

export async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (error) {
    return { err: typeof error === 'string' ? error : String(error && error.message) };
  }
}
