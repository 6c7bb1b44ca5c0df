// The menu bar and its keys as a user meets them, under openbox.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startOrigin, launch, waitFor, clientWindowId, tempDir, ORIGIN, X11_ONLY } from './lib/harness.mjs';
import {
  openDisplay, x, key, geometry, netWmState, topLevels, shownTopLevels, findWindows, screenshot, greyRange,
  primarySelection,
} from './lib/x11.mjs';
import { LAYERS_PAGE } from './lib/pages_util.mjs';

const EDIT_PAGE = `<!DOCTYPE html><meta charset="utf-8"><title>edit</title>
<input id="a"> <input id="b">
<script>
  window.keys = [];
  addEventListener('keydown', (e) => { if (e.ctrlKey && e.key !== 'Control') keys.push('ctrl+' + e.key); });
</script>`;

let display, origin, client, win, shots;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/edit': EDIT_PAGE, '/layers': LAYERS_PAGE });
  client = await launch({ display: display.display });
  await waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' });
  win = await clientWindowId(display.display);
  shots = tempDir('ph-menu-');
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

const d = () => display.display;

test('a menu bar sits above the page and opens its first menu with F10', async (t) => {
  const g = geometry(d(), win);
  const [, innerHeight] = await client.session.execute(() => [innerWidth, innerHeight]);
  const bar = g.height - innerHeight;
  assert.ok(bar > 10 && bar < 60, `menu bar height ${bar}`);
  // Let the blank page paint before taking the picture.
  await client.session.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const file = screenshot(d(), win, path.join(shots, 'window.png'));
  t.diagnostic(`screenshot: ${file}`);
  // Menu titles are dark text on the bar; the blank page below is plain white.
  const strip = greyRange(file, { x: 0, y: 0, width: 400, height: bar });
  const page = greyRange(file, { x: 0, y: bar + 100, width: 400, height: 100 });
  assert.ok(strip.min < 0.5, `menu bar without text: ${JSON.stringify(strip)}`);
  assert.ok(page.min > 0.9, `page region not blank: ${JSON.stringify(page)}`);

  const known = new Set(topLevels(d()).map((w) => w.id));
  key(d(), 'F10');
  const popup = await waitFor(() => topLevels(d()).find((w) => !known.has(w.id)
    && Math.abs(w.x - g.x) <= 2 && Math.abs(w.y - (g.y + bar)) <= 3 && w.width > 50 && w.height > 20), { what: 'the first menu' });
  t.diagnostic(`first menu: ${popup.width}x${popup.height}+${popup.x}+${popup.y}`);
  screenshot(d(), 'root', path.join(shots, 'first-menu.png'));
  key(d(), 'Escape', 'Escape');
  await waitFor(() => !geometry(d(), popup.id)?.viewable, { what: 'the menu to close' });
});

