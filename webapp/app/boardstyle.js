// The board style in force: the piece set with its board colours and the notation of moves, either the
// account's choice (board sync on and a member signed in) or the device's, applied to the document as colour
// properties, the board module's piece sprite and the move style. The last resolved look is remembered on the
// device, so start-up needs no catalogue. No DOM module here: the board module registers its sprite function.
import { setMoveStyle } from './chess.js';
import { prefs as devicePrefs } from './platform.js';

export const SPRITE = '/vendor/pieces/tessary.svg';
export const SETS_URL = '/vendor/pieces/sets.json';
export const NOTATIONS = Object.freeze(['figurine', 'letters']);

const ID = /^[a-z0-9-]{1,40}$/;
const COLOUR = /^#[0-9a-f]{6}([0-9a-f]{2})?$/i;
const DEFAULT_SET = 'tessary';

const isId = (v) => typeof v === 'string' && ID.test(v);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function normalize(v) {
  const o = isObject(v) ? v : {};
  return {
    pieceSet: isId(o.pieceSet) ? o.pieceSet : null,
    notation: NOTATIONS.includes(o.notation) ? o.notation : null,
  };
}

/** The sets and aliases that can be used; anything malformed is left out. */
export function validCatalog(json) {
  const o = isObject(json) ? json : {};
  const sets = (Array.isArray(o.sets) ? o.sets : []).filter(
    (s) => isObject(s) && isId(s.id) && isId(s.pieces) && COLOUR.test(String(s.light)) && COLOUR.test(String(s.dark)),
  );
  const ids = new Set(sets.map((s) => s.id));
  const aliases = {};
  for (const [key, value] of Object.entries(isObject(o.aliases) ? o.aliases : {})) {
    if (isId(key) && ids.has(value)) aliases[key] = value;
  }
  return { ...o, sets, aliases, default: ids.has(o.default) ? o.default : DEFAULT_SET };
}

export function resolveSet(id, catalog) {
  if (!id || !catalog) return null;
  const real = Object.hasOwn(catalog.aliases ?? {}, id) ? catalog.aliases[id] : id;
  return catalog.sets.find((s) => s.id === real) ?? null;
}

/** The sets offered for choice; the default set never is. */
export function choosableSets(catalog) {
  return catalog ? catalog.sets.filter((s) => s.website !== false) : [];
}

export function spriteOf(pieces) {
  return pieces === DEFAULT_SET ? SPRITE : `/vendor/pieces/${pieces}/sprite.svg`;
}

export function setName(set, lang) {
  const names = isObject(set?.name) ? set.name : {};
  return names[lang] || names.de || set?.id || '';
}

// The board module's sprite function, and the sprite chosen before it registered.
let spriteFn = null;
let chosenSprite = null;

function useSprite(url) {
  chosenSprite = url;
  spriteFn?.(url);
}

/** The board module registers its sprite function; a set chosen before that is handed over at once. */
export function onSprite(fn) {
  spriteFn = typeof fn === 'function' ? fn : null;
  if (spriteFn && chosenSprite !== null) spriteFn(chosenSprite);
}

const validLook = (look) => isObject(look) && isId(look.pieces) && COLOUR.test(String(look.light)) && COLOUR.test(String(look.dark));

export function applyLook(look, root = globalThis.document?.documentElement) {
  if (validLook(look)) {
    root?.style.setProperty('--set-light', look.light);
    root?.style.setProperty('--set-dark', look.dark);
    if (isId(look.id)) root?.setAttribute('data-figuren', look.id);
    else root?.removeAttribute('data-figuren');
    useSprite(spriteOf(look.pieces));
    return;
  }
  root?.style.removeProperty('--set-light');
  root?.style.removeProperty('--set-dark');
  root?.removeAttribute('data-figuren');
  useSprite(SPRITE);
}

/**
 * One board style over the given device preferences, fetch and document root; the module's functions below
 * are those of the page's own instance.
 */
export function createBoardStyle({ prefs = devicePrefs, fetchFn = (...a) => globalThis.fetch(...a), root = () => globalThis.document?.documentElement } = {}) {
  let config = { sync: () => false, uid: () => null, lang: () => 'de' };
  let load = null;
  let catalog = null;

  function configure({ sync, uid, lang } = {}) {
    config = {
      sync: typeof sync === 'function' ? sync : () => !!sync,
      uid: typeof uid === 'function' ? uid : () => uid ?? null,
      lang: typeof lang === 'function' ? lang : () => lang ?? 'de',
    };
  }

  function loadCatalog(fetcher = fetchFn) {
    if (!load) {
      load = (async () => {
        const res = await fetcher(SETS_URL);
        catalog = validCatalog(res.ok ? await res.json() : {});
        return catalog;
      })().catch(() => {
        // Tried again at the next call.
        load = null;
        return null;
      });
    }
    return load;
  }

  function currentChoice() {
    const account = prefs.get('boardAccount', null);
    const uid = config.uid();
    if (config.sync() && isObject(account) && account.uid != null && uid != null && String(account.uid) === String(uid)) {
      return normalize(account);
    }
    return normalize(prefs.get('boardStyle', null));
  }

  async function applyBoardStyle() {
    const choice = currentChoice();
    setMoveStyle({ notation: choice.notation ?? 'figurine', lang: config.lang() });
    if (!choice.pieceSet) {
      applyLook(null, root());
      return;
    }
    const cached = prefs.get('boardLook', null);
    if (isObject(cached) && cached.for === choice.pieceSet) applyLook(cached, root());
    const cat = await loadCatalog();
    if (!cat || currentChoice().pieceSet !== choice.pieceSet) return;
    const set = resolveSet(choice.pieceSet, cat);
    if (!set) {
      prefs.remove('boardLook');
      applyLook(null, root());
      return;
    }
    const look = { for: choice.pieceSet, id: set.id, pieces: set.pieces, light: set.light, dark: set.dark };
    prefs.set('boardLook', look);
    applyLook(look, root());
  }

  function rememberAccount(value, uid = config.uid()) {
    if (uid === null || uid === undefined) return false;
    const v = normalize(value);
    const next = { uid, pieceSet: v.pieceSet, notation: v.notation };
    const prev = prefs.get('boardAccount', null);
    prefs.set('boardAccount', next);
    if (!isObject(prev)) return true;
    return String(prev.uid) !== String(uid) || prev.pieceSet !== next.pieceSet || prev.notation !== next.notation;
  }

  function rememberDevice(patch) {
    const next = normalize({ ...normalize(prefs.get('boardStyle', null)), ...(isObject(patch) ? patch : {}) });
    prefs.set('boardStyle', next);
    return next;
  }

  return {
    configure,
    loadCatalog,
    getCatalog: () => catalog,
    currentChoice,
    applyBoardStyle,
    rememberAccount,
    rememberDevice,
  };
}

const page = createBoardStyle();

export const configure = page.configure;
export const loadCatalog = page.loadCatalog;
export const getCatalog = page.getCatalog;
export const currentChoice = page.currentChoice;
export const applyBoardStyle = page.applyBoardStyle;
export const rememberAccount = page.rememberAccount;
export const rememberDevice = page.rememberDevice;
