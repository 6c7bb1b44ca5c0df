// Closing asks the page first: a page that armed beforeunload keeps its
// window on the close button and on Quit while the client's "leave this
// page?" dialog is shown; staying keeps it, leaving ends the program with
// status 0. (Pages that arm nothing close as before:
// exit.test.mjs.) A reload the user confirms while the application is down
// asks once: the client's own page then takes the page's place without
// asking again. The client runs without WebDriver, and the page is armed
// by a real click: while an automation session is attached the engine
// answers such questions itself, and it lets go of a session only some time
// after the driver has gone (under load, after the question had come).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launchPlain, trustTestCertificate, waitFor, tempDir } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, x, key, geometry, closeWindow, activate } from './lib/x11.mjs';
import { windowLooks, closeQuestion, answerCloseQuestion } from './lib/leave_question.mjs';

// beforeunload is armed by a click, as an editor arms it once the user
// typed; the page tells the test origin when it has loaded and when it is
// armed. The button is the whole white page. The key R reloads the page
// (the page's own reload, as a reload key would).
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>editor</title>
<style>html, body { margin: 0; height: 100%; background: #fff; }
#type { all: unset; position: fixed; inset: 0; background: #fff; }</style></head><body>
<button id="type">type something</button>
<script>
  const tell = (what) => fetch('/' + what, { method: 'POST' });
  document.getElementById('type').addEventListener('click', () => {
    window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });
    tell('armed');
  });
  addEventListener('keydown', (e) => { if (e.key === 'r') location.reload(); });
  addEventListener('load', () => tell('loaded'));
</script></body></html>`;

const trusted = trustTestCertificate();
const SKIP = !trusted && 'needs root and the mount namespace of run-isolated.sh (the client runs without WebDriver)';

let display, origin, client, win, shots, looks;

// The editor on the test origin in a client of its own, loaded and armed.
async function armedEditor() {
  const told = [];
  const tell = (req, res) => {
    told.push(new URL(req.url, 'https://x').pathname.slice(1));
    res.writeHead(204);
    res.end();
  };
  origin = await startOrigin({ '/': PAGE, '/loaded': tell, '/armed': tell });
  client = launchPlain({ display: display.display });
  await client.explain(async () => {
    win = await mappedClientWindow(display.display);
    await waitFor(() => told.includes('loaded'), { timeoutMs: 30000, what: 'the editor loaded' });
  });
  looks = windowLooks(display.display, win, shots);
  // A click on the page, away from the middle where the question will be.
  const g = geometry(display.display, win);
  x(display.display, 'xdotool', 'mousemove', g.x + 200, g.y + g.height - 150, 'click', 1);
  await waitFor(() => told.includes('armed'), { what: 'the editor armed' });
}

before(async () => {
  if (!trusted) return;
  display = await openDisplay({ windowManager: true });
  shots = tempDir('ph-unload-');
  await armedEditor();
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// Whether the engine's question dims the page.
const dimmed = () => looks.asking();
// Whether the client's own page shows, with no question over it: light grey
// around, dark text in the middle.
function clientsPageUndimmed() {
  const l = looks.look();
  return l && l.corner.min > 0.9 && l.corner.max < 0.99 && l.middle.min < 0.5;
}

test('the close button shows the question and the window stays; staying keeps the page', { skip: SKIP }, async () => {
  assert.equal(closeQuestion(display.display), null);
  await closeWindow(display.display, win);
  const question = await waitFor(() => closeQuestion(display.display), { what: 'the leave-page question' });
  assert.ok(geometry(display.display, win)?.viewable);
  assert.equal(client.exitStatus(), null);
  await answerCloseQuestion(display.display, question, { leave: false });
  assert.ok(geometry(display.display, win)?.viewable);
  assert.equal(client.exitStatus(), null);
});

test('Quit asks too; leaving ends the program with status 0', { skip: SKIP }, async () => {
  await activate(display.display, win);
  key(display.display, 'ctrl+q');
  const question = await waitFor(() => closeQuestion(display.display), { what: 'the leave-page question' });
  assert.equal(client.exitStatus(), null);
  await answerCloseQuestion(display.display, question, { leave: true });
  assert.equal(await client.waitExit(), 0);
  assert.equal(geometry(display.display, win), null);
});

test('a reload the user confirms while the application is down: one question, then the client\'s own page', { skip: SKIP }, async () => {
  // A program of its own (the one before has ended), its page armed.
  await client.stop();
  await origin.stop();
  await armedEditor();
  await origin.stop();  // the application's server goes away
  origin = null;
  key(display.display, 'r');
  await waitFor(dimmed, { what: 'the leave-page question' });
  key(display.display, 'Return');  // Leave Page
  // The reload fails, and the client's page takes the editor's place
  // without the editor asking again (a second question would keep the
  // editor there, dimmed; the editor itself has no text).
  await waitFor(clientsPageUndimmed, { what: 'the client\'s own page, with no second question' });
  assert.equal(client.exitStatus(), null);
});
