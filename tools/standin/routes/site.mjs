// The service's pages about itself: the questions and answers (GET /api/site/faq) and the legal texts
// (GET /api/site/legal/:page). Both come in German and English; any other language gets English, and the
// answer's `lang` says so. The legal HTML carries a script, an event attribute and a "javascript:" link
// that the page must not let through. GET /__standin/site lists what the FAQ was asked with.

import { sendError, sendJson } from '../http.mjs';

const UPDATED = '2025-11-03T09:30:00';

const FAQ = {
  de: [
    {
      question: 'Wo finde ich die laufenden Turniere?',
      answer: 'Alle Turniere stehen in der Turnierliste.\nDort sehen Sie auch die Tabellen.',
      link: { path: '/turniere/', text: 'Zur Turnierliste' },
    },
    {
      question: 'Wie ändere ich mein Profilbild?',
      answer: 'Das Profilbild ändern Sie auf der Website.\n\nBilder bis 200 KB werden angenommen.',
      link: { path: '/main/profilbild.php', text: 'Profilbild ändern' },
    },
    {
      question: 'Kann ich <b>fett</b> schreiben?',
      answer: 'Antworten sind reiner Text: <i>so</i> bleibt es stehen.',
      link: null,
    },
  ],
  en: [
    {
      question: 'Where do I find the running tournaments?',
      answer: 'Every tournament is in the tournament list.\nThere you also see the tables.',
      link: { path: '/turniere/', text: 'To the tournament list' },
    },
    {
      question: 'How do I change my profile picture?',
      answer: 'You change your profile picture on the website.\n\nPictures of up to 200 KB are accepted.',
      link: { path: '/main/profilbild.php', text: 'Change profile picture' },
    },
    {
      question: 'Can I write in <b>bold</b>?',
      answer: 'Answers are plain text: <i>this</i> stays as it is.',
      link: null,
    },
  ],
};

// What the page must not let through, in every text.
const HOSTILE =
  '<script>window.__legalScript = true;</script>' +
  '<p><a href="javascript:window.__legalLink = true">Kontaktformular</a></p>' +
  '<p onclick="window.__legalClick = true" data-hostile>Klick</p>';

const LEGAL = {
  imprint: {
    de: `<h2>Impressum</h2><p>veldaKorrin-Fernschach<br>Musterstraße 1<br>12345 Musterstadt</p><p>E-Mail: <a href="mailto:team@example.invalid">team@example.invalid</a></p>${HOSTILE}`,
    en: `<h2>Legal notice</h2><p>veldaKorrin correspondence chess<br>Musterstraße 1<br>12345 Musterstadt, Germany</p><p>E-mail: <a href="mailto:team@example.invalid">team@example.invalid</a></p>${HOSTILE}`,
  },
  privacy: {
    de: `<h2>Datenschutz</h2><p>Wir speichern nur, was der Spielbetrieb braucht.</p><ul><li>Partien und Züge</li><li>Ihre Kontodaten</li></ul><p>Mehr auf der <a href="https://www.veldakorrin.de/info/datenschutz.php">Website</a>.</p>${HOSTILE}`,
    en: `<h2>Privacy policy</h2><p>We keep only what running the games needs.</p><ul><li>Games and moves</li><li>Your account data</li></ul><p>More on the <a href="https://www.veldakorrin.de/info/datenschutz.php">website</a>.</p>${HOSTILE}`,
  },
  terms: {
    de: `<h2>Allgemeine Geschäftsbedingungen</h2><p>Die Mitgliedschaft gilt für ein Jahr.</p><p>Die <a href="https://www.veldakorrin.de/turniere/">Turniere</a> folgen ihren Ausschreibungen.</p>${HOSTILE}`,
    en: `<h2>Terms and conditions</h2><p>A membership runs for one year.</p><p>The <a href="https://www.veldakorrin.de/turniere/">tournaments</a> follow their announcements.</p>${HOSTILE}`,
  },
};

const delivered = (lang) => (lang === 'de' ? 'de' : 'en');

export function reset(state) {
  state.site = { faqAsked: [] };
}

export function register(api, ctx) {
  const { state } = ctx;
  reset(state);

  api.get('/api/site/faq', (req, res, { query }) => {
    const lang = delivered(query.get('lang'));
    state.site.faqAsked.push({ lang: query.get('lang'), client: query.get('client'), os: query.get('os') });
    sendJson(res, 200, { success: true, lang, items: FAQ[lang] });
  });

  api.get('/api/site/legal/:page', (req, res, { params, query }) => {
    const page = LEGAL[params.page];
    if (!page) {
      sendError(res, 404, 'not_found', 'unknown legal page');
      return;
    }
    const lang = delivered(query.get('lang'));
    sendJson(res, 200, { success: true, page: params.page, lang, html: page[lang], updatedAt: UPDATED });
  });

  api.get('/__standin/site', (req, res) => sendJson(res, 200, state.site));
}
