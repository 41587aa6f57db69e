// The page of the windows probe's secondary window: says where it stands and what it is.
import { report } from '/__test/report.js';

report('second shown', {
  path: location.pathname,
  role: VK_NATIVE.windowRole,
  heading: document.querySelector('h1').textContent,
});
