// The program's own page and a frame of another origin in it: the page reads the API with the app's header; then
// it frames the test stand-in's page "/__frame/foreign.html" in a sandbox, whose origin is then neither the page's
// nor the API's, and which reports on the request log what it could read. The page reports its own read first.
import { report } from '/__test/standin_report.js';

const { apiBase } = VK_NATIVE;

let own;
try {
  const res = await fetch(`${apiBase}/api/site/season`, { headers: { 'X-VN-App-Version': 'linux-probe' } });
  own = { status: res.status, read: typeof (await res.json()) === 'object' };
} catch {
  own = 'refused';
}
await report('page', own);

const frame = document.createElement('iframe');
frame.sandbox = 'allow-scripts';
frame.src = `${apiBase}/__frame/foreign.html?${new URLSearchParams({ api: apiBase })}`;
document.body.append(frame);
