// The router: the address, carried by the History API, picks the view that draws into the main element.
// Each view gets a `ViewContext`; each drawing gets a number from the render counter, so that a view
// overtaken by a later drawing stops.
//
// Every frame shares the window's history, and a frame's script may push entries and step through them. In a
// browser the page keeps an entry per page, so that the member's back button works, and follows only the steps that
// the page or the member took (`historysteps.js`). In the program (the shell) nobody but the page goes back: the
// window keeps one entry of the application, which every navigation replaces, the way back is the page's own
// (`wayback.js`), and a step through the history is never the page's, so it draws nothing and the address the page
// shows is put back.

import { currentAddress, noteAddress, shownAddress } from './address.js';
import { frameFor, scheduleBadges, setHeader } from './frame.js';
import { createStepGuard } from './historysteps.js';
import { hook } from './hooks.js';
import { t } from './i18n.js';
import * as platform from './platform.js';
import * as api from './api.js';
import * as queue from './movequeue.js';
import { muteReports, reportInto } from './reporter.js';
import { VIEWS } from './loaders.js';
import { inWindow, matchRoute } from './routes.js';
import { appFiles, createBuildCheck, createReloader, isStaleModule } from './stale.js';
import { store } from './store.js';
import { createViewScope } from './viewscope.js';
import { html, render } from './ui/dom.js';
import { offline } from './ui/offline.js';
import { createWayBack } from './wayback.js';

const G = globalThis;
const doc = document;
const $scroller = doc.getElementById('scroller');
const $view = doc.getElementById('view');

const router = {
  renders: 0,
  cleanup: null,
  scope: null, // what the current view set up outside its element
  back: null,
  navigated: false,
  swSwapped: false,
  viewFailed: false, // a view failed since the page loaded
  drawn: null, // path and query of the last drawing, so that a fragment change draws nothing
  // The next drawing follows a step back (or this document was loaded by one).
  fromHistory: G.performance?.getEntriesByType?.('navigation')?.[0]?.type === 'back_forward',
};

// The program's way back; null in a browser, whose history is the way back.
const wayBack = platform.isNative
  ? createWayBack({
      storage: platform.tabStorage(),
      reloaded: G.performance?.getEntriesByType?.('navigation')?.[0]?.type === 'reload',
    })
  : null;

// How the sign-in callback's address is finished; given by the composition root, so that the router
// needs no sign-in module of its own.
const signInFinisher = hook('signInFinisher');

export function setSignInFinisher(fn) {
  signInFinisher.set(fn);
}

/** Steps back the page can take: in a browser, as the history entry carries them from the first page of this document. */
export function depth() {
  if (wayBack) return wayBack.depth;
  const d = Number(G.history.state?.d);
  return Number.isInteger(d) && d > 0 ? d : 0;
}

// In a browser a frame's script shares this window's history: the guard lets the page follow only its own steps and
// the member's.
const steps = wayBack ? null : createStepGuard({ history: G.history, navigation: G.navigation, depth });

/**
 * The page's own step back (its back button, a shell's back key). False when the program's way back held no
 * address the window would take, so that the caller goes up instead.
 */
export function stepBack() {
  if (!wayBack) {
    steps.go(-1);
    return true;
  }
  for (let address = wayBack.back(); address !== null; address = wayBack.back()) {
    try {
      G.history.replaceState({ d: wayBack.depth }, '', address);
    } catch {
      continue; // one the window refuses is skipped: the press still goes back
    }
    router.navigated = true;
    router.fromHistory = true;
    draw();
    return true;
  }
  return false;
}

/** The Navigation API's event, where the browser has one: a traversal nobody may start is refused before it happens. */
export function onNavigate(e) {
  steps?.onNavigate(e);
}

/** Goes to a fragment of the current page: in a browser a new entry that keeps its place in the depth count. */
export function showFragment(hash) {
  if (wayBack) {
    const url = new URL(hash, G.location.href);
    noteAddress(url.pathname + url.search + url.hash);
    G.location.replace(url.hash);
    return;
  }
  const d = depth();
  G.location.hash = hash;
  if (G.history.state === null) G.history.replaceState({ d: d + 1 }, '');
  steps.shown();
}

