// The windows pages open, tried as a hostile page would: a cross-origin
// frame that opens a window to borrow the main window's bridge, a sandboxed
// frame that would load a document of its choosing into the main window, a
// window held back that calls alert(), and a window of the application's
// that shares the main window's message handler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, startOrigin, launch, waitFor, tempDir, ORIGIN, ORIGIN_PORT, BLANK_PAGE, messageTransportPage } from './lib/harness.mjs';
import { goto, invoke } from './lib/pages_util.mjs';
import { closeOtherWindows } from './lib/windows.mjs';

// The same server under another name: another origin, for the frames.
const OTHER_ORIGIN = `https://localhost:${ORIGIN_PORT}`;

// A frame of another origin whose click opens a window and tries the bridge
// there: in the empty window it opened, and in a document of its own.
const OPENER_FRAME = `<!DOCTYPE html><title>frame</title><body><button id="blank">blank</button><button id="own">own</button>
<button id="alert">alert</button><script>
async function tryBridge(w) {
  const seen = { isVantle: w.isVantle, internals: typeof w.__VANTLE_INTERNALS__ };
  try {
    seen.invoke = await w.__VANTLE_INTERNALS__.invoke('plugin:app|version').then((v) => 'carried out ' + v, (e) => 'refused ' + e);
  } catch (e) {
    seen.invoke = 'refused ' + e.message;
  }
  return seen;
}
document.getElementById('blank').onclick = async () => {
  const w = window.open();
  parent.postMessage({ blank: w === null ? 'no window' : await tryBridge(w) }, '*');
};
document.getElementById('own').onclick = () => {
  const w = window.open('${OTHER_ORIGIN}/frame-popup', 'own', 'width=400,height=300');
  addEventListener('message', (e) => { if (e.data.own) parent.postMessage(e.data, '*'); });
  window.ownWindow = w;
};
document.getElementById('alert').onclick = () => {
  const w = window.open();
  const started = performance.now();
  w.alert('from a window nobody sees');
  parent.postMessage({ alertMs: performance.now() - started }, '*');
};
</script></body>`;

const FRAME_POPUP = `<!DOCTYPE html><title>popup of the frame</title><body><script>
const seen = { isVantle: window.isVantle, internals: typeof window.__VANTLE_INTERNALS__, ipc: typeof window.ipc };
opener.postMessage({ own: seen }, '*');
</script></body>`;

const SANDBOXED = `<!DOCTYPE html><title>sandboxed</title><body><button id="go">go</button><script>
document.getElementById('go').onclick = () => { window.open('${ORIGIN}/target'); };
</script></body>`;

const HOST = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>host</title></head><body>
<iframe id="frame" src="${OTHER_ORIGIN}/opener-frame" width="500" height="80"></iframe>
<iframe id="sandboxed" sandbox="allow-scripts allow-popups" src="${OTHER_ORIGIN}/sandboxed" width="500" height="80"></iframe>
<script>
  window.fromFrames = [];
  window.ticks = 0;
  setInterval(() => { window.ticks += 1; }, 100);
  addEventListener('message', (e) => window.fromFrames.push(e.data));
</script></body></html>`;

let display, origin, client, main;

before(async () => {
  display = await startDisplay();
  origin = await startOrigin({
    '/host': HOST,
    '/opener-frame': OPENER_FRAME,
    '/frame-popup': FRAME_POPUP,
    '/sandboxed': SANDBOXED,
    '/target': `<!DOCTYPE html><title>target</title><body><p id="p">target</p></body>`,
    '/message': messageTransportPage,
    '/plain': BLANK_PAGE,
  });
  client = await launch({ display: display.display, home: tempDir('ph-window-boundary-') });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
  main = await client.session.windowHandle();
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

async function clickInFrame(frame, button) {
  const { session } = client;
  await session.switchToFrame(await session.find(`#${frame}`));
  await waitFor(() => session.execute((id) => document.getElementById(id) !== null, button), { what: `the frame's ${button}` });
  await session.click(await session.find(`#${button}`));
  await session.switchToFrame(null);
}

