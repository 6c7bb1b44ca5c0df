// New windows as real web applications use them: a document link with a
// new-window target, window.open() filled in after an answer ("Download
// as", exports), a click handler that opens many, the context menu's "Open
// Link in New Window"; and back, forward and reload from the keyboard. The
// client never shows a second window: an address of the window's origin
// loads in the window, one elsewhere goes to the stand-in browser
// registered in the test HOME (at most one per click), and nothing opens
// without a click.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, tempDir, ORIGIN } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, geometry, x, key } from './lib/x11.mjs';
import { goto } from './lib/pages_util.mjs';
import { standInBrowser } from './lib/stand_in_apps.mjs';

const doc = (title) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${title}</title></head>`
  + `<body><h1 id="title">${title}</h1><script>window.loadedAt = performance.timeOrigin;</script></body></html>`;

const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>notebook</title>
<style>body { margin: 0; font: 16px sans-serif } a, button { display: block; margin: 8px; padding: 8px }</style></head><body>
<a id="same" href="/doc/1" target="_blank">a document</a>
<a id="other" href="https://docs.example/guide" target="_blank">the guide</a>
<button id="later">download as</button>
<button id="many">open many</button>
<button id="keep">print preview</button>
<script>
  window.noGesture = window.open('https://docs.example/no-gesture');
  window.errors = [];
  addEventListener('error', (e) => window.errors.push(e.message));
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
  // A window written into and never sent anywhere.
  document.getElementById('keep').addEventListener('click', () => {
    window.kept = window.open();
    window.kept.document.write('<p>preview</p>');
  });
  document.getElementById('many').addEventListener('click', () => {
    window.manyOpened = 0;
    for (let i = 0; i < 200; i += 1) {
      const url = i % 2 ? 'https://flood.example/' + i : 'mailto:flood' + i + '@flood.example';
      if (window.open(url) !== null) window.manyOpened += 1;
    }
  });
</script></body></html>`;

let display, origin, client, handed, win;
const hits = {};

before(async () => {
  display = await openDisplay({ windowManager: true });
  const count = (name, body) => (req, res) => {
    hits[name] = (hits[name] ?? 0) + 1;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body);
  };
  origin = await startOrigin({
    '/nw': PAGE,
    '/doc/1': count('doc1', doc('document 1')),
    '/doc/2': count('doc2', doc('document 2')),
    '/a': doc('page a'),
    '/b': count('b', doc('page b')),
  });
  const home = tempDir('ph-new-windows-');
  ({ handed } = standInBrowser(home));
  client = await launch({ display: display.display, home });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
  win = await mappedClientWindow(display.display);
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

async function openPage() {
  await goto(client.session, `${ORIGIN}/nw`);
}

async function click(id) {
  await client.session.click(await client.session.find(`#${id}`));
}

async function pageShows(url) {
  await waitFor(async () => (await client.session.execute(() => location.href)) === url
    && (await client.session.execute(() => document.readyState)) === 'complete', { what: `the window at ${url}` });
}

// The root coordinates of the middle of element #id (CSS pixels, scale 1).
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

test('a link to a document of the window\'s origin with a new-window target loads in the window', async () => {
  await openPage();
  await click('same');
  await pageShows(`${ORIGIN}/doc/1`);
  assert.deepEqual(handed(), []);
  assert.equal((await client.session.windowHandles()).length, 1);
});

test('window.open() filled in later: no exception, a window object, then the window shows the address', async () => {
  await openPage();
  await client.session.execute((target) => { window.laterTarget = target; }, `${ORIGIN}/doc/2`);
  await click('later');
  await waitFor(() => client.session.execute(() => window.laterWindow === true), { what: 'a window object' });
  await pageShows(`${ORIGIN}/doc/2`);
  assert.deepEqual(handed(), []);
  // The hidden window it was given has gone; there is one window.
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'one window' });

  // The same with an address elsewhere: the stand-in browser gets it, and
  // the page stays, without an error.
  await openPage();
  await client.session.execute(() => { window.laterTarget = 'https://files.example/export.pdf'; });
  await click('later');
  await waitFor(() => handed().includes('https://files.example/export.pdf'), { what: 'the export handed to the desktop' });
  assert.equal(await client.session.url(), `${ORIGIN}/nw`);
  assert.deepEqual(await client.session.execute(() => [window.laterWindow, window.errors]), [true, []]);
});

test('a hidden window that is never sent anywhere goes with the document that opened it', async () => {
  await openPage();
  await click('keep');
  await waitFor(() => client.session.execute(() => window.kept && !window.kept.closed), { what: 'a window held' });
  // WebDriver counts the hidden window among the top-level browsing contexts.
  await waitFor(async () => (await client.session.windowHandles()).length === 2, { what: 'the hidden window counted' });
  await goto(client.session, `${ORIGIN}/a`);
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'one window again' });
  assert.deepEqual(handed(), handed().filter((u) => !u.includes('preview')));
});

test('window.open without a click returns null and opens nothing', async () => {
  await openPage();
  assert.equal(await client.session.execute(() => window.noGesture), null);
  assert.ok(!handed().some((u) => u.includes('no-gesture')));
});

test('one click that calls window.open 200 times opens one thing outside, however it was clicked', async () => {
  const flood = () => handed().filter((u) => u.includes('flood.example'));
  // A click from WebDriver, then one through the display's own input.
  let expected = 0;
  for (const how of ['webdriver', 'pointer']) {
    await openPage();
    if (how === 'webdriver') await click('many');
    else await realClick('many');
    expected += 1;
    await waitFor(() => flood().length >= expected, { what: `the first address handed (${how})` });
    await waitFor(() => client.session.execute(() => window.manyOpened === 0), { what: 'the click handler done' });
  }
  // Anything more would have come by now: the next click's address arrives
  // after the handler's own.
  await openPage();
  await click('other');
  await waitFor(() => handed().includes('https://docs.example/guide'), { what: 'the guide handed' });
  assert.equal(flood().length, 2, flood().join(', '));
});

test('the context menu\'s Open Link in New Window loads a document of the window\'s origin in the window', async () => {
  await openPage();
  const before = hits.doc1 ?? 0;
  await realClick('same', 3);
  // The menu of a link: Open Link, Open Link in New Window, ...
  key(display.display, 'Down', 'Down', 'Return');
  await pageShows(`${ORIGIN}/doc/1`);
  assert.equal(hits.doc1, before + 1);
  assert.ok(!handed().some((u) => u.includes('/doc/1')));
});

test('Alt+Left goes back, Alt+Right forward, F5 reloads', async () => {
  await goto(client.session, `${ORIGIN}/a`);
  await goto(client.session, `${ORIGIN}/b`);
  key(display.display, 'alt+Left');
  await pageShows(`${ORIGIN}/a`);
  key(display.display, 'alt+Right');
  await pageShows(`${ORIGIN}/b`);
  const loads = hits.b;
  const loadedAt = await client.session.execute(() => window.loadedAt);
  key(display.display, 'F5');
  await waitFor(async () => hits.b > loads && (await client.session.execute(() => window.loadedAt)) !== loadedAt,
    { what: 'the page reloaded' });
  // The pointer's back button.
  x(display.display, 'xdotool', 'click', 8);
  await pageShows(`${ORIGIN}/a`);
});
