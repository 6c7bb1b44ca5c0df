// The main window's inner size, minimum size and centring on a 1600x1000 screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, clientWindowId, ORIGIN } from './lib/harness.mjs';
import { openDisplay, x, geometry, minSizeHint } from './lib/x11.mjs';

const SCREEN = { width: 1600, height: 1000 };
let display, origin, client, win;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin();
  client = await launch({ display: display.display });
  await waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' });
  win = await clientWindowId(display.display);
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

const inner = () => client.session.execute(() => [window.innerWidth, window.innerHeight]);

test('the inner size is 1100x760 and the window is centred on the screen', async () => {
  assert.deepEqual(await inner(), [1100, 760]);
  const g = geometry(display.display, win);
  assert.equal(g.width, 1100, 'the web view is as wide as the window');
  // The menu bar sits above the web view; nothing else does.
  const menuBar = g.height - 760;
  assert.ok(menuBar > 10 && menuBar < 60, `menu bar height ${menuBar}`);
  assert.ok(Math.abs(g.x - (SCREEN.width - g.width) / 2) <= 1, `x ${g.x} for width ${g.width}`);
  assert.ok(Math.abs(g.y - (SCREEN.height - g.height) / 2) <= 1, `y ${g.y} for height ${g.height}`);
});

test('the window tells the window manager its minimum: 360x560 inside, plus the menu bar', async () => {
  const g = geometry(display.display, win);
  const hint = minSizeHint(display.display, win);
  assert.deepEqual(hint, { width: 360, height: 560 + (g.height - 760) });
});

test('the web view follows a resize of the window', async () => {
  const before = geometry(display.display, win);
  await client.session.setWindowRect({ width: 900, height: 700 });
  await waitFor(async () => (await inner())[0] === 900, { what: 'inner width 900' });
  assert.deepEqual(await inner(), [900, 700 - (before.height - 760)]);
});

test('resizing below the minimum is refused, through WebDriver and through X', async () => {
  const s = client.session;
  const rect = await s.setWindowRect({ width: 200, height: 200 });
  assert.ok(rect.width >= 360 && rect.height >= 560, `WebDriver rect ${JSON.stringify(rect)}`);
  await waitFor(async () => (await inner())[0] === 360, { what: 'inner width at the minimum' });
  assert.deepEqual(await inner(), [360, 560]);

  // Back to a larger size, then shrink the X window behind GTK's back.
  await s.setWindowRect({ width: 800, height: 800 });
  await waitFor(async () => (await inner())[0] === 800, { what: 'inner width 800' });
  x(display.display, 'xdotool', 'windowsize', '--sync', win, 200, 200);
  await waitFor(async () => {
    const [w, h] = await inner();
    const g = geometry(display.display, win);
    return w === 360 && h === 560 && g.width === 360 ? true : null;
  }, { what: 'the window back at its minimum', timeoutMs: 10000 });
});
