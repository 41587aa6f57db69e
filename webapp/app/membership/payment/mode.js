// How this page can take a payment: "page" (the provider's page replaces the app), "browser" (the
// provider's page opens in the default browser and the program waits), "apple" (App Store purchases
// through the iOS shell) or null (no payment here).

/**
 * native: whether the page runs in a shell; os: the shell's system ('mac', 'win', 'linux', 'ios',
 * 'android' or null); features: the feature switches; canOpenExternal: the shell can open the default
 * browser; iap: the shell can buy in the App Store.
 */
export function payMode({ native = false, os = null, features = {}, canOpenExternal = false, iap = false } = {}) {
  if (!native) return 'page';
  const f = features ?? {};
  if (os === 'ios') return iap && f.applePayments === true ? 'apple' : null;
  if (os === 'android') return null;
  if (f.desktopPayments === true && canOpenExternal) return 'browser';
  // The Windows and Linux shells keep provider pages out of their windows and have no payment window, so a
  // checkout loaded in the page would go nowhere.
  if (os === 'win' || os === 'linux') return null;
  return f.nativePayments === true ? 'page' : null;
}
