// A page with unsaved work closed through the window's close button: under
// Wayland the button in the title bar GTK draws, on X the window manager's
// close (WM_DELETE_WINDOW, through openbox). The user is asked exactly once
// (the page's beforeunload handler runs once), and after Stay the page is
// still there with its work; Leave then ends the program with status 0.
// Once with a page that is idle, once with a page whose main thread is busy
// most of the time (a notebook computing), which takes the close request
// later than the engine waits for it. The client runs without WebDriver,
// whose session answers such questions itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launchPlain, trustTestCertificate, waitFor } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, x, key, geometry, closeWindow } from './lib/x11.mjs';
import { closeQuestion, answerCloseQuestion } from './lib/leave_question.mjs';

// The page reports its state to the test origin five times a second: the
// text in its cell, whether it asks before it goes (armed by the first
// input, as an editor does), and how often its beforeunload handler ran.
// A busy page's main thread computes 200 ms of every 250.
const page = (busy) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>notebook</title>
<style>html, body { margin: 0; height: 100%; background: #fff; }
#cell { position: fixed; left: 40px; top: 40px; width: 500px; height: 120px; font: 20px monospace; }</style></head><body>
<textarea id="cell"></textarea>
<script>
  let beforeunloads = 0;
  let armed = false;
  const cell = document.getElementById('cell');
  cell.addEventListener('input', () => {
    if (armed) return;
    armed = true;
    addEventListener('beforeunload', (e) => { beforeunloads += 1; e.preventDefault(); e.returnValue = ''; });
  });
  const report = () => fetch('/state', { method: 'POST', body: JSON.stringify({
    text: cell.value, focused: document.hasFocus() && document.activeElement === cell, armed, beforeunloads }) })
    .catch(() => {});
  setInterval(report, 200);
  if (${busy}) {
    setInterval(() => { const end = performance.now() + 200; while (performance.now() < end); }, 250);
  }
</script></body></html>`;

const trusted = trustTestCertificate();
const SKIP = !trusted && 'needs root and the mount namespace of run-isolated.sh (the client runs without WebDriver)';

let display, origin;
let reports = [];
let busyPage = false;

before(async () => {
  if (!trusted) return;
  display = await openDisplay({ windowManager: true });
  const state = (req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      try {
        reports.push(JSON.parse(body));
      } catch {
        // a report cut off by the page going away
      }
      res.writeHead(204);
      res.end();
    });
  };
  const root = (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page(busyPage));
  };
  origin = await startOrigin({ '/': root, '/state': state });
});

after(async () => {
  await origin?.stop();
  await display?.stop();
});

const WORK = 'unsaved work';

// Starts a client on the page (a busy one when `busy`), types into its cell and closes
// it with the close button: one question, Stay keeps the page and its work;
// then Leave ends the program.
async function closeWithUnsavedWork(busy) {
  reports = [];
  busyPage = busy;
  const d = display.display;
  const client = launchPlain({ display: d });
  try {
    const win = await client.explain(async () => {
      const w = await mappedClientWindow(d);
      await waitFor(() => reports.length > 0, { timeoutMs: 30000, what: 'the page loaded' });
      return w;
    });
    const last = () => reports.at(-1);
    const g = geometry(d, win);
    const innerTop = g.y + g.height - 760;
    // A click gives the cell the keyboard; the work is typed once the page
    // says the cell has it, and typed over again until the cell holds it
    // whole (a busy page takes keys late, not lost).
    await waitFor(() => {
      if (last()?.focused) return true;
      x(d, 'xdotool', 'mousemove', g.x + 200, innerTop + 100, 'click', 1);
      return false;
    }, { intervalMs: 3000, what: 'the cell focused', seen: () => JSON.stringify(last()) });
    await waitFor(() => {
      if (last()?.text === WORK) return true;
      if (!last()?.focused) return false;
      x(d, 'xdotool', 'key', 'ctrl+a', 'BackSpace');
      x(d, 'xdotool', 'type', '--delay', '30', WORK);
      return false;
    }, { intervalMs: 5000, what: 'the work typed', seen: () => JSON.stringify(last()) });
    await waitFor(() => last()?.armed, { what: 'the page armed' });
    assert.equal(closeQuestion(d), null);

    await closeWindow(d, win);
    const gone = () => `client exit status ${client.exitStatus()}, window ${JSON.stringify(geometry(d, win))}, page ${JSON.stringify(last())}`;
    const question = await waitFor(() => closeQuestion(d) ?? client.exitStatus() !== null,
      { what: 'the leave-page question', seen: gone });
    assert.equal(client.exitStatus(), null, `the client ended without asking: ${gone()}`);
    assert.ok(geometry(d, win)?.viewable);

    await answerCloseQuestion(d, question, { leave: false });
    // The page is there with its work, and asks no second question: from
    // the first report made after its handler ran (the test origin may
    // read reports late, while the test takes pictures), five more (a
    // second of the page's time) with no question on the screen.
    const after = await waitFor(() => reports.findIndex((r) => r.beforeunloads >= 1) + 1,
      { what: 'a report after the page\'s beforeunload handler', seen: gone });
    let second = null;
    await waitFor(() => {
      second ??= closeQuestion(d);
      return second !== null || reports.length >= after + 5;
    }, { what: 'the page reporting after Stay', seen: gone });
    assert.equal(second, null, 'a second question');
    const { text, armed, beforeunloads } = last();
    assert.deepEqual({ text, armed, beforeunloads }, { text: WORK, armed: true, beforeunloads: 1 });
    assert.ok(geometry(d, win)?.viewable);
    assert.equal(client.exitStatus(), null);

    // Leave: the window goes and the program ends with status 0.
    await closeWindow(d, win);
    const again = await waitFor(() => closeQuestion(d) ?? client.exitStatus() !== null,
      { what: 'the second leave-page question', seen: gone });
    assert.equal(client.exitStatus(), null, `the client ended without asking: ${gone()}`);
    await answerCloseQuestion(d, again, { leave: true });
    assert.equal(await client.waitExit(), 0);
    assert.equal(geometry(d, win), null);
  } finally {
    await client.stop();
  }
}

test('the close button asks once on a page with unsaved work; Stay keeps the page and the work', { skip: SKIP }, async () => {
  await closeWithUnsavedWork(false);
});

test('the same with a page busy computing, which answers the close request late', { skip: SKIP }, async () => {
  await closeWithUnsavedWork(true);
});
