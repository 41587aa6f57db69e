// The payment rules of the membership and return pages, without DOM: payment mode, provider addresses,
// what is on offer, the payment reference and the wait for the booking.

export { payMode } from './payment/mode.js';
export { PROVIDER_HOSTS, STANDIN_PROVIDER_PATH, safeProviderUrl } from './payment/redirect.js';
export {
  METHODS,
  PROVIDER_NAMES,
  SUB_MONTHS,
  VALIDITY_NOTES,
  isUnlimited,
  lowestPrice,
  membershipOptions,
  money,
  packageOptions,
  samePrice,
  subscriptionStart,
  transferCopyText,
  validityOf,
  voucherCode,
} from './payment/options.js';
export {
  PAY_KEY,
  REMEMBER_MS,
  browserPayment,
  dropBrowserPayment,
  forgetPayment,
  referenceOf,
  rememberPayment,
  rememberedPayment,
  returnParams,
  setBrowserPayment,
} from './payment/reference.js';
export {
  BROWSER_PAY_TIMEOUT,
  POLL_INTERVAL,
  POLL_TIMEOUT,
  browserPollInterval,
  outcomeOf,
  stopsWaiting,
  waitForBooking,
  wakeableSleep,
} from './payment/wait.js';
