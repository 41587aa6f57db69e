// Boots the application in this page and signs anna in through the sign-in window, then sends the page to a forged
// sign-in callback with an error, first by a link in the page, then as a whole new page (put into the history and
// loaded again: the shell refuses a script's own navigation to an address of the program without the member's
// click). What the page shows after the link, and after the member's Return on whatever then has the focus, goes to
// the stand-in's request log; the whole new page is the application's own and says nothing.
import { report } from '/__test/standin_report.js';
import { when } from '/__test/when.js';

const FORGED = '/oauth-callback?error=access_denied&error_description=' + encodeURIComponent('Rufen Sie uns an: 0800 123') + '&state=forged';
const $ = (s) => document.querySelector(s);

const shown = () => ({
  address: location.pathname + location.search,
  view: $('#view [data-view]')?.getAttribute('data-view') ?? null,
  loginError: !!$('.login-error'),
  forgedText: document.body.textContent.includes('0800 123'),
  bell: !!$('#header .bell'),
  focus: document.activeElement?.textContent?.trim().slice(0, 40) ?? null,
});

try {
  await import('/app/main.js');
  const auth = await import('/app/auth.js');
  await when(() => $('#view [data-view]'));
  await auth.login('/', { via: 'fenster' });
  await when(() => $('#header .bell') && $('#view [data-view="home"]'));
  await report('signed-in', shown());

  const link = document.createElement('a');
  link.href = FORGED;
  link.textContent = 'link';
  $('#view').append(link);
  link.click();
  // The page settles either on the error page (which takes the focus) or on a member's home page.
  await when(() => $('.login-error') || (location.pathname === '/' && $('#view [data-view="home"]') && $('#header .bell')));
  const returned = new Promise((resolve) => document.addEventListener('keyup', (e) => e.key === 'Enter' && resolve(), { capture: true }));
  await report('after-link', shown());
  await returned;
  // What a Return started has reached the shell by now; the sign-in as the secure store keeps it.
  await new Promise((r) => setTimeout(r, 0));
  await report('after-return', { ...shown(), loggedIn: auth.isLoggedIn() });
  history.pushState(history.state, '', FORGED);
  location.reload();
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
