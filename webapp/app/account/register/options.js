// The sign-up's options from the service (countries, states, languages, strengths, limits, the captcha key) for
// the pages that offer a captcha form without signing in. They change rarely: one answer serves ten minutes.

import { getLang } from '../../i18n.js';
import { errorBox } from '../../ui/parts.js';

/**
 * The options in the current language, or null when the page has nothing more to do: it has gone, or it now shows
 * the error box, whose retry opens the page anew. `draw(ctx, tpl)` draws into the page's own root.
 */
export async function loadRegistrationOptions(ctx, draw) {
  let options;
  try {
    options = await ctx.api.get('/api/registration/options', { lang: getLang() }, { auth: false, ttl: 600000 });
  } catch (err) {
    if (!ctx.isCurrent()) return null;
    draw(ctx, errorBox(err));
    ctx.el.onclick = (e) => {
      if (e.target.closest('[data-retry]')) ctx.navigate(ctx.path, { replace: true });
    };
    return null;
  }
  return ctx.isCurrent() ? options ?? {} : null;
}
