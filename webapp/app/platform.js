// The only road to whatever differs between the shells and a browser: the shell's commands through the
// bridge object, device storage, messages and locks between windows, and the OS and input rules.
// A missing bridge member is never an error.
//
// Each concern lives in its own module under platform/, built over the bridge this page was loaded with;
// this module only composes them, so that every importer keeps one path.

import { betweenWindowsOf } from './platform/between-windows.js';
import { deviceStoreOf } from './platform/device-store.js';
import { deviceOf } from './platform/device.js';
import { mobileOf } from './platform/mobile.js';
import { purchasesOf } from './platform/purchases.js';
import { pushOf } from './platform/push.js';
import { shellOf } from './platform/shell.js';
import { signInOf } from './platform/signin.js';
import { storageOf } from './platform/storage.js';
import { systemOf } from './platform/system.js';
import { windowsOf } from './platform/windows.js';

const G = globalThis;
const NATIVE = typeof G.VK_NATIVE === 'object' && G.VK_NATIVE ? G.VK_NATIVE : null;

/**
 * Everything of this module over a given bridge and global object. The page uses the instance below;
 * a view test hands one over a fake bridge and a fake window to the view through its context.
 */
export function createPlatform(native = null, g = globalThis) {
  const kv = deviceStoreOf(native, g);
  return Object.freeze({
    ...windowsOf(native, g),
    ...shellOf(native),
    ...signInOf(native, g),
    ...systemOf(native, g),
    ...storageOf(native, g),
    store: kv,
    kv,
    ...betweenWindowsOf(g),
    ...deviceOf(native, g),
    ...mobileOf(native),
    ...pushOf(native),
    ...purchasesOf(native),
  });
}

const P = createPlatform(NATIVE, G);

// Bridge and windows
export const {
  isNative,
  onNative,
  isSecondary,
  canOpenWindow,
  openWindow,
  openInMain,
  setWindowTitle,
  setNativeLanguage,
  canNotify,
  notify,
  canOpenExternal,
  openExternal,
} = P;

// The desktop shell's own offers
export const {
  shellInfo,
  shellSettingKeys,
  getShellSetting,
  setShellSetting,
  canCheckUpdates,
  checkForUpdates,
  onUpdateAborted,
  onCloseRequest,
  closeRequestShown,
  trayAvailable,
  onTrayChange,
} = P;

// Sign-in
export const { setAuthRedirect, openLogin, authBrowser, authInTab, canCancelAuth, cancelAuth, canAppleSignIn, appleSignIn } = P;

// Operating system and input
export const {
  nativeOs,
  isMobileShell,
  isMacLike,
  isMacRightClick,
  wantsNewWindow,
  wantsScrollLock,
  keyboardInset,
  osParam,
  bridgeVersion,
} = P;

// Storage
export const { prefs, secure, tabStorage } = P;
export const { store, kv } = P;

// Between windows
export const { broadcast, onBroadcast, withLock } = P;

// Device functions
export const { share, copyText, saveText, vibrate } = P;

// Members of the mobile and Mac shells (absent in the desktop shells of Windows and Linux)
export const { onBackButton, canReportBusy, setNativeBusy, nativeAppReady, onUpdateReady, webPackage, setNativeBadge } = P;
export const { canApns, deviceRegistration, pushRegister, nativePushPlatform, pushUnregister } = P;
export const { canIap, iapProducts, validTransaction, iapPurchase, iapRestore, iapFinish, iapManage, onIapTransaction } = P;
