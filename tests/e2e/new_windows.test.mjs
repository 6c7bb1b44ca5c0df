// New windows as real web applications use them: a document link with a
// new-window target, window.open() with an address or filled in after an
// answer ("Download as", exports), a window the page writes into, a click
// handler that opens many, the context menu's "Open Link in New Window";
// the windows' own dialogs and closing; back, forward and reload from the
// keyboard. A document of the application's origin opens in a window of the
// client of its own, with the engine's Referer; an address elsewhere goes
// to the stand-in browser registered in the test HOME; one thing per
// click, nothing without one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, tempDir, ORIGIN } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, geometry, x, key, findWindows, activate } from './lib/x11.mjs';
import { goto, pageFocused } from './lib/pages_util.mjs';
import { standInBrowser } from './lib/stand_in_apps.mjs';
import { closeOtherWindows, otherWindow as otherWindowOf } from './lib/windows.mjs';

const doc = (title, script = '') => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${title}</title></head>`
  + `<body><h1 id="title">${title}</h1><script>window.loadedAt = performance.timeOrigin;${script}</script></body></html>`;

const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>notebook</title>
<style>body { margin: 0; font: 16px sans-serif } a, button { display: block; margin: 8px; padding: 8px }</style></head><body>
<a id="same" href="/doc/1" target="_blank">a document</a>
<a id="other" href="https://docs.example/guide" target="_blank">the guide</a>
<button id="open">view</button>
<button id="later">download as</button>
<button id="write">print preview</button>
<button id="many">open many</button>
<button id="alerting">a window that alerts</button>
<script>
  window.noGesture = window.open('https://docs.example/no-gesture');
  window.errors = [];
  window.ticks = 0;
  setInterval(() => { window.ticks += 1; }, 100);
  addEventListener('error', (e) => window.errors.push(e.message));
  document.getElementById('open').addEventListener('click', () => {
    window.viewed = window.open('/doc/2');
    window.gotWindow = window.viewed !== null && typeof window.viewed === 'object';
  });
  // Opens a window at once, gives it an address once the "server" answered.
  document.getElementById('later').addEventListener('click', () => {
    try {
      const w = window.open();
      window.laterWindow = w !== null && typeof w === 'object';
      setTimeout(() => {
        try {
          w.location = window.laterTarget;
        } catch (e) {
          window.errors.push(String(e));
        }
      }, 300);
    } catch (e) {
      window.errors.push(String(e));
    }
  });
  document.getElementById('write').addEventListener('click', () => {
    window.kept = window.open();
    window.kept.document.write('<title>preview</title><p>preview</p>');
    window.kept.document.close();
  });
  document.getElementById('many').addEventListener('click', () => {
    window.manyOpened = 0;
    for (let i = 0; i < 200; i += 1) {
      const url = i % 2 ? 'https://flood.example/' + i : '/doc/' + i;
      if (window.open(url) !== null) window.manyOpened += 1;
    }
  });
  document.getElementById('alerting').addEventListener('click', () => { window.open('/doc/alert'); });
</script></body></html>`;

let display, origin, client, handed, win, main;
const hits = {};
const referers = {};

