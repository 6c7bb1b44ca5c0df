// The "leave this page?" questions as a user sees them, for clients that
// run without WebDriver (while an automation session is attached the engine
// answers a page's question itself): the engine's, which dims the page
// around its dialog in the middle of the window (a reload, a navigation),
// read from screenshots; and the client's own dialog when the page is
// closed.
import path from 'node:path';
import { waitFor } from './harness.mjs';
import { geometry, screenshot, greyRange, findWindows, hasKeyboard, activate, key } from './x11.mjs';

// Looks at the window `win` on `display`, keeping its pictures in `dir`:
//   look()          { corner, middle }: the grey range of a patch near the
//                   bottom left corner, away from the dialog (a white page,
//                   dimmed under the question), and of the middle, where
//                   the dialog has its text; null once the window is gone
//   asking()        whether the question dims the page
//   last()          the picture looked at last
export function windowLooks(display, win, dir) {
  let n = 0;
  let file = null;
  const look = () => {
    const g = geometry(display, win);
    if (!g) return null;
    file = screenshot(display, 'root', path.join(dir, `shot-${n++}.png`));
    return {
      corner: greyRange(file, { x: g.x + 20, y: g.y + g.height - 80, width: 60, height: 40 }),
      middle: greyRange(file, { x: g.x + g.width / 2 - 200, y: g.y + g.height / 2 - 100, width: 400, height: 200 }),
    };
  };
  return {
    look,
    asking() {
      const l = look();
      return l && l.corner.max < 0.9;
    },
    last: () => file,
  };
}

// The client's own question when a page with unsaved work is closed (the
// close button, Close Window, Quit): a dialog of the window titled
// "PelorinHall" that asks "要离开此页吗？ / Leave this page?", with Stay
// (Escape) and Leave (Enter, its default).
const CLOSE_QUESTION = '^PelorinHall$';

// The id of the close question's dialog when one is shown, else null.
export function closeQuestion(display) {
  return findWindows(display, CLOSE_QUESTION)[0] ?? null;
}

// Answers the close question `id` as a user does from the keyboard, once
// the dialog has it; resolves when the dialog has gone.
export async function answerCloseQuestion(display, id, { leave }) {
  if (!hasKeyboard(display, id)) await activate(display, id);
  key(display, leave ? 'Return' : 'Escape');
  await waitFor(() => closeQuestion(display) === null, { what: 'the close question answered' });
}