test('Ctrl+A, Ctrl+C and Ctrl+V edit text fields, and the page sees Ctrl+C and Ctrl+Z', async () => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/edit`);
  await s.sendKeys(await s.find('#a'), 'copied through the clipboard');
  await s.execute(() => document.getElementById('a').focus());
  key(d(), 'ctrl+a', 'ctrl+c');
  await s.execute(() => document.getElementById('b').focus());
  key(d(), 'ctrl+v');
  await waitFor(async () => (await s.execute(() => document.getElementById('b').value)) === 'copied through the clipboard',
    { what: 'pasted text' });
  key(d(), 'ctrl+z');
  const keys = await waitFor(async () => {
    const k = await s.execute(() => window.keys);
    return k.includes('ctrl+z') ? k : null;
  }, { what: 'ctrl+z in the page' });
  assert.deepEqual(keys, ['ctrl+a', 'ctrl+c', 'ctrl+v', 'ctrl+z']);
  // Select All really selected: the first field still holds its text whole.
  assert.equal(await s.execute(() => document.getElementById('a').value), 'copied through the clipboard');
});

test('F11 toggles full screen', async () => {
  const s = client.session;
  key(d(), 'F11');
  await waitFor(() => netWmState(d(), win).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'full screen state' });
  await waitFor(async () => (await s.execute(() => innerWidth)) === 1600, { what: 'page as wide as the screen' });
  key(d(), 'F11');
  await waitFor(() => !netWmState(d(), win).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'full screen left' });
  await waitFor(async () => JSON.stringify(await s.execute(() => [innerWidth, innerHeight])) === '[1100,760]',
    { what: 'the former size' });
});

test('Ctrl+M reaches the page and the window stays; Window > Minimize minimizes, and Help is passed over', async () => {
  const s = client.session;
  await s.execute(() => { window.keys = []; document.getElementById('a').focus(); });
  key(d(), 'ctrl+m');
  await waitFor(async () => (await s.execute(() => window.keys)).includes('ctrl+m'), { what: 'ctrl+m in the page' });
  assert.ok(!netWmState(d(), win).includes('_NET_WM_STATE_HIDDEN'), 'the window stays shown');
  assert.ok(geometry(d(), win)?.viewable);

  // The Window menu keeps Minimize. From the first menu, Left goes round to
  // the last menu that opens: Window, since the empty Help is greyed out.
  key(d(), 'F10', 'Left', 'Down', 'Return');
  await waitFor(() => netWmState(d(), win).includes('_NET_WM_STATE_HIDDEN'), { what: 'the window minimized' });
  x(d(), 'wmctrl', '-i', '-a', win);
  await waitFor(() => !netWmState(d(), win).includes('_NET_WM_STATE_HIDDEN') && geometry(d(), win)?.viewable,
    { what: 'the window restored' });
});

// The darkest and lightest grey of a root-window rectangle, `inset` pixels
// in from its edges.
function greyOf(rect, name, inset = 4) {
  const file = screenshot(d(), 'root', path.join(shots, `${name}.png`));
  return greyRange(file, { x: rect.x + inset, y: rect.y + inset, width: rect.width - 2 * inset, height: rect.height - 2 * inset });
}

// Opens a popup with `open` and closes it with Escape; answers the
// popup's rectangle once it is gone.
async function openAndClose(open, what) {
  const shown = new Set(shownTopLevels(d()).map((w) => w.id));
  open();
  const popup = await waitFor(() => shownTopLevels(d()).find((w) => !shown.has(w.id) && w.width > 50 && w.height > 20),
    { what });
  key(d(), 'Escape', 'Escape');
  await waitFor(() => !geometry(d(), popup.id)?.viewable, { what: `${what} closed` });
  return popup;
}

// An X server without a compositor keeps nothing of what a menu covered; a
// Wayland compositor keeps every surface whole.
test('the page is drawn again where a menu of the bar or the page\'s context menu was', { skip: X11_ONLY }, async (t) => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/layers`);
  await waitFor(async () => (await s.url()) === `${ORIGIN}/layers`, { what: 'the layers page' });
  await s.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const g = geometry(d(), win);
  // The page is dark everywhere; an area left undrawn shows the window's
  // light background.
  const drawn = (rect, name) => greyOf(rect, name).max < 0.5;
  // Several times: the engine does not leave the blank after every menu.
  for (let round = 1; round <= 3; round++) {
    const menu = await openAndClose(() => key(d(), 'F10'), `the first menu (${round})`);
    await waitFor(() => drawn(menu, `menu-closed-${round}`), { timeoutMs: 5000, what: `the page under the first menu (${round})` });
  }
  t.diagnostic(`after a menu: ${path.join(shots, 'menu-closed-3.png')}`);
  x(d(), 'xdotool', 'mousemove', g.x + 600, g.y + 400);
  for (let round = 1; round <= 3; round++) {
    const menu = await openAndClose(() => x(d(), 'xdotool', 'click', '3'), `the context menu (${round})`);
    await waitFor(() => drawn(menu, `context-closed-${round}`), { timeoutMs: 5000, what: `the page under the context menu (${round})` });
  }
});

test('About PelorinHall shows the name and the version', async (t) => {
  // F10 opens the application menu; its first item is About.
  key(d(), 'F10', 'Down', 'Return');
  const [about] = await waitFor(() => {
    const w = findWindows(d(), '^About PelorinHall$');
    return w.length ? w : null;
  }, { what: 'the About dialog' });
  screenshot(d(), about, path.join(shots, 'about.png'));
  t.diagnostic(`About dialog screenshot: ${path.join(shots, 'about.png')}`);
  // The dialog's labels are selectable: focusing one puts its text in PRIMARY.
  const texts = [];
  for (let i = 0; i < 6 && !(texts.includes('PelorinHall') && texts.includes('1.0.0')); i++) {
    key(d(), 'Tab');
    const text = await waitFor(() => {
      const p = primarySelection(d());
      return p !== null && p !== texts.at(-1) ? p : null;
    }, { timeoutMs: 2000, what: 'a focused label' }).catch(() => null);
    if (text !== null) texts.push(text);
  }
  t.diagnostic(`About texts: ${JSON.stringify(texts)}`);
  assert.ok(texts.includes('PelorinHall'), JSON.stringify(texts));
  assert.ok(texts.includes('1.0.0'), JSON.stringify(texts));
  assert.ok(!texts.some((s) => /©|copyright/i.test(s)), 'no copyright line');
  key(d(), 'Escape');
  await waitFor(() => findWindows(d(), '^About PelorinHall$').length === 0, { what: 'the dialog to close' });
});

test('Ctrl+Q ends the program with status 0', async () => {
  key(d(), 'ctrl+q');
  assert.equal(await client.waitExit(), 0);
  assert.equal(geometry(d(), win), null, 'the window is gone');
});
