// Helpers of the browser tests that drive the whole web application: stand-in settings, view modules
// served in place of the real ones, and the sign-in answer of the fake shell.

/** POSTs settings to one of the stand-in's control endpoints ("oauth", "demo", "faults"). */
export async function standinSet(standin, what, body) {
  const res = await fetch(`${standin.url}/__standin/${what}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`stand-in ${what}: ${res.status}`);
  return res.json();
}

export async function standinGet(standin, what) {
  return (await fetch(`${standin.url}/__standin/${what}`)).json();
}

/**
 * A view module that logs what happens to it into window.__log: "load <name>" when the module is
 * evaluated, "draw <name>" when it is called, "clean <name>" when its clean-up runs.
 */
export function loggingView(name, { draw = '', title = null } = {}) {
  return `
window.__log = window.__log || [];
window.__log.push('load ${name}');
export default async function view(ctx) {
  window.__log.push('draw ${name}');
  ctx.setHeader(${title === null ? '' : JSON.stringify(title)});
  ctx.el.innerHTML = '<section data-view="${name}">${name}</section>' + ${JSON.stringify(draw)};
  return () => window.__log.push('clean ${name}');
}`;
}

/**
 * Serves body as the module of a view (its path under app/, "community/home-page.js"); with hold, the answer
 * waits until release() is called.
 */
export async function serveView(page, file, body, { hold = false, status = 200 } = {}) {
  let release = () => {};
  const gate = hold ? new Promise((r) => (release = r)) : null;
  const requested = { count: 0 };
  await page.route(`**/app/${file}`, async (route) => {
    requested.count++;
    if (gate) await gate;
    await route.fulfill({ status, contentType: 'text/javascript', body });
  });
  return { release: () => release(), requested };
}

/**
 * Makes the fake shell's open_auth behave like a system browser with an automatic sign-in at the
 * stand-in: it follows the authorisation address once and answers the callback URL it is sent to.
 */
export function signInThroughShell(shell) {
  shell.answer('open_auth', async (a) => {
    const res = await fetch(a.url, { redirect: 'manual' });
    return res.headers.get('location');
  });
}

export const viewName = (page) => page.evaluate(() => document.querySelector('#view [data-view]')?.getAttribute('data-view') ?? null);

/** A captcha token the way the stand-in's frame gets one after a click. */
export async function captchaToken(standin) {
  const options = await (await fetch(`${standin.url}/api/registration/options`)).json();
  const res = await fetch(`${standin.url}/turnstile-huelle/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ k: options.turnstileSiteKey }),
  });
  return (await res.json()).token;
}

/**
 * Opens "/" in page and signs nick in there by the application's own sign-in, which the stand-in answers at once
 * as that member; the stand-in's automatic sign-in is left switched on.
 */
export async function signInAt(standin, page, nick) {
  await page.goto(standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await standinSet(standin, 'oauth', { autoLogin: nick });
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  await page.waitForSelector('#header .bell');
}

/**
 * Opens path through the application's router and waits until it is drawn: its view stands, nothing in it still
 * loads, and `shows` (a selector, when given) is there.
 */
export async function visit(page, path, shows = null, { timeout } = {}) {
  await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
  await page.waitForFunction(
    ([p, sel]) =>
      location.pathname + location.search === p &&
      document.querySelector('#view [data-view]') &&
      !document.querySelector('#view .spinner') &&
      (!sel || document.querySelector(sel)),
    [path, shows],
    timeout ? { timeout } : undefined,
  );
}
