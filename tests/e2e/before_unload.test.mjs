// Closing asks the page first: a page that armed beforeunload keeps its
// window on the close button and on Quit while the engine's
// "leave this page?" question is shown; staying keeps it, leaving ends the
// program with status 0. (Pages that arm nothing close as before:
// exit.test.mjs.) While a WebDriver session is attached the engine answers
// such questions itself, so the test lets go of the program once the page
// is armed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startOrigin, launchAttached, waitFor, tempDir } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, key, geometry, screenshot, greyRange, closeWindow } from './lib/x11.mjs';

// beforeunload is armed by a click, as an editor arms it once the user typed.
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>editor</title>
<style>html, body { margin: 0; height: 100%; background: #fff; }</style></head><body>
<button id="type">type something</button><p id="p">editor</p>
<script>
  document.getElementById('type').addEventListener('click', () => {
    window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });
    window.armed = true;
  });
</script></body></html>`;

let display, origin, client, win, shots;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/': PAGE });
  shots = tempDir('ph-unload-');
  client = await launchAttached({ display: display.display });
  await client.explain(() => waitFor(() => client.session.execute(() => !!document.getElementById('type')), { what: 'the editor' }));
  await client.session.click(await client.session.find('#type'));
  assert.equal(await client.session.execute(() => window.armed), true);
  win = await mappedClientWindow(display.display);
  await client.detach();
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// Whether the engine's question dims the page: a patch of the white page
// near the window's bottom left corner, away from the dialog in the middle.
let n = 0;
function dimmed() {
  const g = geometry(display.display, win);
  if (!g) return null;
  const file = screenshot(display.display, 'root', path.join(shots, `shot-${n++}.png`));
  const { max } = greyRange(file, { x: g.x + 20, y: g.y + g.height - 80, width: 60, height: 40 });
  return max < 0.9;
}

test('the close button shows the question and the window stays; staying keeps the page', async () => {
  assert.equal(dimmed(), false);
  closeWindow(display.display, win);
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
