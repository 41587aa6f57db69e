// Icons of the tab bar: three sets, one icon per tab, drawn on a 24-unit square in the text colour.
// Parts of class "f" are filled while the tab is active.

export const TABS = Object.freeze(['home', 'partien', 'turniere', 'herausforderungen', 'menue']);

const BOARD_CELLS = 'M4 4h4v4H4zM12 4h4v4h-4zM8 8h4v4H8zM16 8h4v4h-4zM4 12h4v4H4zM12 12h4v4h-4zM8 16h4v4H8zM16 16h4v4h-4z';

export const SETS = Object.freeze({
  linie: Object.freeze({
    name: 'Linie',
    description: 'Schlichte Linien in der Textfarbe',
    icons: Object.freeze({
      home: '<path class="f" d="M5 10v10h14V10"/><path d="M3 11.5 12 4l9 7.5"/><path d="M10 20v-6h4v6"/>',
      partien: `<rect x="4" y="4" width="16" height="16" rx="1"/><path class="f" d="${BOARD_CELLS}"/>`,
      turniere:
        '<path class="f" d="M7 4h10v5a5 5 0 0 1-10 0z"/><path d="M7 6H4v1a3 3 0 0 0 3 3M17 6h3v1a3 3 0 0 1-3 3M12 14v3M9 17h6M8 20h8"/>',
      herausforderungen:
        '<path d="M4 4l10 10M20 4 10 14"/><path d="M11 17l6-6M13 17l-6-6"/><path d="M15.5 15.5 20 20M8.5 15.5 4 20"/>',
      menue: '<path d="M4 7h16M4 12h16M4 17h16"/>',
    }),
  }),
  figuren: Object.freeze({
    name: 'Figuren',
    description: 'Schachfiguren als Zeichen der Bereiche',
    icons: Object.freeze({
      home: '<path d="M12 3v4M10 5h4"/><path class="f" d="M8 20l1-7-2-3h10l-2 3 1 7z"/><path d="M6 20h12"/>',
      partien: '<circle class="f" cx="12" cy="8" r="3"/><path class="f" d="M9 20l1.5-8h3L15 20z"/><path d="M7 20h10"/>',
      turniere:
        '<path class="f" d="M7 4h2v2h2V4h2v2h2V4h2v4l-2 2v7H9v-7L7 8z"/><path d="M6 20h12M8 17h8"/>',
      herausforderungen:
        '<path class="f" d="M8 20c0-4 3-5 3-8l-3 1-2-2 5-6c4 0 7 3 7 8v7z"/><path d="M6 20h14"/><circle cx="12.5" cy="8.5" r=".5"/>',
      menue: '<circle cx="12" cy="6" r="1.5"/><circle cx="12" cy="12" r="1.5"/><circle cx="12" cy="18" r="1.5"/>',
    }),
  }),
  weich: Object.freeze({
    name: 'Weich',
    description: 'Gerundete Formen mit weichen Ecken',
    icons: Object.freeze({
      home: '<path class="f" d="M5 11.5 12 5.5l7 6V19a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 19z"/><path d="M10 20.5V15h4v5.5"/>',
      partien: `<rect x="4" y="4" width="16" height="16" rx="4"/><path class="f" d="M8 4v4H4M16 4v4h4M8 20v-4H4M16 20v-4h4M10 10h4v4h-4z"/>`,
      turniere:
        '<path class="f" d="M7 4.5h10V9a5 5 0 0 1-10 0z"/><path d="M7 6.5H5.5a2 2 0 0 0 0 4H7M17 6.5h1.5a2 2 0 0 1 0 4H17M12 14v3.5M8.5 20h7a1 1 0 0 0 0-2.5h-7a1 1 0 0 0 0 2.5z"/>',
      herausforderungen:
        '<path d="M5 5l9 9M19 5l-9 9"/><path class="f" d="M11.5 16.5l5-5 1.5 1.5-5 5zM12.5 16.5l-5-5L6 13l5 5z"/><path d="M16 16l3 3M8 16l-3 3"/>',
      menue: '<rect x="4" y="5.5" width="16" height="3" rx="1.5"/><rect x="4" y="10.5" width="16" height="3" rx="1.5"/><rect x="4" y="15.5" width="16" height="3" rx="1.5"/>',
    }),
  }),
});

export function iconSvg(set, tab) {
  const name = Object.hasOwn(SETS, set) ? set : 'linie';
  const content = Object.hasOwn(SETS[name].icons, tab) ? SETS[name].icons[tab] : '';
  return `<svg class="ti ti-${name}" viewBox="0 0 24 24" aria-hidden="true" focusable="false">${content}</svg>`;
}
