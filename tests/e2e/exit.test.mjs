// Every way of closing the main window ends the program cleanly, status 0.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, ORIGIN } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, key, geometry, closeWindow } from './lib/x11.mjs';
import { pageFocused } from './lib/pages_util.mjs';

let display, origin;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin();
});

after(async () => {
  await origin?.stop();
  await display?.stop();
});

// Starts the program, waits for the page, and hands over the client and
// its window.
async function withClient(body) {
  const client = await launch({ display: display.display });
  try {
    await waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' });
    const win = await mappedClientWindow(display.display);
    await body(client, win);
    // The program itself reports nothing on the way out (WebKit's helper
    // processes may still complain about the test machine's missing buses).
    // Its messages carry its application id, which it takes as its name.
    const own = client.stderr().split('\n')
      .filter((l) => /\((pelorinhall-e2e|com\.varnel\.hall):\d+\): ([\w-]+-)?(CRITICAL|WARNING)|Segmentation|Aborted/.test(l));
    assert.deepEqual(own, [], client.stderr());
  } finally {
    await client.stop();
  }
}

test('Ctrl+W destroys the window and the program exits with status 0', async () => {
  await withClient(async (client, win) => {
    await pageFocused(client.session, { display: display.display, win });
    key(display.display, 'ctrl+w');
    await waitFor(() => geometry(display.display, win) === null, { what: 'the window destroyed' });
    assert.equal(await client.waitExit(), 0);
  });
});

test("the window's close button ends the program with status 0", async () => {
  await withClient(async (client, win) => {
    // On X openbox sends WM_DELETE_WINDOW, as its close button does; under
    // Wayland the button is GTK's own, in the title bar it draws.
    await closeWindow(display.display, win);
    await waitFor(() => geometry(display.display, win) === null, { what: 'the window destroyed' });
    assert.equal(await client.waitExit(), 0);
  });
});

test('deleting the WebDriver session closes the window and the program exits with status 0', async () => {
  await withClient(async (client, win) => {
    await client.session.close();
    await waitFor(() => geometry(display.display, win) === null, { what: 'the window destroyed' });
    assert.equal(await client.waitExit(), 0);
  });
});
