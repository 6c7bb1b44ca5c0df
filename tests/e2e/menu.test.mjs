// The menu bar and its keys as a user meets them, under openbox or weston.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startOrigin, launch, waitFor, clientWindowId, tempDir, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { pageFocused, LAYERS_PAGE } from './lib/pages_util.mjs';
import {
  openDisplay, x, key, geometry, netWmState, topLevels, findWindows, screenshot, greyRange, selectedText, unminimize,
  activate, hasKeyboard,
} from './lib/x11.mjs';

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
  await pageFocused(client.session, { display: display.display, win });
  shots = tempDir('ph-menu-');
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

const d = () => display.display;

// The ids of the top-level windows large enough to be a menu that are
// shown now (on X, GTK keeps a closed menu's window, unmapped).
const shownMenus = () => topLevels(d()).filter((w) => w.id !== String(win) && w.width > 50 && w.height > 20
  && geometry(d(), w.id)?.viewable);

// Presses `keys` and waits for the menu they open: a window shown now that
// was not before.
async function openMenu(what, ...keys) {
  const before = new Set(shownMenus().map((w) => w.id));
  key(d(), ...keys);
  return waitFor(() => shownMenus().find((w) => !before.has(w.id)), { what });
}

// F10 opens the first menu of the bar, in the window that has the keyboard.
// It is pressed once the display server says the client's window has it;
// a press that opened nothing (a busy client can take a key so late that
// the compositor refuses the menu's grab) is repeated, again only with the
// keyboard known to be there and no menu shown.
async function openMenuBar() {
  const before = new Set(shownMenus().map((w) => w.id));
  const opened = () => shownMenus().find((w) => !before.has(w.id));
  const seen = () => `keyboard on the window: ${hasKeyboard(d(), win)}; shown: ${JSON.stringify(shownMenus())}`;
  for (let attempt = 1; ; attempt++) {
    await waitFor(() => hasKeyboard(d(), win) || opened(), { what: 'the keyboard on the window', seen });
    if (!opened()) key(d(), 'F10');
    const popup = await waitFor(opened, { timeoutMs: 5000, what: `the first menu (F10 pressed ${attempt} times)`, seen })
      .catch((e) => {
        if (attempt >= 3) throw e;
        return null;
      });
    if (popup) return popup;
  }
}

