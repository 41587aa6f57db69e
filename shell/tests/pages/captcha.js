// Mounts the application's captcha module on the local origin, the way the sign-up form does in the shell: the
// frame comes from the application origin, so every word between page and frame crosses origins. The stand-in's
// frame (auto mode) hands a token; the page's reset must reach the frame, which then hands a second one. Reports
// go through the stand-in's request log.
import { report } from '/__test/standin_report.js';

const apiBase = VK_NATIVE.apiBase;

try {
  const { mountTurnstile } = await import('/app/ui/turnstile.js');
  const options = await (await fetch(apiBase + '/api/registration/options')).json();
  const box = document.getElementById('captcha');
  const tokens = [];
  let handle = null;
  const both = new Promise((resolve) => {
    handle = mountTurnstile(box, options.turnstileSiteKey, {
      onToken: (token) => {
        tokens.push(token);
        if (tokens.length === 1) handle.reset();
        else resolve();
      },
    });
  });
  await Promise.race([both, new Promise((resolve) => setTimeout(resolve, 15000))]);
  await report('tokens', {
    tokens,
    origin: location.origin,
    frame: box.querySelector('iframe')?.src ?? null,
    notice: box.querySelector('[role="alert"]')?.textContent ?? null,
  });
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
