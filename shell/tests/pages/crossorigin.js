// What the program's page reaches across origins: the API with the app's own header, through the cross-origin
// check (the same address twice: the second request takes the kept preflight answer); any other origin stays
// refused by the page's policy. Reported on the stand-in's request log.
import { report } from '/__test/standin_report.js';

const { apiBase, website } = VK_NATIVE;

const blocked = [];
document.addEventListener('securitypolicyviolation', (e) => blocked.push(new URL(e.blockedURI).origin));

async function attempt(url, init) {
  try {
    const res = await fetch(url, init);
    return { status: res.status, read: typeof (await res.json()) === 'object' };
  } catch {
    return 'refused';
  }
}

const header = { 'X-VN-App-Version': 'linux-probe' };
const result = {
  api: await attempt(`${apiBase}/api/site/season`, { headers: header }),
  apiAgain: await attempt(`${apiBase}/api/site/season`, { headers: header, cache: 'no-store' }),
  apiOtherPath: await attempt(`${apiBase}/api/news/latest?lang=de`, { headers: header }),
  website: await attempt(`${website}/api/site/season`, { headers: header }),
  elsewhere: await attempt('http://127.0.0.2:9/', { headers: header }),
};
await new Promise((r) => setTimeout(r, 100));
result.blocked = [...new Set(blocked)].sort();
await report('cross-origin', result);
