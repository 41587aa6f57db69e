// Deutsch
export default {
  'common.loading': 'Wird geladen …',
  'common.retry': 'Erneut versuchen',
  'common.back': 'Zurück',
  'common.more': 'Mehr anzeigen',
  'common.cancel': 'Abbrechen',
  'common.next': 'Weiter',
  'common.close': 'Schließen',
  'common.ok': 'OK',
  'common.save': 'Speichern',
  'common.opensBrowser': 'öffnet sich im Browser',

  'error.generic': 'Das hat nicht geklappt.',
  'error.reported': 'Wir wurden informiert.',
  'error.detail': 'Technische Einzelheiten',
  'error.notYet': 'Diese Funktion steht noch nicht zur Verfügung.',
  'error.unavailable': 'Der Dienst ist gerade nicht erreichbar. Bitte versuchen Sie es später noch einmal.',
  'error.server': 'Fehler auf dem Server ({status}). Bitte versuchen Sie es später noch einmal.',
  'error.session': 'Ihre Anmeldung ist abgelaufen. Bitte melden Sie sich erneut an.',
  'error.rateLimited': 'Zu viele Anfragen in kurzer Zeit. Bitte warten Sie einen Moment.',
  'error.network': 'Keine Verbindung zum Server. Bitte prüfen Sie Ihre Internetverbindung.',

  'app.name': 'veldaKorrin',
  'app.update': 'Eine neue Version von veldaKorrin ist verfügbar.',
  'app.reload': 'Neu laden',
  'app.later': 'Später',
  'app.offline': 'Sie sind offline. Angezeigt wird der zuletzt gespeicherte Stand.',
  'app.offlineShort': 'Offline',

  'tab.home': 'Start',
  'tab.games': 'Partien',
  'tab.tournaments': 'Turniere',
  'tab.play': 'Spielen',
  'tab.menu': 'Menü',

  'a11y.skip': 'Zum Inhalt springen',
  'a11y.nav': 'Hauptnavigation',

  'link.title': 'Link im Browser öffnen?',
  'link.mailTitle': 'E-Mail-Programm öffnen?',
  'link.open': 'Im Browser öffnen',
  'link.mailOpen': 'E-Mail schreiben',
  'link.cannotTitle': 'Link lässt sich nicht öffnen',
  'link.cannot': 'Dieser Link lässt sich hier nicht öffnen. Sie können die Adresse kopieren und in Ihrem Browser aufrufen.',
  'link.address': 'Adresse',
  'link.copy': 'Adresse kopieren',
  'link.copied': 'Die Adresse wurde kopiert.',
  'link.copyFailed': 'Die Adresse konnte nicht kopiert werden.',

  'lang.pick': 'Sprache wählen',

  'header.notifications': 'Benachrichtigungen',
};
