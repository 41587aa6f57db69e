// The benchmark's mark: the first line of the first module of the page.
const base = (window.__VK_SHELL__ && window.__VK_SHELL__.apiBase) || location.origin;
fetch(base + '/probe', { method: 'POST', mode: 'no-cors', body: 'first' });