before(async () => {
  display = await openDisplay({ windowManager: true });
  const count = (name, body) => (req, res) => {
    hits[name] = (hits[name] ?? 0) + 1;
    referers[name] = req.headers.referer ?? null;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body);
  };
  origin = await startOrigin({
    '/nw': PAGE,
    '/doc/1': count('doc1', doc('document 1')),
    '/doc/2': count('doc2', doc('document 2')),
    '/doc/halt': count('halt', doc('halting', 'setTimeout(() => window.close(), 300);')),
    '/doc/alert': count('alert', doc('alerting', 'setTimeout(() => alert("hello from the window"), 200);')),
    '/a': doc('page a'),
    '/downloads': `<!DOCTYPE html><html><head><meta charset="utf-8"><title>downloads</title></head><body>
<a id="file" href="/file">a file</a><button id="as">download as</button>
<script>document.getElementById('as').onclick = () => { const w = window.open(); setTimeout(() => { w.location = '/file'; }, 300); };</script>
</body></html>`,
    '/file': (req, res) => {
      hits.file = (hits.file ?? 0) + 1;
      res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': 'attachment; filename="notes.txt"' });
      res.end('notes\n');
    },
    '/b': count('b', doc('page b')),
  });
  const home = tempDir('ph-new-windows-');
  ({ handed } = standInBrowser(home));
  client = await launch({ display: display.display, home });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
  win = await mappedClientWindow(display.display);
  main = await client.session.windowHandle();
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// The main window with the notebook page, and no other window.
async function openPage() {
  await closeOthers();
  await client.session.switchToWindow(main);
  await goto(client.session, `${ORIGIN}/nw`);
}

const closeOthers = () => closeOtherWindows(client.session, main);

async function click(id) {
  await client.session.click(await client.session.find(`#${id}`));
}

const otherWindow = () => otherWindowOf(client.session, main);

async function windowShows(handle, url) {
  await client.session.switchToWindow(handle);
  await waitFor(async () => (await client.session.execute(() => location.href)) === url
    && (await client.session.execute(() => document.readyState)) === 'complete', { what: `the window at ${url}` });
}

// The root coordinates of the middle of element #id of the main window (CSS pixels, scale 1).
async function elementPoint(id) {
  const g = geometry(display.display, win);
  const [innerHeight, rect] = await client.session.execute((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [window.innerHeight, { x: r.x + r.width / 2, y: r.y + r.height / 2 }];
  }, id);
  return [Math.round(g.x + rect.x), Math.round(g.y + (g.height - innerHeight) + rect.y)];
}

async function realClick(id, button = 1) {
  const [px, py] = await elementPoint(id);
  x(display.display, 'xdotool', 'mousemove', px, py);
  x(display.display, 'xdotool', 'click', button);
}

test('a link of the application with a new-window target opens a window of its own, with the Referer', async () => {
  await openPage();
  await click('same');
  const handle = await otherWindow();
  await windowShows(handle, `${ORIGIN}/doc/1`);
  assert.equal(referers.doc1, `${ORIGIN}/nw`);
  await waitFor(() => findWindows(display.display, '^document 1 · PelorinHall$').length === 1, { what: 'its window titled by its document' });
  assert.deepEqual(handed(), []);
  await client.session.switchToWindow(main);
  assert.equal(await client.session.url(), `${ORIGIN}/nw`);
  // Ctrl+W closes the window that has the keyboard, not the main one.
  await client.session.switchToWindow(handle);
  await pageFocused(client.session);
  key(display.display, 'ctrl+w');
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'the document window closed' });
});

test('window.open returns the window it opens, and the page can close it; a window can close itself', async () => {
  await openPage();
  await click('open');
  await waitFor(() => client.session.execute(() => window.gotWindow === true), { what: 'a window object' });
  await windowShows(await otherWindow(), `${ORIGIN}/doc/2`);
  assert.equal(referers.doc2, `${ORIGIN}/nw`);
  assert.equal(await client.session.execute(() => window.opener !== null), true);
  await client.session.switchToWindow(main);
  await client.session.execute(() => window.viewed.close());
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'the window closed by its opener' });

  // "Close and Halt": the document closes its own window; the main window
  // stays. (A click of the display's own: under WebDriver the client only
  // guesses where one click ends and the next begins.)
  await client.session.execute(() => { window.laterTarget = '/doc/halt'; });
  await realClick('later');
  await waitFor(() => hits.halt === 1, { what: 'the halting document loaded' });
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'the window closed by itself' });
  assert.equal(await client.session.url(), `${ORIGIN}/nw`);
});

test('window.open() filled in later shows its address; elsewhere the desktop gets it and the window goes', async () => {
  await openPage();
  await client.session.execute((target) => { window.laterTarget = target; }, `${ORIGIN}/doc/2`);
  await click('later');
  await waitFor(() => client.session.execute(() => window.laterWindow === true), { what: 'a window object' });
  await windowShows(await otherWindow(), `${ORIGIN}/doc/2`);
  assert.deepEqual(handed(), []);

  await openPage();
  await client.session.execute(() => { window.laterTarget = 'https://files.example/export.pdf'; });
  await click('later');
  await waitFor(() => handed().includes('https://files.example/export.pdf'), { what: 'the export handed to the desktop' });
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'the held window gone' });
  assert.equal(await client.session.url(), `${ORIGIN}/nw`);
  assert.deepEqual(await client.session.execute(() => [window.laterWindow, window.errors]), [true, []]);
});

test('a window the page writes into shows', async () => {
  await openPage();
  await click('write');
  await waitFor(() => findWindows(display.display, '^preview · PelorinHall$').length === 1, { what: 'the preview window shown' });
});

