// What the probe pages that run against the stand-in share: a step's value goes into the stand-in's request log
// ("GET /__probe?step=…&value=<JSON>"), since a page of the local origin may reach no server but the service's.
const apiBase = VK_NATIVE.apiBase;

export const report = (step, value = null) =>
  fetch(`${apiBase}/__probe?${new URLSearchParams({ step, value: JSON.stringify(value) })}`, {
    mode: 'no-cors',
    cache: 'no-store',
  });
