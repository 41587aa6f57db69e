// Nick suggestions for a field with a datalist: the service's autocomplete, asked a moment after the typing
// stops; a newer question drops the one before, and nothing is drawn once the view has gone.

import { get } from '../api.js';
import { html, render } from './dom.js';

const WAIT = 250;

/**
 * Suggestions into the datalist `listSelector` inside the view's element: `suggest(text)` on every input,
 * `stop()` when the view goes. The question goes through the view's API client when its context has one.
 */
export function nickSuggestions(ctx, listSelector) {
  const ask = ctx.api?.get ?? get;
  let timer = null;
  let asking = null;

  function stop() {
    clearTimeout(timer);
    asking?.abort();
  }

  function suggest(text) {
    stop();
    const value = String(text ?? '').trim();
    if (value.length < 2) return;
    timer = setTimeout(async () => {
      const abort = new AbortController();
      asking = abort;
      try {
        const answer = await ask('/api/players/autocomplete', { q: value, limit: 8, scope: 'nickname' }, { signal: abort.signal });
        const list = ctx.el.querySelector(listSelector);
        if (!ctx.isCurrent() || abort.signal.aborted || !list) return;
        render(list, html`${(answer?.suggestions ?? []).map((s) => html`<option value="${s.nickname ?? s.nick ?? ''}"></option>`)}`);
      } catch {
        // Suggestions are a help; the nick can be typed in full.
      }
    }, WAIT);
  }

  return { suggest, stop };
}
