// Italiano
export default {
  'common.loading': 'Caricamento…',
  'common.retry': 'Riprova',
  'common.back': 'Indietro',
  'common.more': 'Mostra altro',
  'common.cancel': 'Annulla',
  'common.next': 'Avanti',
  'common.close': 'Chiudi',
  'common.ok': 'OK',
  'common.save': 'Salva',
  'common.opensBrowser': 'si apre nel browser',

  'error.generic': 'Qualcosa non ha funzionato.',
  'error.reported': 'Siamo stati avvisati.',
  'error.detail': 'Dettagli tecnici',
  'error.notYet': 'Questa funzione non è ancora disponibile.',
  'error.unavailable': 'Al momento il servizio non è raggiungibile. Riprovi più tardi.',
  'error.server': 'Errore del server ({status}). Riprovi più tardi.',
  'error.session': 'La Sua sessione è scaduta. Effettui di nuovo l’accesso.',
  'error.rateLimited': 'Troppe richieste in poco tempo. Attenda un momento.',
  'error.network': 'Nessuna connessione al server. Controlli la Sua connessione a Internet.',

  'app.name': 'veldaKorrin',
  'app.update': 'È disponibile una nuova versione di veldaKorrin.',
  'app.reload': 'Ricarica',
  'app.later': 'Più tardi',
  'app.offline': 'Lei è offline. Vengono mostrati gli ultimi dati salvati.',
  'app.offlineShort': 'Non in linea',

  'tab.home': 'Home',
  'tab.games': 'Partite',
  'tab.tournaments': 'Tornei',
  'tab.play': 'Gioca',
  'tab.menu': 'Menu',

  'a11y.skip': 'Vai al contenuto',
  'a11y.nav': 'Navigazione principale',

  'link.title': 'Aprire questo link nel browser?',
  'link.mailTitle': 'Aprire il programma di posta?',
  'link.open': 'Apri nel browser',
  'link.mailOpen': 'Scrivi e-mail',
  'link.cannotTitle': 'Impossibile aprire il link',
  'link.cannot': 'Questo link non può essere aperto qui. Può copiare l’indirizzo e aprirlo nel Suo browser.',
  'link.address': 'Indirizzo',
  'link.copy': 'Copia indirizzo',
  'link.copied': 'Indirizzo copiato.',
  'link.copyFailed': 'Non è stato possibile copiare l’indirizzo.',

  'lang.pick': 'Scegli la lingua',

  'header.notifications': 'Notifiche',
};
