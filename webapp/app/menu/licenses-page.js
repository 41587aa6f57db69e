// "/menue/lizenzen": every third-party component this program ships, drawn from the one list of them.
// In the shell a licence text opens in a dialog inside the page (the shell opens no window for a link's
// new browsing context); in a browser its link opens a new tab.

import { t } from '../i18n.js';
import { licenseRows, loadLicenseList } from './licenses.js';
import { html, render } from '../ui/dom.js';
import { errorBox, errorText, loading } from '../ui/parts.js';
import { showText } from '../ui/textdialog.js';

function row(r) {
  const facts = [t(r.credit.key, r.credit.values), r.license].join(' · ');
  return html`<li class="license-row" data-license="${r.id}"><strong>${t(r.what)}</strong><br><span>${facts}</span><br><small class="muted">${
    r.source ? html`<a href="${r.source}" target="_blank" rel="noopener noreferrer">${r.sourceText}</a>` : ''
  }${
    r.file
      ? html`${r.source ? ' · ' : ''}<a href="${r.file}" target="_blank" rel="noopener" data-license-file="${r.file}" data-what="${t(r.what)}">${t('licenses.text')}</a>`
      : ''
  }</small></li>`;
}

async function openText(file, title) {
  let text;
  try {
    const res = await fetch(file, { cache: 'no-cache' });
    if (!res.ok) throw Object.assign(new Error('licence text'), { status: res.status });
    text = await res.text();
  } catch (err) {
    text = errorText(err?.status ? err : { code: 'network' });
  }
  await showText(title, text);
}

export default async function licenses(ctx) {
  ctx.setHeader(t('menu.licenses'), '/menue');
  const draw = (tpl) => render(ctx.el, html`<div data-view="licenses">${tpl}</div>`);
  draw(loading());
  let rows;
  try {
    rows = licenseRows(await loadLicenseList());
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    draw(errorBox(err));
    ctx.el.onclick = (e) => {
      if (e.target.closest('[data-retry]')) ctx.navigate(ctx.path, { replace: true });
    };
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;
  draw(html`<section class="card"><p>${t('licenses.intro')}</p><ul class="license-list">${rows.map(row)}</ul></section>`);
  if (ctx.platform.isNative) {
    ctx.el.onclick = (e) => {
      const link = e.target instanceof Element ? e.target.closest('[data-license-file]') : null;
      if (!link) return;
      e.preventDefault();
      openText(link.dataset.licenseFile, link.dataset.what).catch((err) => console.error('licence', err));
    };
  }
  return undefined;
}
