// The tools menu's entries (no DOM): which tools the feature switches offer, in the menu's order. The tools'
// own routes work whatever the switches say.

const ENTRIES = Object.freeze([
  { title: 'tools.openings', hint: 'tools.openingsHint', href: '/hilfsmittel/eroeffnungen', when: null },
  { title: 'tools.explorer', hint: 'tools.explorerHint', href: '/hilfsmittel/suche', when: 'explorer' },
  { title: 'elo.title', hint: 'elo.toolHint', href: '/hilfsmittel/elo-rechner', when: 'eloCalc' },
  { title: 'learn.title', hint: 'learn.toolHint', href: '/lernen', when: 'lessons' },
  { title: 'rates.title', hint: 'rates.toolHint', href: '/hilfsmittel/erfolgsquoten', when: 'rates' },
  { title: 'dist.title', hint: 'dist.toolHint', href: '/hilfsmittel/elo-verteilung', when: 'eloDist' },
  { title: 'pt.title', hint: 'pt.toolHint', href: '/hilfsmittel/paarungstabellen', when: null },
  { title: 'poll.title', hint: 'poll.toolHint', href: '/hilfsmittel/umfragen', when: 'polls' },
]);

/** The entries {title, hint, href} (text keys and path) that the switches offer. */
export function toolEntries(features = {}) {
  return ENTRIES.filter((e) => e.when === null || features?.[e.when] === true).map(({ title, hint, href }) => ({ title, hint, href }));
}
