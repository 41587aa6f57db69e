// Watches for input under way (a selected square, an open chooser or dialog, a draft), for shells that
// want to know before they reload the page. Never used in the desktop shells.

export const DELAY = 150;

export const BUSY_SELECTOR = [
  '.game .sq-sel',
  '.game .promo',
  '.game .confirm:not(.confirm-waiting)',
  '.game .ezf-edit',
  'dialog[open]',
].join(', ');

export function isDraft(area) {
  if (!area) return false;
  const v = String(area.value ?? '').trim();
  return v !== '' && area.value !== area.defaultValue;
}

export function isBusy(doc = globalThis.document) {
  if (doc.querySelector(BUSY_SELECTOR)) return true;
  return [...doc.querySelectorAll('textarea')].some(isDraft);
}

/** Reports at once, then 150 ms after the first change of a burst; answers a function that stops. */
export function watchBusy(doc = globalThis.document, report = () => {}) {
  let timer = null;
  const check = () => {
    timer = null;
    report(isBusy(doc));
  };
  const later = () => {
    timer ??= setTimeout(check, DELAY);
  };
  const View = doc.defaultView;
  const observer = new View.MutationObserver(later);
  observer.observe(doc.documentElement, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['class', 'open'],
  });
  doc.addEventListener('input', later, true);
  report(isBusy(doc));
  return () => {
    observer.disconnect();
    doc.removeEventListener('input', later, true);
    if (timer) clearTimeout(timer);
  };
}
