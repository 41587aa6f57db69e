// The notifications card of the settings page. In the desktop shells one switch decides whether live events
// become desktop notifications; a browser or a mobile shell subscribes with the service and keeps the event
// types, quiet hours and a test message per device.

import { hasText, t } from '../../i18n.js';
import * as push from '../../push.js';
import { deviceTimeZone, inQuiet, QUIET_DEFAULT, quarterHours, quietFor, shownTypes } from '../pushprefs.js';
import { html, render, toast } from '../../ui/dom.js';
import { rememberPushChoice } from '../../ui/pushask.js';
import { errorText, loading } from '../../ui/parts.js';

const card = (body) => html`<section class="card push-card" data-card="push"><h2 class="card-title">${t('push.title')}</h2>${body}</section>`;
const privacy = () => html`<p class="muted">${t('push.privacy')}</p>`;

function nativeCard(prefs) {
  const on = prefs.get('nativeNotify', true) !== false;
  return card(html`<p class="check"><input type="checkbox" id="push-native" name="nativeNotify" ${on ? 'checked' : ''} aria-describedby="push-native-hint"> <label for="push-native">${t('push.enable')}</label></p><p class="muted" id="push-native-hint">${t(push.androidText('push.nativeHint'))}</p>${privacy()}`);
}

function notes(road, key) {
  if (road === 'ios-install') {
    return html`<p>${t('push.iosInstall')}</p><ol>${['push.iosStep1', 'push.iosStep2', 'push.iosStep3'].map((k) => html`<li>${t(k)}</li>`)}</ol>`;
  }
  if (road === 'ios-update') return html`<p>${t('push.iosUpdate')}</p>`;
  if (road === 'unsupported') return html`<p>${t('push.unsupported')}</p>`;
  if (road === 'denied') return html`<p>${t('push.denied')}</p>`;
  if (road === 'ok' && !key) return html`<p>${t('push.serverOff')}</p>`;
  return null;
}

function timeSelect(id, chosen) {
  return html`<select id="${id}" name="${id}">${quarterHours().map((q) => html`<option value="${q}" ${q === chosen ? 'selected' : ''}>${q}</option>`)}</select>`;
}

function subscribedParts(state, now) {
  const sub = state.sub;
  const chosen = new Set(Array.isArray(sub.types) ? sub.types : []);
  const quiet = sub.quiet && typeof sub.quiet === 'object' ? sub.quiet : null;
  const from = quiet?.start ?? QUIET_DEFAULT.start;
  const to = quiet?.end ?? QUIET_DEFAULT.end;
  const minutes = now.getHours() * 60 + now.getMinutes();
  const types = shownTypes(sub.availableTypes, hasText);
  return html`${
    state.road === 'apns'
      ? html`<p class="check"><input type="checkbox" id="push-preview" name="preview" ${sub.preview !== false ? 'checked' : ''}> <label for="push-preview">${t('push.preview')}</label></p>`
      : ''
  }<fieldset class="settings-group"><legend>${t('push.types')}</legend>${types.map(
    (type) =>
      html`<p class="check"><input type="checkbox" id="${`push-type-${type}`}" name="pushType" value="${type}" ${chosen.has(type) ? 'checked' : ''}> <label for="${`push-type-${type}`}">${t(`push.type.${type}`)}</label></p>`,
  )}</fieldset><fieldset class="settings-group" data-quiet><legend>${t('push.quiet')}</legend><p class="check"><input type="checkbox" id="push-quiet-on" name="quietOn" ${quiet ? 'checked' : ''}> <label for="push-quiet-on">${t('push.quietOn')}</label></p><p class="quiet-times"><label>${t('push.quietFrom')} ${timeSelect('push-quiet-from', from)}</label> <label>${t('push.quietTo')} ${timeSelect('push-quiet-to', to)}</label></p><p class="muted">${t('push.quietHint', { zone: deviceTimeZone() })}${
    quiet && inQuiet(quiet, minutes) ? html` <strong>${t('push.quietNow')}</strong>` : ''
  }</p><p class="form-error" role="alert" data-quiet-error hidden></p></fieldset><h3 class="settings-sub">${t('push.testTitle')}</h3><p class="muted">${t('push.testHint')}</p><p><button type="button" class="btn btn-secondary" data-push-test>${t('push.test')}</button></p><p role="status" data-test-status></p>`;
}

function webCard(state, now) {
  if (state.loading) return card(loading());
  const note = notes(state.road, state.key);
  if (note) return card(html`${note}${privacy()}`);
  return card(html`<p class="check"><input type="checkbox" id="push-web" name="push" ${state.on ? 'checked' : ''}> <label for="push-web">${t('push.enable')}</label></p>${
    state.error ? html`<p class="form-error" role="alert">${state.error}</p>` : ''
  }${state.dup ? html`<p class="notice">${t('push.dupWebsite')} ${t('push.dupWebsiteHow')}</p>` : ''}${state.on && state.sub ? subscribedParts(state, now) : ''}${privacy()}`);
}