test('a menu bar sits above the page and opens its first menu with F10', async (t) => {
  const g = geometry(d(), win);
  const [, innerHeight] = await client.session.execute(() => [innerWidth, innerHeight]);
  // The window GTK sizes is the menu bar and the page; above it, under
  // Wayland, the title bar GTK draws itself.
  const titleBar = g.height - (await client.session.windowRect()).height;
  const bar = g.height - titleBar - innerHeight;
  assert.ok(bar > 10 && bar < 60, `menu bar height ${bar}`);
  assert.ok(WAYLAND ? titleBar > 10 && titleBar < 60 : titleBar === 0, `title bar height ${titleBar}`);
  // Let the blank page paint before taking the picture.
  await client.session.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const file = screenshot(d(), win, path.join(shots, 'window.png'));
  t.diagnostic(`screenshot: ${file}`);
  // Menu titles are dark text on the bar; the blank page below is plain white.
  const strip = greyRange(file, { x: 0, y: titleBar, width: 400, height: bar });
  const page = greyRange(file, { x: 0, y: titleBar + bar + 100, width: 400, height: 100 });
  assert.ok(strip.min < 0.5, `menu bar without text: ${JSON.stringify(strip)}`);
  assert.ok(page.min > 0.9, `page region not blank: ${JSON.stringify(page)}`);

  const popup = await openMenuBar();
  t.diagnostic(`first menu: ${popup.width}x${popup.height}+${popup.x}+${popup.y}`);
  // At the bar's left end, just below it. (A Wayland menu's surface has
  // GTK's shadow around it.)
  const slack = WAYLAND ? 10 : 2;
  assert.ok(Math.abs(popup.x - g.x) <= slack && Math.abs(popup.y - (g.y + titleBar + bar)) <= slack + 1,
    `first menu at ${popup.x},${popup.y}; the window at ${g.x},${g.y}, the menu bar ending at ${g.y + titleBar + bar}`);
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

test('F11 toggles full screen, with the page painted over the whole screen', async (t) => {
  const s = client.session;
  const before = geometry(d(), win);
  key(d(), 'F11');
  await waitFor(() => netWmState(d(), win).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'full screen state' });
  await waitFor(async () => (await s.execute(() => innerWidth)) === 1600, { what: 'page as wide as the screen' });
  // The screen below the menu bar is the page (white but for the fields at
  // its top), painted to the corners. (The compositor draws the pointer into
  // its output: a few dark pixels somewhere.)
  await s.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const file = path.join(shots, 'full-screen.png');
  const painted = () => {
    screenshot(d(), 'root', file);
    const corners = [[0, 200], [1560, 200], [0, 960], [1560, 960]]
      .map(([cx, cy]) => greyRange(file, { x: cx, y: cy, width: 40, height: 40 }).min);
    return Math.min(...corners) > 0.9 && greyRange(file, { x: 0, y: 200, width: 1600, height: 800 }).mean > 0.99;
  };
  await waitFor(painted, { what: 'the page over the whole screen' });
  t.diagnostic(`full screen: ${file}`);
  key(d(), 'F11');
  await waitFor(() => !netWmState(d(), win).includes('_NET_WM_STATE_FULLSCREEN'), { what: 'full screen left' });
  await waitFor(async () => JSON.stringify(await s.execute(() => [innerWidth, innerHeight])) === '[1100,760]',
    { what: 'the former size' });
  // The window is back where it was, as large as before.
  await waitFor(() => JSON.stringify(geometry(d(), win)) === JSON.stringify(before),
    { what: `the window back at ${JSON.stringify(before)} (now ${JSON.stringify(geometry(d(), win))})` });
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
  await openMenuBar();
  await openMenu('the Window menu', 'Left');
  key(d(), 'Down', 'Return');
  await waitFor(() => netWmState(d(), win).includes('_NET_WM_STATE_HIDDEN'), { what: 'the window minimized' });
  unminimize(d(), win);
  await waitFor(() => !netWmState(d(), win).includes('_NET_WM_STATE_HIDDEN') && geometry(d(), win)?.viewable,
    { what: 'the window restored' });
  await pageFocused(client.session, { display: d(), win });
});

// The darkest and lightest grey of a root-window rectangle, `inset` pixels
// in from its edges.
function greyOf(rect, name, inset = 4) {
  const file = screenshot(d(), 'root', path.join(shots, `${name}.png`));
  return greyRange(file, { x: rect.x + inset, y: rect.y + inset, width: rect.width - 2 * inset, height: rect.height - 2 * inset });
}

// Opens a menu with `keys` and closes it with Escape; answers the
// popup's rectangle once it is gone.
async function openAndClose(what, open) {
  const popup = await open();
  key(d(), 'Escape', 'Escape');
  await waitFor(() => !geometry(d(), popup.id)?.viewable, { what: `${what} closed` });
  return popup;
}

// An X server without a compositor keeps nothing of what a menu covered; a
// Wayland compositor keeps every surface whole, and there is nothing to see.
test('the page is drawn again where a menu of the bar or the page\'s context menu was',
  { skip: WAYLAND && 'a Wayland compositor keeps what a menu covered' }, async (t) => {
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
      const menu = await openAndClose(`the first menu (${round})`, openMenuBar);
      await waitFor(() => drawn(menu, `menu-closed-${round}`), { timeoutMs: 5000, what: `the page under the first menu (${round})` });
    }
    t.diagnostic(`after a menu: ${path.join(shots, 'menu-closed-3.png')}`);
    x(d(), 'xdotool', 'mousemove', g.x + 600, g.y + 400);
    for (let round = 1; round <= 3; round++) {
      const before = new Set(shownMenus().map((w) => w.id));
      x(d(), 'xdotool', 'click', '3');
      const menu = await waitFor(() => shownMenus().find((w) => !before.has(w.id)), { what: `the context menu (${round})` });
      key(d(), 'Escape', 'Escape');
      await waitFor(() => !geometry(d(), menu.id)?.viewable, { what: `the context menu (${round}) closed` });
      await waitFor(() => drawn(menu, `context-closed-${round}`), { timeoutMs: 5000, what: `the page under the context menu (${round})` });
    }
  });

test('About PelorinHall shows the name and the version', async (t) => {
  // F10 opens the application menu; its first item is About. The keys that
  // choose it wait for the menu.
  await openMenuBar();
  key(d(), 'Down', 'Return');
  const [about] = await waitFor(() => {
    const w = findWindows(d(), '^About PelorinHall$');
    return w.length ? w : null;
  }, { what: 'the About dialog' });
  screenshot(d(), about, path.join(shots, 'about.png'));
  t.diagnostic(`About dialog screenshot: ${path.join(shots, 'about.png')}`);
  // The dialog's labels are selectable: focusing one selects its text.
  const texts = [];
  for (let i = 0; i < 6 && !(texts.includes('PelorinHall') && texts.includes('1.0.0')); i++) {
    key(d(), 'Tab');
    const text = await waitFor(async () => {
      const p = await selectedText(d(), about);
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
  // weston hands the keyboard to no window when a dialog closes.
  await activate(d(), win);
  await pageFocused(client.session, { display: d(), win });
  key(d(), 'ctrl+q');
  assert.equal(await client.waitExit(), 0);
  assert.equal(geometry(d(), win), null, 'the window is gone');
});
