// The legal pages: route name → the service's page and the title. DOM-free.

export const PAGES = Object.freeze({
  impressum: Object.freeze({ api: 'imprint', title: 'menu.imprint' }),
  datenschutz: Object.freeze({ api: 'privacy', title: 'menu.privacy' }),
  agb: Object.freeze({ api: 'terms', title: 'menu.terms' }),
});

/** The legal page of a route name, or null for a name that is none (the view then goes to the menu). */
export function legalPage(name) {
  return typeof name === 'string' && Object.hasOwn(PAGES, name) ? { name, ...PAGES[name] } : null;
}
