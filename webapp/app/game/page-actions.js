// The game page's buttons that ask the service or the user something: claims, resignation, the draw offer,
// watching, sharing, the own window, withdrawing a sequence. Each runs its dialog and request and then hands the
// page a reload or a machine event; the state itself changes only in the page's machine.

import { PUBLIC_URL } from '../config.js';
import { t } from '../i18n.js';
import { confirmDialog, html, toast } from '../ui/dom.js';
import { errorText } from '../ui/parts.js';
import * as G from './page-rules.js';

/** The question before a move goes out without confirmation: {yes, message, askOff}. */
export async function messageDialog(state) {
  const content = html`<p class="field"><label for="dlg-message">${t('game.message')}</label><br><textarea id="dlg-message" rows="2" maxlength="2000">${state.message}</textarea></p><p><label><input type="checkbox" id="dlg-ask-off"> ${t('game.askMessageOff')}</label></p>`;
  let message = state.message;
  let askOff = false;
  const yes = await confirmDialog('', {
    title: t('game.confirm', { san: G.pendingText(state.pending, G.baseFen(state)) }),
    content,
    ok: t('game.send'),
    cancel: t('game.undo'),
    onClose: (dlg) => {
      message = dlg.querySelector('#dlg-message')?.value ?? message;
      askOff = !!dlg.querySelector('#dlg-ask-off')?.checked;
    },
  });
  return { yes, message, askOff };
}

/**
 * page: {id, path, api, platform, state(), dispatch(ev), load(opts), isCurrent(), login(path), askLogin(path)}.
 * Answers the handlers by the buttons' data-act; each gets the button.
 */
export function pageActions(page) {
  const { id, api, platform } = page;

  async function confirmed(text, ok, danger = false) {
    const yes = await confirmDialog(text, { ok, cancel: t('common.cancel'), danger });
    return yes && page.isCurrent();
  }

  async function simplePost(suffix, button) {
    if (button) button.disabled = true;
    try {
      await api.post(G.gamePath(id, ...suffix), {});
    } catch (err) {
      toast(errorText(err), { error: true });
    }
    await page.load({ force: true });
  }

  async function timeClaim(button) {
    const game = page.state().game;
    const opp = game[G.derive(game).opponent];
    if (!(await confirmed(t('claim.confirm', { nick: opp?.nick ?? '?' }), t('claim.button')))) return;
    button.disabled = true;
    try {
      const answer = await api.post(G.gamePath(id, 'timeclaim'), {});
      const text = answer?.code === 'reklamiert' ? t('claim.done') : answer?.message || t('claim.done');
      toast(text, { ms: 7000 });
    } catch (err) {
      const f = G.timeClaimFailure(err);
      toast(f.errorText ? errorText(err) : t(f.key, f.params), { error: f.error, ms: 8000 });
    }
    await page.load({ force: true });
  }

  async function claimDrawNow(button) {
    if (!(await confirmed(t('game.claimDrawNowConfirm'), t('game.claimDrawNow')))) return;
    button.disabled = true;
    try {
      await api.post(G.gamePath(id, 'draw', 'claim'), {});
      toast(t('game.claimDrawDone'), { ms: 6000 });
    } catch (err) {
      toast(errorText(err), { error: true, ms: 7000 });
    }
    await page.load({ force: true });
  }

  async function watch(on, button) {
    button.disabled = true;
    try {
      if (on) await api.post('/api/watchlist', { gameId: Number(id) });
      else await api.del(`/api/watchlist/${encodeURIComponent(id)}`);
      page.dispatch({ type: 'watched', on });
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true });
    }
  }

  async function withdraw(button) {
    const ezfId = button.dataset.ezfId;
    const ok = await confirmDialog(t('ezf.withdrawConfirm'), { ok: t('ezf.withdraw'), cancel: t('common.cancel'), danger: true });
    if (!ok || !page.isCurrent()) return;
    try {
      await api.del(G.gamePath(id, 'ezf', ezfId));
      toast(t('ezf.withdrawn'));
      await page.reloadSequences();
    } catch (err) {
      toast(err?.code === 'not_enabled' ? t('ezf.withdrawOff') : errorText(err), { error: true });
    }
  }

  const nick = (p) => p?.nick ?? '?';

  return {
    async share() {
      const answer = await platform.share(G.shareData(page.state().game, PUBLIC_URL));
      if (answer === 'copied') toast('✓');
    },
    async copyId() {
      const ok = await platform.copyText(String(id));
      toast(ok ? t('game.idCopied', { id }) : t('game.copyIdFailed'), { error: !ok });
    },
    window() {
      const game = page.state().game;
      platform.openWindow(page.path, { key: `partie-${id}`, title: t('win.game', { white: nick(game.white), black: nick(game.black) }) });
    },
    watchGuest: () => page.askLogin(page.path),
    login: () => page.login(page.path).catch((err) => console.error('login', err)),
    watch: (b) => watch(true, b),
    unwatch: (b) => watch(false, b),
    timeClaim,
    claimDrawNow,
    async resign(b) {
      if (await confirmed(t('game.resignConfirm'), t('game.resign'), true)) simplePost(['resign'], b);
    },
    async acceptDraw(b) {
      if (await confirmed(t('game.acceptDrawConfirm'), t('game.acceptDraw'))) simplePost(['draw', 'accept'], b);
    },
    ezfWithdraw: withdraw,
  };
}