// The time a view reads; a test hands in its own.
const clock = Object.freeze({ now: () => Date.now() });

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// In a browser the files are fetched once more past the HTTP cache, so that the reload does not take the
// same mixture of old and new files; the shell's files lie in the program.
async function reloadFresh() {
  if (!platform.isNative) {
    try {
      const files = appFiles(G.performance?.getEntriesByType?.('resource') ?? [], G.location.origin);
      await Promise.race([Promise.allSettled(files.map((f) => G.fetch(f, { cache: 'reload' }))), wait(2000)]);
    } catch {
      // The reload goes ahead either way.
    }
  }
  G.location.reload();
}

// Why a view module did not load: offline, or replaced by a new build of the service. The shell's files lie
// in the program and neither go offline nor change under the page, so it asks nothing.
const buildCheck = createBuildCheck({ fetchFn: (...a) => G.fetch(...a), online: () => G.navigator?.onLine !== false });
const failureCause = (err) => (isStaleModule(err) && !platform.isNative ? buildCheck.cause() : 'same');

export const reloader = createReloader({ storage: platform.tabStorage(), reload: reloadFresh, mute: muteReports });

export function navigate(url, { replace = false } = {}) {
  const target = String(url);
  if (platform.isSecondary && !inWindow(target)) {
    platform.openInMain(target);
    return Promise.resolve();
  }
  router.navigated = true;
  if (router.swSwapped) {
    reloader.start();
    if (replace) G.location.replace(target);
    else G.location.assign(target);
    return Promise.resolve();
  }
  if (wayBack) {
    if (!replace) wayBack.leave(currentAddress());
    G.history.replaceState({ d: wayBack.depth }, '', target);
    return draw();
  }
  const d = depth();
  if (replace) G.history.replaceState({ d }, '', target);
  else G.history.pushState({ d: d + 1 }, '', target);
  return draw();
}

/**
 * Back and forward in the history; with a swapped service worker the page loads afresh. In the program the step is
 * a frame's, with whatever address the entry kept: the page stays as it is and puts its address back.
 */
export function onPopState() {
  if (wayBack) {
    const shown = shownAddress();
    if (shown !== null && currentAddress() !== shown) G.history.replaceState({ d: wayBack.depth }, '', shown);
    return;
  }
  if (!steps.onPopState(G.location.pathname + G.location.search === router.drawn)) return;
  router.navigated = true;
  if (router.swSwapped) {
    reloader.start();
    G.location.reload();
    return;
  }
  router.fromHistory = true;
  draw();
}

/** Another tab let a new service worker take over: the next navigation loads the page afresh. */
export function markWorkerSwapped() {
  router.swSwapped = true;
}

/** The current view's back-key handler, or null. */
export function viewBack() {
  return router.back;
}

/** Takes the main element from any view, even one still loading, for a page the router draws itself. */
export function claimView() {
  ++router.renders; // a view still loading must not draw over it
  forgetDrawing();
  runCleanup();
}

/** The main element no longer shows the address's view, so going back to the address draws it. */
export function forgetDrawing() {
  router.drawn = null;
}

function runCleanup() {
  const fn = router.cleanup;
  const scope = router.scope;
  router.cleanup = null;
  router.scope = null;
  router.back = null;
  // A view that assigns no handler of its own must not inherit the previous view's.
  $view.onclick = $view.onsubmit = $view.onchange = $view.oninput = null;
  try {
    if (typeof fn === 'function') fn()?.catch?.(() => {});
  } catch {
    // A failing clean-up must not keep the next view from drawing.
  }
  scope?.close();
}

// A page drawn anew at its own path (a language switch, another segment of a list) keeps the focus on the control
// that had it, found again by its id, so that the keyboard goes on from there instead of from the page's top.
function focusedControl() {
  const el = doc.activeElement;
  return el && el !== $view && el.id && $view.contains(el) ? el.id : null;
}

/** True when the focus is in the main element, after putting it back on the control `id` where it was not. */
function refocus(id) {
  if ($view.contains(doc.activeElement)) return true;
  const el = id ? doc.getElementById(id) : null;
  if (!el || !$view.contains(el)) return false;
  el.focus();
  return $view.contains(doc.activeElement);
}

function scrollTop() {
  $view.scrollTop = 0;
  if ($scroller) $scroller.scrollTop = 0;
  G.scrollTo?.(0, 0);
}

