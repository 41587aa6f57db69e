// The chess lessons of the service's site: GET /api/site/lessons?lang= answers all lessons at once, in German
// or English (other languages get English). Public, no sign-in. Written for the stand-in: text with diagrams
// and marked squares, marks on an empty board, tasks for white and for black, a promotion, a mate in one and
// castling on both sides; one malformed lesson (an id with capitals and a blank) and a section of an unknown
// kind, which the page drops. `lessons_unavailable` comes through the fault switch.

import { sendJson } from '../http.mjs';

const TEXTS = {
  de: {
    pawn: 'Der Bauer',
    pawnMove: 'Der Bauer zieht ein Feld geradeaus nach vorn, von seiner Grundreihe aus auch zwei Felder. Rückwärts zieht er nie.',
    pawnCapture: 'Geschlagen wird schräg nach vorn: Der weiße Bauer auf e4 kann auf d5 oder f5 schlagen.',
    pawnTask: 'Schlagen Sie mit dem Bauern den schwarzen Turm.',
    promoteText: 'Erreicht ein Bauer die letzte Reihe, wird er in eine Dame, einen Turm, einen Läufer oder einen Springer umgewandelt.',
    promoteTask: 'Ziehen Sie den Bauern nach e8 und wandeln Sie ihn in eine Dame um.',
    knight: 'Der Springer',
    knightMove: 'Der Springer zieht zwei Felder in eine Richtung und eins zur Seite. Von d4 aus erreicht er die markierten Felder; er darf dabei über andere Figuren springen.',
    knightTask: 'Gewinnen Sie mit dem schwarzen Springer die weiße Dame.',
    mate: 'Schach und Matt',
    mateText: 'Ein König, der angegriffen wird, steht im Schach. Kann er dem Schach nicht entkommen, ist er matt und die Partie ist verloren. Hier setzt der Turm auf der achten Reihe matt, weil die eigenen Bauern dem König die Flucht versperren.',
    mateTask: 'Matt in einem Zug: Weiß zieht und setzt matt.',
    castle: 'Die Rochade',
    castleText: 'Bei der Rochade zieht der König zwei Felder zum Turm, und der Turm springt über ihn hinweg. Keine der beiden Figuren darf vorher gezogen haben, und der König darf nicht im Schach stehen oder über ein angegriffenes Feld ziehen.',
    castleWhite: 'Rochieren Sie mit Weiß kurz.',
    castleBlack: 'Rochieren Sie mit Schwarz lang.',
    broken: 'Kaputte Lektion',
  },
  en: {
    pawn: 'The pawn',
    pawnMove: 'A pawn moves one square straight ahead, or two from its starting square. It never moves backwards.',
    pawnCapture: 'A pawn captures diagonally forward: the white pawn on e4 can capture on d5 or f5.',
    pawnTask: 'Capture the black rook with the pawn.',
    promoteText: 'When a pawn reaches the last rank, it becomes a queen, a rook, a bishop or a knight.',
    promoteTask: 'Move the pawn to e8 and promote it to a queen.',
    knight: 'The knight',
    knightMove: 'A knight moves two squares in one direction and one to the side. From d4 it reaches the marked squares, and it may jump over other pieces.',
    knightTask: 'Win the white queen with the black knight.',
    mate: 'Check and mate',
    mateText: 'A king that is attacked is in check. If it cannot escape, it is checkmate and the game is lost. Here the rook mates on the eighth rank, as the king’s own pawns block its escape.',
    mateTask: 'Mate in one: white to move and mate.',
    castle: 'Castling',
    castleText: 'When castling, the king moves two squares towards a rook, and the rook jumps over it. Neither piece may have moved before, and the king may not be in check or pass over an attacked square.',
    castleWhite: 'Castle kingside with white.',
    castleBlack: 'Castle queenside with black.',
    broken: 'Broken lesson',
  },
};

function lessons(x) {
  return [
    {
      id: 'der-bauer',
      title: x.pawn,
      sections: [
        { type: 'text', text: x.pawnMove, fen: '8/8/8/8/8/8/4P3/8 w - - 0 1', squares: ['e3', 'e4'] },
        { type: 'text', text: x.pawnCapture, fen: '8/8/8/3p1p2/4P3/8/8/8 w - - 0 1', squares: ['d5', 'f5'] },
        { type: 'task', text: x.pawnTask, fen: '4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1', solutions: ['e4d5'] },
        { type: 'text', text: x.promoteText, fen: null, squares: [] },
        { type: 'task', text: x.promoteTask, fen: '8/4P3/8/8/8/k7/8/4K3 w - - 0 1', solutions: ['e7e8q', 'e7e8x'] },
      ],
    },
    {
      id: 'der-springer',
      title: x.knight,
      sections: [
        { type: 'text', text: x.knightMove, squares: ['c2', 'e2', 'b3', 'f3', 'b5', 'f5', 'c6', 'e6', 'z9'] },
        { type: 'video', text: 'https://video.example/springer' },
        { type: 'task', text: x.knightTask, fen: '4k3/8/8/8/3n4/8/2Q5/4K3 b - - 0 1', solutions: ['d4c2'] },
      ],
    },
    {
      id: 'schach-und-matt',
      title: x.mate,
      sections: [
        { type: 'text', text: x.mateText, fen: 'R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1', squares: ['a8', 'g8'] },
        { type: 'task', text: x.mateTask, fen: '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', solutions: ['a1a8'] },
      ],
    },
    {
      id: 'die-rochade',
      title: x.castle,
      sections: [
        { type: 'text', text: x.castleText, fen: 'r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1', squares: ['e1', 'g1', 'h1', 'f1'] },
        { type: 'task', text: x.castleWhite, fen: 'r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1', solutions: ['e1g1'] },
        { type: 'task', text: x.castleBlack, fen: 'r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R4RK1 b kq - 1 1', solutions: ['e8c8'] },
      ],
    },
    { id: 'Kaputte Lektion', title: x.broken, sections: [{ type: 'text', text: x.broken, fen: null, squares: [] }] },
  ];
}

export function register(api) {
  api.get('/api/site/lessons', (req, res, { query }) => {
    const lang = query.get('lang') === 'de' ? 'de' : 'en';
    sendJson(res, 200, { success: true, lang, lessons: lessons(TEXTS[lang]) });
  });
}
