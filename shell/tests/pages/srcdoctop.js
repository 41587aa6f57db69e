// Shows a frame of the API origin, unsandboxed, over the whole page; a click in it sends the window's top to
// "about:srcdoc" three seconds later. The page reports once the frame is in.
import { report } from '/__test/standin_report.js';

const frame = document.createElement('iframe');
frame.src = `${VK_NATIVE.apiBase}/__frame/srcdoc.html`;
frame.addEventListener('load', () => report('framed', location.pathname), { once: true });
document.body.append(frame);
