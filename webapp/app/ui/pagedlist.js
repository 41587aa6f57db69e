// A list that loads page by page: the first page replaces the list with the loading state, a next page keeps the
// rows and disables the "more" button meanwhile, an answer for a page the view has left or a later load overtook
// is dropped, and a failure shows the error box (in place of the list, or below the rows for a next page when
// the list asks for that, with the "more" button back beside it when the list asks for that too).

import { t } from '../i18n.js';
import { html, render } from './dom.js';
import { errorBox, loading } from './parts.js';

const moreButton = () => html`<p><button type="button" class="btn btn-secondary" data-more>${t('common.more')}</button></p>`;

/**
 * `fetchPage(n, opt)` answers {items, more, …} (`opt` is what `load` or `retry` was given); `drawRows(rows,
 * answer, n)` draws the rows so far (the answer's other fields at hand); `listEl()` and `moreEl()` find the list
 * and the box of its button. `nextFailure`: 'list' (the error box replaces the list), 'below' (it goes below the
 * rows) or 'beside' (below the rows, and the "more" button, which asks for the failed page again, with it).
 * Answers {load(n, opt), next(), retry(opt), stop(), rows(), page()}.
 */
export function pagedList(ctx, { listEl, moreEl, fetchPage, drawRows, nextFailure = 'list' }) {
  let run = 0;
  let page = 1;
  let rows = [];

  async function load(n, opt) {
    const my = ++run;
    if (n === 1) {
      rows = [];
      render(listEl(), loading());
      render(moreEl(), '');
    } else moreEl().querySelector('[data-more]')?.setAttribute('disabled', '');
    try {
      const answer = await fetchPage(n, opt);
      if (!ctx.isCurrent() || my !== run) return;
      page = n;
      rows = [...rows, ...answer.items];
      render(listEl(), drawRows(rows, answer, n));
      render(moreEl(), answer.more ? moreButton() : '');
    } catch (err) {
      if (!ctx.isCurrent() || my !== run) return;
      if (n > 1 && (nextFailure === 'below' || nextFailure === 'beside')) {
        render(moreEl(), html`${errorBox(err, { home: false })}${nextFailure === 'beside' ? moreButton() : ''}`);
      } else {
        render(listEl(), errorBox(err, { home: false }));
        render(moreEl(), '');
      }
    }
  }

  return {
    load,
    next: () => load(page + 1),
    // After a failed next page, that page again; with nothing shown, the first.
    retry: (opt) => load(rows.length ? page + 1 : 1, opt),
    stop: () => {
      run++;
    },
    rows: () => rows,
    page: () => page,
  };
}
