// The main window's inner size, minimum size and centring on a 1600x1000
// screen. Under Wayland the compositor places the window (a client cannot),
// and the minimum is read from what the client asks the compositor for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, clientWindowId, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay, geometry, minSizeHint, resizeWindow } from './lib/x11.mjs';
import { protocolLog } from './lib/wayland.mjs';

const SCREEN = { width: 1600, height: 1000 };
let display, origin, client, win, proto;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin();
  if (WAYLAND) proto = await protocolLog(display.display);
  client = await launch({ display: display.display });
  await waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' });
  win = await clientWindowId(display.display);
});

after(async () => {
  await client?.stop();
  await proto?.stop();
  await origin?.stop();
  await display?.stop();
});

const inner = () => client.session.execute(() => [window.innerWidth, window.innerHeight]);

test('the inner size is 1100x760, the window that plus the menu bar, and on X centred on the screen', async () => {
  assert.deepEqual(await inner(), [1100, 760]);
  const g = await waitFor(() => geometry(display.display, win), { what: 'the window shown' });
  const rect = await client.session.windowRect();
  assert.equal(g.width, 1100, 'the web view is as wide as the window');
  assert.equal(rect.width, 1100);
  // The menu bar sits above the web view; nothing else does but, under
  // Wayland, the title bar GTK draws itself.
  const menuBar = rect.height - 760;
  assert.ok(menuBar > 10 && menuBar < 60, `menu bar height ${menuBar}`);
  const titleBar = g.height - rect.height;
  assert.ok(WAYLAND ? titleBar > 10 && titleBar < 60 : titleBar === 0, `title bar height ${titleBar}`);
  // A Wayland client cannot place its window: the compositor does.
  if (WAYLAND) return;
  assert.ok(Math.abs(g.x - (SCREEN.width - g.width) / 2) <= 1, `x ${g.x} for width ${g.width}`);
  assert.ok(Math.abs(g.y - (SCREEN.height - g.height) / 2) <= 1, `y ${g.y} for height ${g.height}`);
});

// The last minimum size the client asked the compositor for: xdg_toplevel
// set_min_size, in window geometry (the frame GTK draws itself included).
const minSizeRequest = () => {
  const last = proto.requests('xdg_toplevel', 'set_min_size').at(-1);
  return last ? last.split(', ').map(Number) : null;
};

test('Wayland: the window tells the compositor its minimum: 360 wide, 560 high inside plus the menu bar and title bar', { skip: !WAYLAND }, async () => {
  const rect = await client.session.windowRect();
  const menuBar = rect.height - 760;
  const [width, height] = await waitFor(minSizeRequest, { what: 'a minimum size request' });
  assert.equal(width, 360);
  // weston leaves the title bar to the client: GTK draws it above the menu bar.
  const titleBar = height - 560 - menuBar;
  assert.ok(titleBar > 10 && titleBar < 80, `title bar height ${titleBar} (min height ${height})`);
});

test('the window tells the window manager its minimum: 360x560 inside, plus the menu bar', { skip: WAYLAND && 'an X window manager\'s hint; the test above reads the Wayland request' }, async () => {
  const g = geometry(display.display, win);
  const hint = minSizeHint(display.display, win);
  assert.deepEqual(hint, { width: 360, height: 560 + (g.height - 760) });
});

test('the web view follows a resize of the window', async () => {
  // The window's height at 1100x760 inside, menu bar included.
  const before = WAYLAND ? await client.session.windowRect() : geometry(display.display, win);
  await client.session.setWindowRect({ width: 900, height: 700 });
  await waitFor(async () => (await inner())[0] === 900, { what: 'inner width 900' });
  assert.deepEqual(await inner(), [900, 700 - (before.height - 760)]);
});

test('resizing below the minimum is refused, through WebDriver and from outside', async () => {
  const s = client.session;
  const rect = await s.setWindowRect({ width: 200, height: 200 });
  assert.ok(rect.width >= 360 && rect.height >= 560, `WebDriver rect ${JSON.stringify(rect)}`);
  await waitFor(async () => (await inner())[0] === 360, { what: 'inner width at the minimum' });
  assert.deepEqual(await inner(), [360, 560]);

  // Back to a larger size, then shrink the window from outside: on X behind
  // GTK's back, under Wayland with the compositor's resize, which asks the
  // client for each size on the way.
  await s.setWindowRect({ width: 800, height: 800 });
  await waitFor(async () => (await inner())[0] === 800, { what: 'inner width 800' });
  await resizeWindow(display.display, win, 200, 200);
  let seen;
  await waitFor(async () => {
    const [w, h] = await inner();
    const g = geometry(display.display, win);
    seen = { inner: [w, h], window: g };
    return w === 360 && h === 560 && g.width === 360 ? true : null;
  }, { what: 'the window back at its minimum', seen: () => JSON.stringify(seen) });
});
