// English
export default {
  'common.loading': 'Loading…',
  'common.retry': 'Try again',
  'common.back': 'Back',
  'common.more': 'Show more',
  'common.cancel': 'Cancel',
  'common.next': 'Next',
  'common.close': 'Close',
  'common.ok': 'OK',
  'common.save': 'Save',
  'common.opensBrowser': 'opens in your browser',

  'error.generic': 'Something went wrong.',
  'error.reported': 'We have been notified.',
  'error.detail': 'Technical details',
  'error.notYet': 'This feature is not available yet.',
  'error.unavailable': 'The service cannot be reached right now. Please try again later.',
  'error.server': 'Server error ({status}). Please try again later.',
  'error.session': 'Your session has expired. Please sign in again.',
  'error.rateLimited': 'Too many requests in a short time. Please wait a moment.',
  'error.network': 'No connection to the server. Please check your internet connection.',

  'app.name': 'veldaKorrin',
  'app.update': 'A new version of veldaKorrin is available.',
  'app.reload': 'Reload',
  'app.later': 'Later',
  'app.offline': 'You are offline. Showing the most recently saved data.',
  'app.offlineShort': 'Offline',

  'tab.home': 'Home',
  'tab.games': 'Games',
  'tab.tournaments': 'Tournaments',
  'tab.play': 'Play',
  'tab.menu': 'Menu',

  'a11y.skip': 'Skip to content',
  'a11y.nav': 'Main navigation',

  'link.title': 'Open this link in your browser?',
  'link.mailTitle': 'Open your email program?',
  'link.open': 'Open in browser',
  'link.mailOpen': 'Write an email',
  'link.cannotTitle': 'This link cannot be opened',
  'link.cannot': 'This link cannot be opened here. You can copy the address and open it in your browser.',
  'link.address': 'Address',
  'link.copy': 'Copy address',
  'link.copied': 'The address has been copied.',
  'link.copyFailed': 'The address could not be copied.',

  'lang.pick': 'Choose language',

  'header.notifications': 'Notifications',
};
