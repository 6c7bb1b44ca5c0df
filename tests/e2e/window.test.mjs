// The main window and its web view as a user and a page see them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startDisplay, startOrigin, launch, waitFor, tempDir, clientWindowId, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { protocolLog } from './lib/wayland.mjs';
import { topLevels, screenshot, geometry, movePointerAway } from './lib/x11.mjs';
import { closeOtherWindows, otherWindow } from './lib/windows.mjs';

const WINDOW_TITLE = 'PelorinHall · Pelorin统一入口';
let display, origin, client, proto;

before(async () => {
  display = await startDisplay();
  origin = await startOrigin({
    '/titled': '<!DOCTYPE html><title>first</title><script>document.title = "changed by page"</script><p>x</p>',
    '/blank-target': '<!DOCTYPE html><a id="a" target="_blank" href="/titled">new</a><p>y</p>',
  });
  // Under Wayland the titles the window asks for are read from what the
  // client sends the compositor, from its first request on.
  if (WAYLAND) proto = await protocolLog(display.display);
  client = await launch({ display: display.display });
});

after(async () => {
  await client?.stop();
  await proto?.stop();
  await origin?.stop();
  await display?.stop();
});

test('the window shows the remote origin with the fixed title and size', async () => {
  const s = client.session;
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'remote page' });
  assert.equal(await s.title(), 'test page');
  const inner = await s.execute(() => [window.innerWidth, window.innerHeight]);
  assert.deepEqual(inner, [1100, 760]);
});

test('the screen shows the window with the page painted in it', async (t) => {
  const s = client.session;
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'remote page' });
  await s.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // The blank test page is plain white, 1100x760; GTK's title and menu
  // bars are not. The window's own region is measured (where the display
  // server shows it), with the pointer away from it: the compositor draws
  // the pointer into its output, and a white pointer on the title bar
  // would count as page.
  const win = await clientWindowId(display.display);
  const region = await waitFor(() => geometry(display.display, win), { what: 'the window shown' });
  await movePointerAway(display.display, region);
  const file = path.join(tempDir('ph-window-'), 'window.png');
  const white = () => {
    screenshot(display.display, win, file);
    // Every other colour turned black, the mean brightness counts the white.
    return Number(execFileSync('convert', [file, '-fill', 'black', '+opaque', 'white',
      '-format', '%[fx:round(mean*w*h)]', 'info:']).toString());
  };
  let seen = 0;
  const count = await waitFor(() => { seen = white(); return seen >= 1000 * 700 ? seen : null; },
    { what: 'the white page in the window', seen: () => `${seen} white pixels in ${file}` });
  t.diagnostic(`screenshot: ${file} (${count} white pixels)`);
  assert.ok(count <= 1100 * 760, `${count} white pixels: more than the page (${file})`);
});

test('the page title never becomes the window title', async () => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/titled`);
  await waitFor(async () => (await s.title()) === 'changed by page', { what: 'page title' });
  // The names the display server shows: the X windows' names, or the titles
  // in the compositor's view of its windows.
  const titles = topLevels(client.display).map((w) => w.name);
  assert.ok(titles.includes(WINDOW_TITLE), `titles: ${titles}`);
  assert.ok(!titles.includes('changed by page'));
});

test('Wayland: the page title never becomes the title the window asks the compositor for', { skip: !WAYLAND }, async () => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/titled`);
  await waitFor(async () => (await s.title()) === 'changed by page', { what: 'page title' });
  // GTK sends a window's title request as soon as it is set; one more
  // round trip through the program lets the log catch up.
  await s.url();
  await waitFor(() => proto.requests('xdg_toplevel', 'set_title').length > 0, { what: 'a title request' });
  const titles = proto.requests('xdg_toplevel', 'set_title');
  assert.ok(titles.length > 0);
  assert.ok(titles.every((t) => t === JSON.stringify(WINDOW_TITLE)), `titles: ${titles}`);
});

test('without a click window.open yields null; a _blank link of the origin opens a window of its own', async () => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/blank-target`);
  const main = await s.windowHandle();
  assert.equal(await s.execute(() => window.open('/titled') === null), true);
  assert.equal((await s.windowHandles()).length, 1);
  await s.click(await s.find('#a'));
  await s.switchToWindow(await otherWindow(s, main));
  await waitFor(async () => (await s.url()) === `${ORIGIN}/titled`, { what: 'the link loaded in a window of its own' });
  await closeOtherWindows(s, main);
  assert.equal(await s.url(), `${ORIGIN}/blank-target`);
});

test('a navigation to another origin stays in the same view', async () => {
  const s = client.session;
  await s.navigate('vantle://localhost/index.html');
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'refresh back to the origin', timeoutMs: 20000 });
});
