// The board card of the settings page: the piece set with its board colours, and the notation of the move
// list. With board sync the choice belongs to the account (saved there, then applied); otherwise to the device.

import {
  applyBoardStyle,
  choosableSets,
  currentChoice,
  getCatalog,
  loadCatalog,
  rememberAccount,
  rememberDevice,
  resolveSet,
  setName,
  SPRITE,
  spriteOf,
} from '../../boardstyle.js';
import { figurine, letters } from '../../chess.js';
import { API_FEATURES } from '../../config.js';
import { getLang, t } from '../../i18n.js';
import { html, render, toast } from '../../ui/dom.js';
import { errorText, loading } from '../../ui/parts.js';

const PREVIEW = [
  ['wk', 0, 0],
  ['bq', 1, 0],
  ['wn', 0, 1],
  ['bp', 1, 1],
];

const boardSynced = (store) => API_FEATURES.boardSync === true && !!store.get('user');

/** Four squares with a white king, black queen, white knight and black pawn in a sprite and two colours. */
function preview(sprite, light, dark) {
  return html`<svg class="set-preview" viewBox="0 0 2 2" aria-hidden="true" focusable="false">${PREVIEW.map(
    ([piece, x, y]) =>
      html`<rect x="${x}" y="${y}" width="1" height="1" style="${`fill:${(x + y) % 2 === 0 ? light : dark}`}"></rect><use href="${`${sprite}#${piece}`}" x="${x}" y="${y}" width="1" height="1"></use>`,
  )}</svg>`;
}

function appColours(prefs) {
  return prefs.get('board', 'blau') === 'holz'
    ? ['var(--board-wood-light)', 'var(--board-wood-dark)']
    : ['var(--board-light)', 'var(--board-dark)'];
}

function setOption(value, chosen, label, extra, look) {
  const id = `board-set-${value || 'app'}`;
  return html`<p class="check set-choice"><input type="radio" id="${id}" name="pieceSet" value="${value}" ${chosen ? 'checked' : ''}> <label for="${id}">${look}<span>${label}${extra}</span></label></p>`;
}

function markup({ catalog, choice, saving }, { store, platform }) {
  const lang = getLang();
  // A set the catalogue does not know, and any set before the catalogue arrived, shows the app default.
  const chosenSet = catalog && choice.pieceSet ? resolveSet(choice.pieceSet, catalog) : null;
  const chosen = chosenSet ? chosenSet.id : '';
  const board = platform.prefs.get('board', 'blau') === 'holz' ? 'holz' : 'blau';
  const [light, dark] = appColours(platform.prefs);
  const sets = catalog
    ? choosableSets(catalog).map((s) =>
        setOption(s.id, s.id === chosen, setName(s, lang), s.pending ? html` <small class="muted">${t('settings.setPending')}</small>` : '', preview(spriteOf(s.pieces), s.light, s.dark)),
      )
    : loading();
  const colours =
    chosen === ''
      ? html`<fieldset class="settings-group board-colours"><legend>${t('settings.board')}</legend>${['blau', 'holz'].map(
          (b) =>
            html`<p class="check"><input type="radio" id="${`board-${b}`}" name="board" value="${b}" ${board === b ? 'checked' : ''}> <label for="${`board-${b}`}">${t(`settings.board${b === 'blau' ? 'Blau' : 'Holz'}`)}</label></p>`,
        )}</fieldset>`
      : '';
  const notation = choice.notation ?? 'figurine';
  const examples = { figurine: figurine('Sf3'), letters: letters('Sf3', 'de', lang) };
  return html`<section class="card board-card" id="brett" data-card="board" ${saving ? html`aria-busy="true"` : ''}>
    <h2 class="card-title">${t('settings.boardTitle')}</h2>
    <p class="muted">${t(boardSynced(store) ? 'settings.boardSynced' : 'settings.boardDevice')}</p>
    <fieldset class="settings-group" ${saving ? 'disabled' : ''}><legend>${t('settings.pieceSet')}</legend>
      ${setOption('', chosen === '', t('settings.setApp'), '', preview(SPRITE, light, dark))}
      ${colours}
      ${sets}
    </fieldset>
    <fieldset class="settings-group" ${saving ? 'disabled' : ''}><legend>${t('settings.notation')}</legend>${['figurine', 'letters'].map(
      (n) =>
        html`<p class="check"><input type="radio" id="${`notation-${n}`}" name="notation" value="${n}" ${notation === n ? 'checked' : ''}> <label for="${`notation-${n}`}">${t(`settings.notation${n === 'figurine' ? 'Figurine' : 'Letters'}`)} <span class="notation-example">${examples[n]}</span></label></p>`,
    )}</fieldset>
  </section>`;
}

/**
 * Draws the board card into slot and keeps it current: it redraws when the catalogue arrives and when the
 * store announces a board style from elsewhere, but never while a save runs. `ctx` is the view's context.
 */
export function mountBoardCard(slot, ctx, { onDeviceChange }) {
  const { api, store, platform, isCurrent, defer } = ctx;
  let saving = false;

  function draw() {
    if (!isCurrent()) return;
    render(slot, markup({ catalog: getCatalog(), choice: currentChoice(), saving }, ctx));
  }

  async function save(name, value) {
    const change = { [name]: value === '' ? null : value };
    if (!boardSynced(store)) {
      rememberDevice(change);
      applyBoardStyle();
      draw();
      return;
    }
    saving = true;
    draw();
    let answer = null;
    try {
      answer = await api.api('PATCH', '/api/me/board-settings', { body: change });
    } catch (err) {
      toast(errorText(err), { error: true });
    }
    saving = false;
    const settings = answer?.boardSettings;
    if (settings && typeof settings === 'object' && rememberAccount(settings)) {
      applyBoardStyle();
      // Other windows of this program take the account's new choice at once.
      if (platform.canOpenWindow) platform.broadcast({ type: 'board-settings', value: settings });
    }
    draw();
  }

  slot.addEventListener('change', (e) => {
    const input = e.target;
    if (!input.checked || saving) return;
    if (input.name === 'pieceSet' || input.name === 'notation') save(input.name, input.value);
    else if (input.name === 'board') {
      onDeviceChange('board', input.value);
      draw();
    }
  });
  defer(store.on('board-style', () => {
    if (!saving) draw();
  }));
  draw();
  if (!getCatalog()) {
    loadCatalog().then(() => {
      if (!saving) draw();
    });
  }
}
