// Boots the application in this page, signs anna in through the sign-in window with the application's own client,
// opens the game that answers at once and then only reports what the page shows, so that the test can play with
// the real pointer and keyboard: where the board and the typed-move field are, and when the confirm bar, the
// waiting bar and the next turn appear. The stand-in's request log is the report channel.
import { report } from '/__test/standin_report.js';
import { when } from '/__test/when.js';

const GAME = '/partien/4791';
const $ = (s) => document.querySelector(s);
const rect = (el) => {
  const r = el.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
};

try {
  await import('/app/main.js');
  const auth = await import('/app/auth.js');
  await when(() => $('#view [data-view]'));
  await auth.login(GAME, { via: 'fenster' });
  const board = await when(() => location.pathname === GAME && Object.keys($('#view vk-board')?.pieces ?? {}).length > 0 && $('#game-type') && $('#view vk-board'));
  // Where the page stands on the screen: the test moves the pointer over the board. The listener is in place before
  // the test hears of the board, and a pointer event's screen and page coordinates tell the page's origin whichever
  // of the pointer's steps it is.
  const seen = new Promise((resolve) => document.addEventListener('pointermove', (e) => resolve({ x: e.clientX, y: e.clientY, screenX: e.screenX, screenY: e.screenY }), { once: true }));
  await report('board', { ...rect(board.querySelector('.board-grid') ?? board), orientation: board.orientation, label: board.getAttribute('aria-label'), dpr: devicePixelRatio });
  await report('pointer', await seen);
  for (const round of [1, 2, 3]) {
    await when(() => $('.game .confirm:not(.confirm-waiting) [data-act="send"]') && document.activeElement?.matches('[data-act="send"]'));
    await report('confirm', round);
    if (round === 3) break;
    // The notice of the sent move may cover the field for a moment; the test clicks once it is gone.
    const field = await when(() => !$('.game .confirm') && !$('#toasts .toast') && $('.game-status[data-status="my-turn"]') && $('#game-type'));
    await report('field', rect(field));
    // Keys may overtake the click on their way into the page: the test types once the field has the focus.
    await when(() => document.activeElement === $('#game-type'));
    await report('focused', true);
  }
  await when(() => $('.confirm-waiting'));
  await report('waiting');
  await when(() => !$('.confirm-waiting') && $('.game-status[data-status="my-turn"]'));
  await report('sent', { toasts: [...document.querySelectorAll('#toasts .toast')].map((t) => t.textContent) });
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