/** Draws the page for the current address. */
/** Fetches the module of the view that the path shows, ahead of its drawing; a failure shows when it draws. */
export function prefetchView(path) {
  VIEWS[matchRoute(path).route.view]?.().catch(() => {});
}

export async function draw() {
  const n = ++router.renders;
  const current = () => n === router.renders;
  let m = matchRoute(G.location.pathname + G.location.search);
  if (m.notFound) {
    G.history.replaceState({}, '', '/');
    m = matchRoute('/');
  }
  const kept = router.drawn?.split('?')[0] === G.location.pathname ? focusedControl() : null;
  router.drawn = G.location.pathname + G.location.search;
  noteAddress();
  steps?.shown();
  const fromHistory = router.fromHistory;
  router.fromHistory = false;
  runCleanup();
  if (m.route.view === 'callback') {
    await signInFinisher.current?.(G.location.search);
    return;
  }

  frameFor(m.route.tab);
  scheduleBadges(2000);
  const scope = createViewScope();
  router.scope = scope;

  const ctx = Object.freeze({
    el: $view,
    params: m.params,
    query: m.query,
    path: m.path,
    navigate,
    setHeader: (title, back = false) => {
      if (current()) setHeader(title, back);
    },
    setBadges: (partial) => store.update('badges', (b) => ({ ...(b ?? {}), ...(partial ?? {}) })),
    isCurrent: current,
    // Drawn after a step through the history: a question must not wait with its confirm button focused.
    fromHistory,
    onBack: (fn) => {
      if (current()) router.back = fn;
    },
    // Listeners, timers and subscriptions outside the view's element, undone when the view goes.
    listen: scope.listen,
    timeout: scope.timeout,
    interval: scope.interval,
    defer: scope.defer,
    // The services a view uses come with its context, so that a view test hands in fakes.
    api,
    store,
    platform,
    clock,
    queue, // the moves waiting for the connection
  });
  setHeader();
  $view.setAttribute('aria-busy', 'true');
  // A document's first drawing finds nothing scrolled, and setting a scroll position would force a layout of
  // the whole page before its view is even in.
  if (n > 1) scrollTop();

  try {
    const mod = await VIEWS[m.route.view]();
    if (!current()) return;
    const drawing = mod.default(ctx);
    // What the view draws before its first wait is in: the focus need not wait for what it fetches.
    if (router.navigated && current()) refocus(kept);
    const cleanup = await drawing;
    if (typeof cleanup === 'function') {
      if (current()) router.cleanup = cleanup;
      else {
        // Overtaken while it drew: nobody else would ever clean up after it.
        try {
          cleanup()?.catch?.(() => {});
        } catch {
          // Ignored like any clean-up failure.
        }
      }
    }
    if (!current()) return;
    if (!platform.isNative) buildCheck.remember();
    platform.nativeAppReady();
    if (router.navigated && !refocus(kept)) $view.focus({ preventScroll: true });
  } catch (err) {
    console.error(err);
    router.viewFailed = true;
    const cause = await failureCause(err);
    if (!current()) return;
    if (cause === 'offline') showOffline();
    else if (!(cause === 'changed' && reloader.once())) showErrorPage(err);
  } finally {
    if (current()) $view.removeAttribute('aria-busy');
  }
}

// A view that cannot load without a connection: the frame stays, the page offers a retry and draws the view
// by itself once the browser is online again.
function showOffline() {
  render($view, offline());
  $view.onclick = (e) => {
    if (e.target.closest?.('[data-retry]')) draw();
  };
  const stop = store.on('online', (on) => {
    if (on) draw();
  });
  router.cleanup = stop;
}

function errorDetail(err) {
  const name = (err && typeof err.name === 'string' && err.name) || 'Error';
  const message = err && typeof err.message === 'string' ? err.message : String(err);
  return `${name}: ${message}`.slice(0, 300);
}

function showErrorPage(err) {
  const id = reportInto(err);
  render(
    $view,
    html`<section class="card error-page" role="alert">
      <p>${t('error.generic')}</p>
      <p id="${id}" class="report-note muted" hidden>${t('error.reported')}</p>
      <div class="btn-row">
        <button type="button" class="btn" data-reload>${t('app.reload')}</button>
        <a class="btn btn-secondary" href="/">${t('login.err.home')}</a>
      </div>
      <details class="details"><summary>${t('error.detail')}</summary><pre>${errorDetail(err)}</pre></details>
    </section>`,
  );
}
