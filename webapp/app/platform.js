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
} = windowsOf(NATIVE, G);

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
} = shellOf(NATIVE);

// Sign-in
export const { setAuthRedirect, openLogin, authBrowser, authInTab, canCancelAuth, cancelAuth, canAppleSignIn, appleSignIn } =
  signInOf(NATIVE, G);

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
} = systemOf(NATIVE, G);

// Storage
export const { prefs, secure, tabStorage } = storageOf(NATIVE, G);
export const store = deviceStoreOf(NATIVE, G);
export const kv = store;

// Between windows
export const { broadcast, onBroadcast, withLock } = betweenWindowsOf(G);

// Device functions
export const { share, copyText, saveText, vibrate } = deviceOf(NATIVE, G);

// Members of the mobile and Mac shells (absent in the desktop shells of Windows and Linux)
export const { onBackButton, canReportBusy, setNativeBusy, nativeAppReady, onUpdateReady, webPackage, setNativeBadge } =
  mobileOf(NATIVE);
export const { canApns, deviceRegistration, pushRegister, nativePushPlatform, pushUnregister } = pushOf(NATIVE);
export const { canIap, iapProducts, validTransaction, iapPurchase, iapRestore, iapFinish, iapManage, onIapTransaction } =
  purchasesOf(NATIVE);
