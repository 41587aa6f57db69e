// What the program tells about itself: the version line at the foot of the menu and the package text of a
// shell that updates the web application on its own (the settings page shows it too). DOM-free.

import { formatDate, t } from '../i18n.js';

/** The service's build when it is known, differs from the loaded one and the loaded one is a real build. */
function newerBuild(build, server) {
  if (typeof server !== 'string' || server === '' || build === 'dev') return null;
  return server !== build ? server : null;
}

/**
 * The version line: in a shell its name and version with the web application's build, in a browser the
 * product and the build; a newer build on the service is named after it. pkg is the text of a web package
 * the shell brought (empty in the desktop shells).
 */
export function versionLine({ build, server = null, shell = null, pkg = '' } = {}) {
  const newer = newerBuild(String(build ?? ''), server);
  if (shell) {
    // An empty shell version leaves one blank before the separator, not two.
    const base = t('shell.version', { name: shell.name ?? '', version: shell.version ?? '', build }).replace(/ +·/, ' ·');
    return base + (pkg ?? '') + (newer ? ' · ' + t('menu.serverNew', { s: newer }) : '');
  }
  return 'veldaKorrin · ' + (newer ? t('menu.versionServer', { v: build, s: newer }) : t('menu.version', { v: build }));
}

/** The build the service delivers now, read past every cache; null when it cannot be read. */
export async function serverBuild(fetchFn = (...a) => globalThis.fetch(...a)) {
  try {
    const res = await fetchFn('/version.json', { cache: 'no-store' });
    if (!res?.ok) return null;
    const commit = (await res.json())?.commit;
    return typeof commit === 'string' && commit !== '' ? commit : null;
  } catch {
    return null;
  }
}

/** " (package of <date and time>)", " (built-in package)" or nothing for a shell without packages. */
export function packageText(pkg) {
  if (!pkg || typeof pkg !== 'object') return '';
  if (pkg.source === 'bundle') return ` (${t('shell.packageBundle')})`;
  const when = formatDate(pkg.at, true);
  return when ? ` (${t('shell.package', { date: when })})` : '';
}
