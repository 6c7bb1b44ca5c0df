// File drags from another client (a GTK drag source: over XDND on X, over
// the compositor's data device under Wayland) onto the web view, with a real
// pointer (XTest through xdotool, under Wayland into the compositor's seat)
// under a window manager: the page hears drag-enter, drag-over and drag-drop with the files'
// paths and the pointer's place in the view, or drag-leave when the drag goes
// away without a drop; a text drag, and a drag of web links, are left to the
// page's own handling.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { startOrigin, launch, openBridgePage, waitFor, clientWindowId, tempDir, programEnv, ORIGIN } from './lib/harness.mjs';
import { openDisplay, x, geometry, findWindows, moveWindow } from './lib/x11.mjs';
import { listen, received } from './lib/pages_util.mjs';

const DRAG_SOURCE = process.env.PH_E2E_DRAG_SOURCE;
const EVENTS = ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'].map((e) => `vantle://${e}`);

// The page records its own DOM drag events, to show which drags reach it.
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>file drag</title>
<style>html, body { margin: 0; height: 100%; }</style></head><body>
<script>
  window.__dom = { over: 0, drops: [] };
  addEventListener('dragenter', (e) => e.preventDefault());
  addEventListener('dragover', (e) => { e.preventDefault(); window.__dom.over++; });
  addEventListener('drop', (e) => {
    e.preventDefault();
    window.__dom.drops.push({ types: [...e.dataTransfer.types], text: e.dataTransfer.getData('text/plain') });
  });
</script></body></html>`;

let display, origin, client, win, files;
const sources = [];

// Starts the drag source tool at `place` (WxH+X+Y); its progress lines are
// collected in `lines`. (A Wayland compositor places a new window itself:
// there the window is moved to its place as a user would.)
async function startSource(title, place, args) {
  const child = spawn(DRAG_SOURCE, ['--title', title, '--geometry', place, ...args], {
    env: programEnv(display.display),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const source = {
    lines: [],
    // Waits for a progress line matching `re` after the first `from` lines.
    line(re, from = 0) {
      return waitFor(() => source.lines.slice(from).find((l) => re.test(l)), { what: `"${re.source}" from ${title}` });
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await once(child, 'exit').catch(() => {});
      }
    },
  };
  sources.push(source);
  readline.createInterface({ input: child.stdout }).on('line', (l) => source.lines.push(l));
  await source.line(/^ready \d+$/);
  [source.id] = await waitFor(() => {
    const ids = findWindows(display.display, `^${title}$`);
    return ids.length === 1 && geometry(display.display, ids[0])?.viewable ? ids : null;
  }, { what: `${title} mapped` });
  const [, px, py] = /\+(\d+)\+(\d+)$/.exec(place).map(Number);
  await moveWindow(display.display, source.id, px, py);
  source.geometry = await waitFor(() => {
    const g = geometry(display.display, source.id);
    return g?.x === px && g.y === py ? g : null;
  }, { what: `${title} at ${px},${py}` });
  return source;
}

before(async () => {
  assert.ok(DRAG_SOURCE, 'PH_E2E_DRAG_SOURCE names the drag source tool');
  const dir = fs.realpathSync(tempDir('ph-drag-'));
  files = ['notes.txt', 'a file é ü.txt'].map((name) => path.join(dir, name));
  for (const f of files) fs.writeFileSync(f, 'x');
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/drag': PAGE });
  client = await launch({ display: display.display });
  await openBridgePage(client.session, `${ORIGIN}/drag`);
  win = await clientWindowId(display.display);
  // Top left, clear of the drag sources on the right (x >= 1300).
  await moveWindow(display.display, win, 20, 40);
  await waitFor(() => {
    const g = geometry(display.display, win);
    return g?.viewable && g.x + g.width < 1280;
  }, { what: 'the client window at the top left' });
  for (const e of EVENTS) await listen(client.session, e);
});

after(async () => {
  for (const s of sources) await s.stop();
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

function pointer(...args) {
  x(display.display, 'xdotool', ...args.map(String));
}

// The web view's rectangle in root coordinates: it fills the window below
// the menu bar.
async function viewRect() {
  const g = geometry(display.display, win);
  const [width, height] = await client.session.execute(() => [window.innerWidth, window.innerHeight]);
  return { x: g.x, y: g.y + g.height - height, width, height };
}

// Presses on the middle of `source` and moves the pointer until its drag has
// begun; returns the pointer's root position.
async function beginDrag(source) {
  const g = source.geometry;
  const from = source.lines.length;
  let [px, py] = [g.x + g.width / 2, g.y + g.height / 2].map(Math.round);
  pointer('mousemove', px, py);
  pointer('mousedown', 1);
  await waitFor(() => {
    px -= 4;
    pointer('mousemove', px, py);
    return source.lines.slice(from).includes('drag-begin');
  }, { what: 'the drag begun', intervalMs: 30 });
  return [px, py];
}

// Moves the pointer from `a` to `b` (root coordinates) in `steps` steps.
function glide([ax, ay], [bx, by], steps = 8) {
  for (let i = 1; i <= steps; i++) {
    pointer('mousemove', Math.round(ax + ((bx - ax) * i) / steps), Math.round(ay + ((by - ay) * i) / steps));
  }
  return [bx, by];
}

// Drags what a new drag source offers (`args`) onto the middle of the view
// and drops it there, for a drag the page handles itself; returns what the
// page's drop listener saw.
async function dropOnPage(args, view) {
  await client.session.execute(() => { window.__dom = { over: 0, drops: [] }; });
  const source = await startSource(`ph-page-source-${sources.length}`, '180x120+1300+300', args);
  const from = source.lines.length;
  let at = await beginDrag(source);
  try {
    at = glide(at, [view.x + 500, view.y + 300]);
    await waitFor(() => client.session.execute(() => window.__dom.over > 0), { what: 'the page hearing the drag' });
    // The page's answer (dragover prevented: copy) reaches the source with
    // the status of a later move.
    let nudge = 0;
    await waitFor(() => {
      pointer('mousemove', at[0] + (++nudge % 2), at[1]);
      return source.lines.slice(from).includes('action copy');
    }, { what: 'the page accepting the drag', intervalMs: 100 });
    pointer('mouseup', 1);
    await waitFor(() => client.session.execute(() => window.__dom.drops.length === 1), { what: 'the page\'s drop' });
    await source.line(/^drag-end$/, from);
    return (await client.session.execute(() => window.__dom.drops))[0];
  } finally {
    pointer('mouseup', 1);
    await source.stop();
  }
}

async function events(name) {
  return received(client.session, `vantle://${name}`);
}

