// The stored theme on the document before the page first paints. The style sheets draw the light tokens until a
// theme is chosen on the document, and the modules apply the preferences (`applyPrefs` of ui/theme.js) only once
// all of them have loaded: seconds on a busy machine, in which a dark choice would show a light page. This classic
// script, read in the head before the style sheets, sets what `applyPrefs` will set, read the same way.
(() => {
  const root = document.documentElement;
  let theme = 'auto';
  try {
    const stored = JSON.parse(localStorage.getItem('vk.theme'));
    if (stored === 'light' || stored === 'dark') theme = stored;
  } catch {
    // Page storage refused, or no JSON: the system decides, as it will afterwards.
  }
  if (theme !== 'auto') root.setAttribute('data-theme', theme);
  let systemDark = false;
  try {
    systemDark = matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    systemDark = false;
  }
  const dark = theme === 'dark' || (theme === 'auto' && systemDark);
  document.querySelector('meta[name="theme-color"]')?.setAttribute('content', dark ? '#0f2240' : '#2a4d80');
})();
