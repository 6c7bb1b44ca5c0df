// Closing asks the page first: a page that armed beforeunload keeps its
// window on the window manager's close and on Quit while the engine's
// "leave this page?" question is shown; staying keeps it, leaving ends the
// program with status 0. (Pages that arm nothing close as before:
// exit.test.mjs.) A reload the user confirms while the application is down
// asks once: the client's own page then takes the page's place without
// asking again. While a WebDriver session is attached the engine answers
// such questions itself, so the test lets go of the program once the page
// is armed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startOrigin, launchAttached, waitFor, tempDir } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, x, key, geometry, screenshot, greyRange } from './lib/x11.mjs';

// beforeunload is armed by a click, as an editor arms it once the user typed.
// The key R reloads the page (the page's own reload, as a reload key would).
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>editor</title>
<style>html, body { margin: 0; height: 100%; background: #fff; }</style></head><body>
<button id="type">type something</button><p id="p">editor</p>
<script>
  document.getElementById('type').addEventListener('click', () => {
    window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });
    window.armed = true;
  });
  addEventListener('keydown', (e) => { if (e.key === 'r') location.reload(); });
</script></body></html>`;

let display, origin, client, win, shots;

// The editor on the test origin in a client of its own, armed, and let go
// by WebDriver.
async function armedEditor() {
  origin = await startOrigin({ '/': PAGE });
  client = await launchAttached({ display: display.display });
  await client.explain(() => waitFor(() => client.session.execute(() => !!document.getElementById('type')), { what: 'the editor' }));
  await client.session.click(await client.session.find('#type'));
  assert.equal(await client.session.execute(() => window.armed), true);
  win = await mappedClientWindow(display.display);
  await client.detach();
}

before(async () => {
  display = await openDisplay({ windowManager: true });
  shots = tempDir('ph-unload-');
  await armedEditor();
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// What the window shows: `corner`, a patch near its bottom left corner, away
// from the engine's dialog in the middle (the editor's white, dimmed under
// the question, the light grey around the client's own page), and `middle`,
// where the client's page has its text and the editor has none.
let n = 0;
function look() {
  const g = geometry(display.display, win);
  if (!g) return null;
  const file = screenshot(display.display, 'root', path.join(shots, `shot-${n++}.png`));
  return {
    corner: greyRange(file, { x: g.x + 20, y: g.y + g.height - 80, width: 60, height: 40 }),
    middle: greyRange(file, { x: g.x + g.width / 2 - 200, y: g.y + g.height / 2 - 100, width: 400, height: 200 }),
  };
}
// Whether the engine's question dims the page.
function dimmed() {
  const l = look();
  return l && l.corner.max < 0.9;
}
// Whether the client's own page shows, with no question over it: light grey
// around, dark text in the middle.
function clientsPageUndimmed() {
  const l = look();
  return l && l.corner.min > 0.9 && l.corner.max < 0.99 && l.middle.min < 0.5;
}

test('the window manager\'s close shows the question and the window stays; staying keeps the page', async () => {
  assert.equal(dimmed(), false);
  x(display.display, 'wmctrl', '-i', '-c', win);
  await waitFor(dimmed, { what: 'the leave-page question' });
  assert.ok(geometry(display.display, win)?.viewable);
  assert.equal(client.exitStatus(), null);
  key(display.display, 'Escape');  // Stay on Page
  await waitFor(() => dimmed() === false, { what: 'the question gone' });
  assert.ok(geometry(display.display, win)?.viewable);
  assert.equal(client.exitStatus(), null);
});

test('Quit asks too; leaving ends the program with status 0', async () => {
  key(display.display, 'ctrl+q');
  await waitFor(dimmed, { what: 'the leave-page question' });
  assert.equal(client.exitStatus(), null);
  key(display.display, 'Return');  // Leave Page
  assert.equal(await client.waitExit(), 0);
  assert.equal(geometry(display.display, win), null);
});

test('a reload the user confirms while the application is down: one question, then the client\'s own page', async () => {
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
  // editor there, dimmed).
  await waitFor(clientsPageUndimmed, { what: 'the client\'s own page, with no second question' });
  const session = await client.attach();
  const page = await client.explain(() => waitFor(() => session.execute(() => document.getElementById('retry')
    && { text: document.body.innerText, editor: !!document.getElementById('type') }), { what: 'the client\'s page' }));
  assert.match(page.text, /拒绝了连接/);
  assert.match(page.text, /refused the connection/);
  assert.equal(page.editor, false);
  assert.equal(client.exitStatus(), null);
});
