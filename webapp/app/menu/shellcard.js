// Rules of the settings page's desktop card, without DOM: when the card shows, how the shell's answers read,
// what a save answer says, and the update button's states.

export const CLOSE_ACTIONS = Object.freeze(['ask', 'quit', 'tray']);

/** The shell's close action as the card shows it: anything but the three known answers reads as "ask". */
export function closeActionOf(value) {
  return CLOSE_ACTIONS.includes(value) ? value : 'ask';
}

/**
 * The close actions as the card offers them, in order: "tray" stays in its place but cannot be chosen where the
 * desktop shows no tray icon (a stored "tray" then minimises the window, which the card says in a note).
 */
export function closeOptions(tray) {
  return CLOSE_ACTIONS.map((value) => ({ value, disabled: value === 'tray' && tray === false }));
}

/** Autostart is on only for the boolean true; a failed read or any other value shows it off. */
export function autostartOf(value) {
  return value === true;
}

/**
 * Whether the card shows: only in a shell's main window, and only with something to show (name and version,
 * a setting, or an update check that has not answered "unavailable").
 */
export function showShellCard({ native, secondary, info, keys, canCheck, update }) {
  if (!native || secondary) return false;
  return !!info || (keys?.length ?? 0) > 0 || (!!canCheck && update !== 'unavailable');
}

/** The message under a setting after a save: none, the approval still due, or the failure. */
export function saveMessage(result) {
  if (!result || result.ok !== false) return null;
  if (result.reason === 'approval') return { key: 'shell.approval', role: 'status' };
  return { key: 'shell.saveFailed', role: 'alert' };
}

/**
 * The update button's state over the page's lifetime: "idle", "checking", "installing" or "unavailable".
 * Events: {type: "check"}, {type: "answer", answer} and {type: "aborted"}, the shell's word that an announced
 * update was not installed, which counts only while the page waits in "installing".
 */
export function updateStep(state, event) {
  switch (event?.type) {
    case 'check':
      return state === 'idle' ? 'checking' : state;
    case 'answer':
      if (event.answer === 'installing' || event.answer === 'unavailable') return event.answer;
      return 'idle';
    case 'aborted':
      return state === 'installing' ? 'idle' : state;
    default:
      return state;
  }
}

/** What the button shows in a state: null when it is gone for good. */
export function updateButton(state) {
  switch (state) {
    case 'unavailable':
      return null;
    case 'checking':
      return { label: 'shell.updatesBusy', disabled: true, busy: true, status: 'shell.updatesBusy' };
    case 'installing':
      return { label: 'shell.updatesInstalling', disabled: true, busy: true, status: 'shell.updatesInstalling' };
    default:
      return { label: 'shell.updates', disabled: false, busy: false, status: null };
  }
}