async function fromFrames(key) {
  let found;
  await waitFor(async () => {
    found = (await client.session.execute(() => window.fromFrames)).find((m) => m && key in m);
    return found !== undefined;
  }, { what: `the frame's report of ${key}` });
  return found[key];
}

const closeOthers = () => closeOtherWindows(client.session, main);

test('a window opened by a cross-origin frame has no bridge; the main document\'s granted call is carried out', async () => {
  await goto(client.session, `${ORIGIN}/host`);
  await clickInFrame('frame', 'blank');
  const blank = await fromFrames('blank');
  assert.notEqual(blank.isVantle, true);
  assert.equal(blank.internals, 'undefined');
  assert.match(blank.invoke, /^refused /);
  // A document of the frame's own origin in its window: no bridge either.
  // (A new document: under WebDriver the client tells one click from the
  // next by it.)
  await goto(client.session, `${ORIGIN}/host`);
  await clickInFrame('frame', 'own');
  const own = await fromFrames('own');
  assert.notEqual(own.isVantle, true);
  assert.deepEqual([own.internals, own.ipc], ['undefined', 'undefined']);
  // The main document's own call goes through.
  const call = await invoke(client.session, 'plugin:app|version');
  assert.equal(call.ok, true, JSON.stringify(call));
  await closeOthers();
});

test('a sandboxed frame cannot load a document of its choosing into the main window', async () => {
  await goto(client.session, `${ORIGIN}/host`);
  await clickInFrame('sandboxed', 'go');
  let other;
  await waitFor(async () => {
    other = (await client.session.windowHandles()).find((h) => h !== main);
    return other !== undefined;
  }, { what: 'the frame\'s window' });
  await client.session.switchToWindow(other);
  await waitFor(async () => (await client.session.url()) === `${ORIGIN}/target`, { what: 'the target in a window of its own' });
  assert.equal(await client.session.execute(() => typeof window.__VANTLE_INTERNALS__), 'undefined');
  await client.session.switchToWindow(main);
  assert.equal(await client.session.url(), `${ORIGIN}/host`);
  await closeOthers();
});

test('alert() in a window held back returns at once, and nothing waits on it', async () => {
  await goto(client.session, `${ORIGIN}/host`);
  const ticks = await client.session.execute(() => window.ticks);
  await clickInFrame('frame', 'alert');
  assert.ok(await fromFrames('alertMs') < 2000);
  await waitFor(async () => (await client.session.execute(() => window.ticks)) > ticks + 10, { what: 'the page\'s timers running' });
  await closeOthers();
});

test('posted calls are refused while a window of the application shares the main window\'s message handler', async () => {
  // A page whose policy keeps it off ipc:, so that calls are posted.
  await goto(client.session, `${ORIGIN}/message`);
  assert.equal((await invoke(client.session, 'plugin:app|version')).ok, true);
  // A window of the application without an opener gets the page scripts
  // (the engine shares them) and could post as the main window would.
  await client.session.execute(() => {
    const button = document.createElement('button');
    button.id = 'noopener';
    button.onclick = () => { window.open('/plain', '_blank', 'noopener'); };
    document.body.appendChild(button);
  });
  await client.session.click(await client.session.find('#noopener'));
  await waitFor(async () => (await client.session.windowHandles()).length === 2, { what: 'the other window' });
  const other = (await client.session.windowHandles()).find((h) => h !== main);
  await client.session.switchToWindow(other);
  await waitFor(async () => (await client.session.url()) === `${ORIGIN}/plain`, { what: 'the other window loaded' });
  await client.session.switchToWindow(main);
  const refused = await invoke(client.session, 'plugin:app|version');
  assert.equal(refused.ok, false);
  assert.match(String(refused.error), /sender cannot be told apart/);
  await closeOthers();
  assert.equal((await invoke(client.session, 'plugin:app|version')).ok, true);
});
