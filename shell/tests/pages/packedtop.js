// Shows a frame of the API origin over the whole page; a click in it sends the window's top to the packed file that
// this page's own query names ("?to=/app/config.js"). The page reports once the frame is in.
import { report } from '/__test/standin_report.js';

const frame = document.createElement('iframe');
frame.src = `${VK_NATIVE.apiBase}/__frame/packed.html${location.search}`;
frame.addEventListener('load', () => report('framed', location.pathname), { once: true });
document.body.append(frame);
