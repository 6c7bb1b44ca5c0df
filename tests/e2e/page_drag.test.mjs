// Drag regions with a real pointer (XTest through xdotool, under Wayland
// into the compositor's seat) under a window manager: a press on an element
// marked data-vantle-drag-region moves the window, a double click toggles
// maximize, and presses elsewhere reach the page as usual. Where the window
// is, and whether it is maximized, is what the window manager or the
// compositor shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, x, geometry, netWmState, activate } from './lib/x11.mjs';

const DRAG_PAGE = `<!DOCTYPE html><html><head><title>drag</title><style>
body { margin: 0; }
#bar { position: fixed; left: 0; top: 0; width: 600px; height: 100px; background: #345; }
#child { position: absolute; left: 300px; top: 20px; width: 100px; height: 60px; background: #567; }
#btn { position: absolute; left: 450px; top: 20px; width: 100px; height: 60px; }
#plain { position: fixed; left: 0; top: 200px; width: 600px; height: 100px; background: #ccc; }
</style></head><body>
<div id="bar" data-vantle-drag-region><span id="child">child</span><button id="btn">button</button></div>
<div id="plain">plain</div>
<script>
  window.__downs = [];
  window.__clicks = [];
  window.__captured = [];
  addEventListener('mousedown', (e) => window.__captured.push(e.target.id + ':' + e.detail), true);
  addEventListener('mousedown', (e) => window.__downs.push(e.target.id + ':' + e.detail));
  addEventListener('click', (e) => window.__clicks.push(e.target.id));
</script></body></html>`;

let display, origin, client, win;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/drag': DRAG_PAGE });
  client = await launch({ display: display.display });
  await client.session.navigate(`${ORIGIN}/drag`);
  win = await mappedClientWindow(display.display);
  await activate(display.display, win);
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// The root coordinates of a point of the page (CSS pixels, scale 1).
async function rootPoint(px, py) {
  const g = geometry(display.display, win);
  const innerHeight = await client.session.execute(() => window.innerHeight);
  return [g.x + px, g.y + (g.height - innerHeight) + py];
}

function pointer(...args) {
  x(display.display, 'xdotool', ...args.map(String));
}

async function pageLog() {
  return client.session.execute(() => ({ downs: window.__downs.slice(), clicks: window.__clicks.slice() }));
}

async function resetLog() {
  await client.session.execute(() => { window.__downs.length = 0; window.__clicks.length = 0; });
}

test('pressing on a drag region and moving the pointer moves the window', async (t) => {
  await resetLog();
  const start = geometry(display.display, win);
  const [px, py] = await rootPoint(100, 50);
  pointer('mousemove', px, py);
  pointer('mousedown', 1);
  try {
    // The page asks for the move asynchronously: keep moving the pointer
    // until the window follows it.
    let step = 0;
    const moving = await waitFor(() => {
      step = Math.min(step + 10, 100);
      pointer('mousemove', px + step, py + step);
      const g = geometry(display.display, win);
      return g.x !== start.x || g.y !== start.y ? g : null;
    }, { what: 'the window following the pointer', intervalMs: 100 });
    // From now on the window follows the pointer exactly.
    const [mx, my] = [px + step, py + step];
    const at = await waitFor(() => {
      const g = geometry(display.display, win);
      pointer('mousemove', mx, my);
      return g.x === geometry(display.display, win).x ? g : null;
    }, { what: 'the window at rest under the pointer' });
    pointer('mousemove', mx + 60, my + 40);
    await waitFor(() => {
      const g = geometry(display.display, win);
      return g.x === at.x + 60 && g.y === at.y + 40;
    }, { what: `the window 60,40 further than ${JSON.stringify(at)} (now ${JSON.stringify(geometry(display.display, win))})` });
    assert.ok(moving.x > start.x && moving.y > start.y);
  } finally {
    pointer('mouseup', 1);
  }
  // The press was taken by the drag region: the page's own listeners on
  // window never saw it.
  assert.deepEqual((await pageLog()).downs, []);
  // The move ended with the release: the next click reaches the page, and
  // the window stays where it was put.
  const end = geometry(display.display, win);
  t.diagnostic(`the window moved from ${start.x},${start.y} to ${end.x},${end.y}`
    + ` (${WAYLAND ? "weston's scene graph" : 'the X server'})`);
  await freshClickCount();
  assert.deepEqual(geometry(display.display, win), end);
});

// Clicks the plain area once, so that the next press on the region starts a
// new click count (presses close in time and place count on).
async function freshClickCount() {
  const before = (await pageLog()).clicks.length;
  const [px, py] = await rootPoint(300, 250);
  pointer('mousemove', px, py);
  pointer('click', 1);
  await waitFor(async () => (await pageLog()).clicks.length > before, { what: 'the click on the plain area' });
}

test('a double click on a drag region toggles maximize', async () => {
  const maximized = () => netWmState(display.display, win).includes('_NET_WM_STATE_MAXIMIZED_VERT');
  for (const want of [true, false]) {
    await freshClickCount();
    await client.session.execute(() => { window.__captured.length = 0; });
    const [px, py] = await rootPoint(100, 50);
    pointer('mousemove', px, py);
    pointer('click', '--repeat', 2, '--delay', 80, 1);
    await waitFor(() => maximized() === want, { what: want ? 'maximized' : 'unmaximized' });
    if (want) assert.ok(netWmState(display.display, win).includes('_NET_WM_STATE_MAXIMIZED_HORZ'));
    // The page saw both presses of the double click, and no more.
    assert.deepEqual(await client.session.execute(() => window.__captured), ['bar:1', 'bar:2']);
  }
});

test('presses outside a region, on a child of a plain region and on a button reach the page; the window stays', async () => {
  await resetLog();
  const start = geometry(display.display, win);
  for (const [id, cx, cy] of [['plain', 100, 250], ['child', 350, 50], ['btn', 500, 50]]) {
    const [px, py] = await rootPoint(cx, cy);
    pointer('mousemove', px, py);
    pointer('click', 1);
    await waitFor(async () => (await pageLog()).clicks.includes(id), { what: `the click on #${id}` });
  }
  const log = await pageLog();
  assert.deepEqual(log.clicks, ['plain', 'child', 'btn']);
  assert.deepEqual(log.downs.map((d) => d.split(':')[0]), ['plain', 'child', 'btn']);
  const end = geometry(display.display, win);
  assert.deepEqual([end.x, end.y], [start.x, start.y]);
});