/** A subscription that is on, read from the service; a missing one is made again without asking. */
async function readSubscription() {
  let sub = await push.current();
  if (!sub) {
    const r = await push.enable({ permission: 'granted' });
    if (r !== 'ok') return { sub: null, off: r };
    sub = await push.current();
  }
  return { sub, off: null };
}

async function loadWebState(prefs) {
  const road = push.support();
  const state = { loading: false, road, key: null, on: false, sub: null, error: '', dup: false };
  if (road === 'apns') state.key = true;
  else if (road === 'ok') state.key = await push.serverKey();
  else return state;
  if (!state.key) return state;
  const granted = road === 'apns' || globalThis.Notification?.permission === 'granted';
  state.on = prefs.get('push', false) === true && granted;
  if (!state.on) return state;
  try {
    const { sub, off } = await readSubscription();
    if (off === 'denied') state.road = 'denied';
    else if (off === 'disabled') state.key = null;
    else if (off) state.error = t(push.deviceTextKey(off));
    state.sub = sub;
    state.on = !!sub;
    state.dup = await push.websiteDuplicate();
  } catch (err) {
    state.error = errorText(err);
  }
  return state;
}

/** Draws the card into slot (members only) and wires its inputs; `ctx` is the view's context. */
export async function mountPushCard(slot, ctx) {
  const { isCurrent, platform, clock } = ctx;
  if (push.support() === 'native') {
    render(slot, nativeCard(platform.prefs));
    slot.addEventListener('change', (e) => {
      if (e.target.name === 'nativeNotify') platform.prefs.set('nativeNotify', e.target.checked);
    });
    return;
  }
  let state = { loading: true };
  const draw = () => {
    if (isCurrent()) render(slot, webCard(state, new Date(clock.now())));
  };
  const reload = async () => {
    state = await loadWebState(platform.prefs);
    draw();
  };

  async function toggle(on) {
    if (!on) {
      await push.disable();
      rememberPushChoice('off');
      toast(t('push.off'));
      return reload();
    }
    let result;
    try {
      result = await push.enable();
    } catch (err) {
      toast(errorText(err), { error: true });
      return reload();
    }
    rememberPushChoice(result);
    toast(t(push.deviceTextKey(result)), { error: result !== 'ok' });
    return reload();
  }

  async function saveQuiet() {
    const form = slot;
    const line = form.querySelector('[data-quiet-error]');
    const check = quietFor({
      on: form.querySelector('#push-quiet-on')?.checked,
      start: form.querySelector('#push-quiet-from')?.value,
      end: form.querySelector('#push-quiet-to')?.value,
    });
    line.hidden = check.ok;
    line.textContent = check.ok ? '' : t(check.error === 'same' ? 'push.quietSame' : 'reg.err.invalid');
    if (!check.ok) return;
    try {
      await push.setQuiet(check.quiet);
    } catch (err) {
      toast(errorText(err), { error: true });
    }
  }

  async function test(button) {
    const status = slot.querySelector('[data-test-status]');
    button.disabled = true;
    status.textContent = t('push.testSending');
    try {
      await push.sendTest();
      status.textContent = t('push.testSent');
    } catch (err) {
      const keys = {
        subscription_gone: 'push.testGone',
        push_not_allowed: 'push.testNotAllowed',
        push_disabled: 'push.serverOff',
        rate_limited: 'push.testWait',
        not_subscribed: 'push.testFailed',
      };
      if (err?.code === 'subscription_gone') await push.enable({ permission: 'granted' }).catch(() => null);
      status.textContent = keys[err?.code] ? t(keys[err.code]) : errorText(err);
    }
    button.disabled = false;
  }

  slot.addEventListener('change', (e) => {
    const input = e.target;
    if (input.name === 'push') toggle(input.checked);
    else if (input.name === 'pushType') {
      const types = [...slot.querySelectorAll('[name="pushType"]:checked')].map((i) => i.value);
      push.setTypes(types).catch((err) => toast(errorText(err), { error: true }));
    } else if (input.name === 'preview') push.setPreview(input.checked).catch((err) => toast(errorText(err), { error: true }));
    else if (input.closest('[data-quiet]')) saveQuiet();
  });
  slot.addEventListener('click', (e) => {
    const button = e.target.closest('[data-push-test]');
    if (button && !button.disabled) test(button);
  });
  draw();
  await reload();
}