test('window.open without a click returns null and opens nothing', async () => {
  await openPage();
  assert.equal(await client.session.execute(() => window.noGesture), null);
  assert.ok(!handed().some((u) => u.includes('no-gesture')));
});

test('one click that calls window.open 200 times opens one window, however it was clicked', async () => {
  for (const how of ['webdriver', 'pointer']) {
    await openPage();
    if (how === 'webdriver') await click('many');
    else await realClick('many');
    await waitFor(() => client.session.execute(() => window.manyOpened === 1), { what: `one window opened (${how})` });
    await windowShows(await otherWindow(), `${ORIGIN}/doc/0`);
  }
  assert.ok(!handed().some((u) => u.includes('flood.example')), handed().join(', '));
});

test('alert() in an opened window shows a dialog, and the opener goes on meanwhile', async () => {
  await openPage();
  await click('alerting');
  const handle = await otherWindow();
  await waitFor(() => findWindows(display.display, '^alerting$').length === 1, { what: 'the alert shown as a dialog of the window' });
  await client.session.switchToWindow(main);
  const ticks = await client.session.execute(() => window.ticks);
  await waitFor(async () => (await client.session.execute(() => window.ticks)) > ticks + 5, { what: 'the opener\'s timers running' });
  await client.session.switchToWindow(handle);
  assert.equal(await client.session.execute(() => document.title), 'alerting');
});

test('the context menu\'s Open Link in New Window opens a window of the client', async () => {
  await openPage();
  const before = hits.doc1 ?? 0;
  await realClick('same', 3);
  // The menu of a link: Open Link, Open Link in New Window, ...
  key(display.display, 'Down', 'Down', 'Return');
  await windowShows(await otherWindow(), `${ORIGIN}/doc/1`);
  assert.equal(hits.doc1, before + 1);
  assert.equal(referers.doc1, `${ORIGIN}/nw`);
  assert.ok(!handed().some((u) => u.includes('/doc/1')));
});

test('a link elsewhere with a new-window target goes to the desktop\'s browser', async () => {
  await openPage();
  await click('other');
  await waitFor(() => handed().includes('https://docs.example/guide'), { what: 'the guide handed' });
  assert.equal((await client.session.windowHandles()).length, 1);
});

test('Alt+Left goes back, Alt+Right forward, F5 reloads', async () => {
  await closeOthers();
  await goto(client.session, `${ORIGIN}/a`);
  await goto(client.session, `${ORIGIN}/b`);
  await pageFocused(client.session);
  key(display.display, 'alt+Left');
  await windowShows(main, `${ORIGIN}/a`);
  key(display.display, 'alt+Right');
  await windowShows(main, `${ORIGIN}/b`);
  const loads = hits.b;
  const loadedAt = await client.session.execute(() => window.loadedAt);
  key(display.display, 'F5');
  await waitFor(async () => hits.b > loads && (await client.session.execute(() => window.loadedAt)) !== loadedAt,
    { what: 'the page reloaded' });
  // The pointer's back button.
  x(display.display, 'xdotool', 'click', 8);
  await windowShows(main, `${ORIGIN}/a`);
});

test('Alt+Left right after a download goes back at the first press', async () => {
  for (const how of ['file', 'as']) {
    await closeOthers();
    await goto(client.session, `${ORIGIN}/a`);
    await goto(client.session, `${ORIGIN}/downloads`);
    const files = hits.file ?? 0;
    await click(how);
    await waitFor(() => (hits.file ?? 0) > files, { what: `the download (${how})` });
    await pageFocused(client.session);
    key(display.display, 'alt+Left');
    await windowShows(main, `${ORIGIN}/a`);
  }
  // "Download as": its window has served, and no window is left over.
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'the download window gone' });
});

// Last: it ends the client.
test('closing the main window closes the windows its pages opened and ends the program', async () => {
  await openPage();
  await click('same');
  await windowShows(await otherWindow(), `${ORIGIN}/doc/1`);
  await client.session.switchToWindow(main);
  await activate(display.display, win);
  await pageFocused(client.session);
  key(display.display, 'ctrl+w');
  await client.explain(() => waitFor(() => client.exitStatus() !== null, { what: 'the client ended' }));
  assert.equal(client.exitStatus(), 0);
  assert.deepEqual(findWindows(display.display, 'PelorinHall'), []);
});
