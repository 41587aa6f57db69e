// Applies the device preferences: language, theme, board colours, the board style and the browser's theme colour.

import { applyBoardStyle } from '../boardstyle.js';
import { detectLang, setLang } from '../i18n.js';
import { prefs, setNativeLanguage } from '../platform.js';
import { store } from '../store.js';

const THEMES = ['auto', 'light', 'dark'];
const BOARDS = ['blau', 'holz'];

function prefersDark() {
  try {
    return !!globalThis.matchMedia?.('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

export function applyPrefs() {
  const doc = globalThis.document;
  const root = doc.documentElement;

  const lang = setLang(prefs.get('lang') ?? detectLang(globalThis.navigator?.languages));
  store.set('lang', root.getAttribute('lang') || lang);
  setNativeLanguage(lang);

  const stored = prefs.get('theme', 'auto');
  const theme = THEMES.includes(stored) ? stored : 'auto';
  if (theme === 'auto') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', theme);

  const board = prefs.get('board', 'blau');
  root.setAttribute('data-brett', BOARDS.includes(board) ? board : 'blau');

  // The piece set, its board colours and the notation.
  applyBoardStyle();

  const dark = theme === 'dark' || (theme === 'auto' && prefersDark());
  doc.querySelector('meta[name="theme-color"]')?.setAttribute('content', dark ? '#0f2240' : '#2a4d80');
}