const isPosition = (p) => p && Object.keys(p).length === 2 && Number.isFinite(p.x) && Number.isFinite(p.y);

test('dragging two files onto the web view and dropping them: drag-enter, drag-over, drag-drop', async () => {
  const source = await startSource('ph-file-source', '180x120+1300+100', files);
  const view = await viewRect();
  const inView = (p) => isPosition(p) && p.x >= 0 && p.y >= 0 && p.x < view.width && p.y < view.height;
  const from = source.lines.length;
  let at = await beginDrag(source);
  try {
    at = glide(at, [view.x + 700, view.y + 300]);
    const enter = await waitFor(async () => (await events('drag-enter'))[0], { what: 'drag-enter' });
    // Further moves inside the view are reported with the pointer's place
    // relative to the view's top-left corner.
    glide(at, [view.x + 400, view.y + 250], 4);
    await waitFor(async () => (await events('drag-over')).some((e) => e.payload.position.x === 400 && e.payload.position.y === 250),
      { what: 'drag-over at 400,250' });
    // The view took the drag as a copy (XdndStatus back at the source).
    await source.line(/^action copy$/, from);
    pointer('mouseup', 1);
    const drop = await waitFor(async () => (await events('drag-drop'))[0], { what: 'drag-drop' });
    await source.line(/^drag-end$/, from);

    assert.deepEqual(enter.payload.paths, files);
    assert.ok(inView(enter.payload.position), JSON.stringify(enter.payload));
    assert.deepEqual(Object.keys(enter.payload).sort(), ['paths', 'position']);
    assert.deepEqual(drop.payload, { paths: files, position: { x: 400, y: 250 } });
    const overs = await events('drag-over');
    assert.ok(overs.length >= 1);
    for (const o of overs) assert.ok(Object.keys(o.payload).length === 1 && inView(o.payload.position), JSON.stringify(o.payload));
    // The drop was accepted: the source asked for the URI list and saw no failure.
    assert.ok(source.lines.slice(from).includes('data-get text/uri-list'));
    assert.ok(!source.lines.slice(from).some((l) => l.startsWith('drag-failed')), source.lines.join('\n'));
    // A drop is not also a leave.
    assert.deepEqual(await events('drag-leave'), []);
    // The page's own drop handling never saw the file drag.
    assert.deepEqual(await client.session.execute(() => window.__dom), { over: 0, drops: [] });
  } finally {
    pointer('mouseup', 1);
    await source.stop();
  }
});

test('a file drag that leaves without a drop gives drag-leave; a text drag goes to the page alone', async () => {
  const view = await viewRect();
  const outside = [1500, 950];

  // Text only: the page's own listeners get it, the drag events stay silent.
  const dom = await dropOnPage(['--text', 'dragged words'], view);
  assert.equal(dom.text, 'dragged words');
  assert.ok(!dom.types.includes('Files'), JSON.stringify(dom));

  // Files in and out again, released over the bare desktop.
  const source = await startSource('ph-file-source-2', '180x120+1300+500', files.slice(1));
  const from = source.lines.length;
  let at = await beginDrag(source);
  try {
    at = glide(at, [view.x + 600, view.y + 200]);
    await waitFor(async () => (await events('drag-enter')).length === 2, { what: 'the second drag-enter' });
    glide(at, outside);
    const leave = await waitFor(async () => (await events('drag-leave'))[0], { what: 'drag-leave' });
    pointer('mouseup', 1);
    await source.line(/^drag-end$/, from);
    assert.deepEqual(leave.payload, null);
    assert.deepEqual((await events('drag-enter'))[1].payload.paths, files.slice(1));
    assert.ok(source.lines.slice(from).some((l) => l.startsWith('drag-failed')), source.lines.join('\n'));
  } finally {
    pointer('mouseup', 1);
    await source.stop();
  }

  // Over both drags and the drop of the first test: one enter per file drag,
  // one drop, and a single leave (none after the drop, none for the text).
  const counts = {};
  for (const e of ['drag-enter', 'drag-drop', 'drag-leave']) counts[e] = (await events(e)).length;
  assert.deepEqual(counts, { 'drag-enter': 2, 'drag-drop': 1, 'drag-leave': 1 });
});

test('a drag of web links (a URI list without file: URIs) reaches the page as in a browser', async () => {
  const before = {};
  for (const e of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave']) before[e] = (await events(e)).length;
  const dom = await dropOnPage(['--uris', 'https://docs.example/guide'], await viewRect());
  assert.ok(dom.types.includes('text/uri-list'), JSON.stringify(dom));
  assert.ok(!dom.types.includes('Files'), JSON.stringify(dom));
  // No file-drag event for it.
  for (const e of Object.keys(before)) assert.equal((await events(e)).length, before[e], e);
});
