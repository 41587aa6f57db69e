// What the program tells about itself: the package text of a shell that updates the web application on its
// own. DOM-free; the menu and the settings page show it.

import { formatDate, t } from './i18n.js';

/** " (package of <date and time>)", " (built-in package)" or nothing for a shell without packages. */
export function packageText(pkg) {
  if (!pkg || typeof pkg !== 'object') return '';
  if (pkg.source === 'bundle') return ` (${t('shell.packageBundle')})`;
  const when = formatDate(pkg.at, true);
  return when ? ` (${t('shell.package', { date: when })})` : '';
}
