// Shows a frame of the API origin over the whole page that adds a frame of a page of the program (the stand-in's
// nesting page): "?frame=captcha" mounts the application's captcha, whose frame the stand-in serves as that page;
// "?frame=own" a frame of this page's own, with the sandbox named by "&sandbox=" (none without one), its query from
// "&nest=". The page looks through every frame inside it, nested or not, for a document of the program's origin,
// which it alone may read: it reports one as soon as it sees it ("program frame"), and what it sees each time the
// nesting frame says that its frame settled ("settled").
import { report } from '/__test/standin_report.js';

const query = new URLSearchParams(location.search);

function programFrames(win = window, found = []) {
  for (let i = 0; i < win.length; i++) {
    const frame = win[i];
    try {
      if (frame.location.protocol === location.protocol) {
        found.push({ href: frame.location.href, keys: Object.keys(frame.sessionStorage) });
      }
    } catch {
      // a document of another origin
    }
    programFrames(frame, found);
  }
  return found;
}

let seen = false;
setInterval(() => {
  const found = programFrames();
  if (found.length && !seen) {
    seen = true;
    report('program frame', found);
  }
}, 50);
addEventListener('message', (e) => {
  if (e.data?.nest === 'settled') report('settled', programFrames());
});

try {
  const answer = await fetch('/tv?user_code=BCDF-GHJK');
  await report('answer', {
    frameOptions: answer.headers.get('X-Frame-Options'),
    policy: answer.headers.get('Content-Security-Policy')?.split('; ').filter((d) => d.startsWith('frame-ancestors')),
  });
  let frame;
  if (query.get('frame') === 'captcha') {
    const { mountTurnstile } = await import('/app/ui/turnstile.js');
    const options = await (await fetch(VK_NATIVE.apiBase + '/api/registration/options')).json();
    mountTurnstile(document.getElementById('captcha'), options.turnstileSiteKey);
    frame = document.querySelector('#captcha iframe');
  } else {
    frame = document.createElement('iframe');
    if (query.has('sandbox')) frame.setAttribute('sandbox', query.get('sandbox'));
    frame.src = `${VK_NATIVE.apiBase}/__frame/nest.html?${query.get('nest') ?? ''}`;
    document.body.append(frame);
  }
  frame.addEventListener('load', () => report('framed', frame.getAttribute('sandbox')), { once: true });
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
