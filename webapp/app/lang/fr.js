// Français
export default {
  'common.loading': 'Chargement…',
  'common.retry': 'Réessayer',
  'common.back': 'Retour',
  'common.more': 'Afficher plus',
  'common.cancel': 'Annuler',
  'common.next': 'Suivant',
  'common.close': 'Fermer',
  'common.ok': 'OK',
  'common.save': 'Enregistrer',
  'common.opensBrowser': "s'ouvre dans votre navigateur",

  'error.generic': 'Une erreur est survenue.',
  'error.reported': 'Nous en avons été informés.',
  'error.detail': 'Détails techniques',
  'error.notYet': "Cette fonction n'est pas encore disponible.",
  'error.unavailable': 'Le service est momentanément injoignable. Veuillez réessayer plus tard.',
  'error.server': 'Erreur du serveur ({status}). Veuillez réessayer plus tard.',
  'error.session': 'Votre session a expiré. Veuillez vous reconnecter.',
  'error.rateLimited': 'Trop de requêtes en peu de temps. Veuillez patienter un instant.',
  'error.network': 'Aucune connexion au serveur. Veuillez vérifier votre connexion Internet.',

  'app.name': 'veldaKorrin',
  'app.update': 'Une nouvelle version de veldaKorrin est disponible.',
  'app.reload': 'Recharger',
  'app.later': 'Plus tard',
  'app.offline': 'Vous êtes hors ligne. Les dernières données enregistrées sont affichées.',
  'app.offlineShort': 'Hors ligne',

  'tab.home': 'Accueil',
  'tab.games': 'Parties',
  'tab.tournaments': 'Tournois',
  'tab.play': 'Jouer',
  'tab.menu': 'Menu',

  'a11y.skip': 'Aller au contenu',
  'a11y.nav': 'Navigation principale',

  'link.title': 'Ouvrir ce lien dans votre navigateur ?',
  'link.mailTitle': 'Ouvrir votre messagerie ?',
  'link.open': 'Ouvrir dans le navigateur',
  'link.mailOpen': 'Écrire un e-mail',
  'link.cannotTitle': "Impossible d'ouvrir ce lien",
  'link.cannot': "Ce lien ne peut pas être ouvert ici. Vous pouvez copier l'adresse et l'ouvrir dans votre navigateur.",
  'link.address': 'Adresse',
  'link.copy': "Copier l'adresse",
  'link.copied': "L'adresse a été copiée.",
  'link.copyFailed': "Impossible de copier l'adresse.",

  'lang.pick': 'Choisir la langue',

  'header.notifications': 'Notifications',
};
