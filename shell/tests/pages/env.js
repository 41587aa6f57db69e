// Reports what the first module of a page sees of the shell, to the test's listener at the API origin.
const descriptor = Object.getOwnPropertyDescriptor(window, '__VK_SHELL__');
const environment = window.__VK_SHELL__;
const report = {
  environment: environment ? JSON.stringify(environment) : null,
  writable: descriptor ? descriptor.writable : null,
  configurable: descriptor ? descriptor.configurable : null,
  frozen: environment ? Object.isFrozen(environment) : null,
  bridge: typeof window.VK_NATIVE,
};

function frameLoaded(frame) {
  return new Promise((resolve) => {
    if (frame.contentDocument && frame.contentDocument.readyState === 'complete') resolve();
    else frame.addEventListener('load', () => resolve(), { once: true });
  });
}

const frames = ['same', 'blank'].map((id) => document.getElementById(id));
await Promise.all(frames.map(frameLoaded));
report.framesWithEnvironment = frames.filter((f) => f.contentWindow.__VK_SHELL__ !== undefined).length;
report.framesWithBridge = frames.filter((f) => f.contentWindow.VK_NATIVE !== undefined).length;
report.inlineScriptRan = window.__inlineScriptRan === true;
report.origin = location.origin;

if (environment) {
  await fetch(environment.apiBase + '/probe', { method: 'POST', mode: 'no-cors', body: JSON.stringify(report) });
}
