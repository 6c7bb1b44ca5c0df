// The window comes back as it was left: resized, quit and started again it
// has the same size; maximized, it starts maximized; on X11 its place is
// kept too. A state file that no longer fits the screen, or that is not
// one, leaves the first start's size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startOrigin, launch, waitFor, tempDir, clientWindowId, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay, geometry, resizeWindow, moveWindow, netWmState, x } from './lib/x11.mjs';

let display, origin;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin();
});

after(async () => {
  await origin?.stop();
  await display?.stop();
});

const stateFile = (home) => path.join(home, '.local/state/com.varnel.hall/window-geometry');

// Starts the client in `home` and waits for its page; resolves with the
// client and its window.
async function start(home) {
  const client = await launch({ display: display.display, home });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'the page' }));
  return { client, win: await clientWindowId(display.display) };
}

const inner = (client) => client.session.execute(() => [window.innerWidth, window.innerHeight]);

test('resized, quit and started again: the same size (and on X11 the same place)', async () => {
  const home = tempDir('ph-home-');
  let { client, win } = await start(home);
  try {
    // The first start: the definition's content size.
    await waitFor(async () => JSON.stringify(await inner(client)) === '[1100,760]', { what: 'the first size' });
    const before = geometry(display.display, win);
    resizeWindow(display.display, win, before.width + 200, before.height + 120);
    // On X the window takes the size asked for; weston's resize binding
    // makes sizes of its own as the pointer moves: the size it ends at.
    let size;
    await waitFor(async () => {
      const now = JSON.stringify(await inner(client));
      const settled = now !== '[1100,760]' && now === size;
      size = now;
      return settled;
    }, { intervalMs: 300, what: 'a new size' });
    if (!WAYLAND) assert.equal(size, '[1300,880]');
    const [width, height] = JSON.parse(size);
    if (!WAYLAND) await moveWindow(display.display, win, 120, 60);
    const left = geometry(display.display, win);
    // Kept once the window has settled.
    const kept = new RegExp(`^width ${width}\nheight ${height}\nmaximized 0\n${WAYLAND ? '$' : 'x \\d+\\ny \\d+\\n$'}`);
    await waitFor(() => fs.existsSync(stateFile(home)) && kept.test(fs.readFileSync(stateFile(home), 'utf8')),
      { what: `the state file for ${size}` });
    await client.stop();
    client = null;

    ({ client, win } = await start(home));
    await waitFor(async () => JSON.stringify(await inner(client)) === size, { what: `the size it was left at, ${size}` });
    if (!WAYLAND) {
      await waitFor(() => {
        const g = geometry(display.display, win);
        return g.x === left.x && g.y === left.y;
      }, { what: `the place it was left at (${left.x}, ${left.y})` });
    }
  } finally {
    await client?.stop();
  }
});

test('left maximized: it starts maximized, and unmaximizes to the size it had', async () => {
  const home = tempDir('ph-home-');
  fs.mkdirSync(path.dirname(stateFile(home)), { recursive: true });
  fs.writeFileSync(stateFile(home), 'width 1200\nheight 700\nmaximized 1\n');
  const { client, win } = await start(home);
  try {
    await waitFor(() => netWmState(display.display, win).includes('_NET_WM_STATE_MAXIMIZED_VERT'), { what: 'maximized' });
    if (!WAYLAND) {
      // The window manager takes it back to the size it had before.
      x(display.display, 'wmctrl', '-i', '-r', win, '-b', 'remove,maximized_vert,maximized_horz');
      await waitFor(async () => JSON.stringify(await inner(client)) === '[1200,700]', { what: 'the size before maximizing' });
    }
  } finally {
    await client.stop();
  }
});

test('a state file that fits no monitor, or is not one, leaves the first size', async () => {
  for (const text of ['width 5000\nheight 4000\nmaximized 0\n', 'width 1300\nheight\n', '\u202e\u0000'.repeat(3000)]) {
    const home = tempDir('ph-home-');
    fs.mkdirSync(path.dirname(stateFile(home)), { recursive: true });
    fs.writeFileSync(stateFile(home), text);
    const { client } = await start(home);
    try {
      await waitFor(async () => JSON.stringify(await inner(client)) === '[1100,760]', { what: `the first size for ${JSON.stringify(text.slice(0, 40))}` });
      assert.equal(client.exitStatus(), null);
    } finally {
      await client.stop();
    }
  }
});
