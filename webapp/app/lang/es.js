// Español
export default {
  'common.loading': 'Cargando…',
  'common.retry': 'Volver a intentarlo',
  'common.back': 'Atrás',
  'common.more': 'Mostrar más',
  'common.cancel': 'Cancelar',
  'common.next': 'Siguiente',
  'common.close': 'Cerrar',
  'common.ok': 'Aceptar',
  'common.save': 'Guardar',
  'common.opensBrowser': 'se abre en su navegador',

  'error.generic': 'Algo ha fallado.',
  'error.reported': 'Ya hemos recibido el aviso.',
  'error.detail': 'Detalles técnicos',
  'error.notYet': 'Esta función todavía no está disponible.',
  'error.unavailable': 'En este momento no es posible acceder al servicio. Vuelva a intentarlo más tarde.',
  'error.server': 'Error del servidor ({status}). Vuelva a intentarlo más tarde.',
  'error.session': 'Su sesión ha caducado. Inicie sesión de nuevo.',
  'error.rateLimited': 'Demasiadas solicitudes en poco tiempo. Espere un momento, por favor.',
  'error.network': 'No hay conexión con el servidor. Compruebe su conexión a internet.',

  'app.name': 'veldaKorrin',
  'app.update': 'Hay una nueva versión de veldaKorrin disponible.',
  'app.reload': 'Recargar',
  'app.later': 'Más tarde',
  'app.offline': 'Está sin conexión. Se muestran los últimos datos guardados.',
  'app.offlineShort': 'Sin conexión',

  'tab.home': 'Inicio',
  'tab.games': 'Partidas',
  'tab.tournaments': 'Torneos',
  'tab.play': 'Jugar',
  'tab.menu': 'Menú',

  'a11y.skip': 'Saltar al contenido',
  'a11y.nav': 'Navegación principal',

  'link.title': '¿Desea abrir este enlace en su navegador?',
  'link.mailTitle': '¿Desea abrir su programa de correo?',
  'link.open': 'Abrir en el navegador',
  'link.mailOpen': 'Escribir un correo',
  'link.cannotTitle': 'No se puede abrir el enlace',
  'link.cannot': 'Este enlace no se puede abrir aquí. Puede copiar la dirección y abrirla en su navegador.',
  'link.address': 'Dirección',
  'link.copy': 'Copiar dirección',
  'link.copied': 'Se ha copiado la dirección.',
  'link.copyFailed': 'No se ha podido copiar la dirección.',

  'lang.pick': 'Elegir idioma',

  'header.notifications': 'Notificaciones',
};
