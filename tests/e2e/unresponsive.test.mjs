// A web process that stops answering is noticed, whatever stopped it: under
// the main window the client's own page says so and its Retry brings the
// application back; under a window a page opened, that window goes. A web
// process killed under such a window is noticed too. A WebDriver session
// ends with the web process, so the test attaches a new one each time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launchAttached, waitFor, webProcesses, ORIGIN } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';
import { attachedUntil } from './lib/windows.mjs';

const APP = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>app</title></head><body><p id="p">app page</p>
<a id="doc" href="/doc" target="_blank">a document</a></body></html>`;
const DOC = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>document</title></head><body><p>document</p></body></html>';

let display, origin, client;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/': APP, '/doc': DOC });
  client = await launchAttached({ display: display.display });
  await client.explain(() => waitFor(() => appShown(), { what: 'the application' }));
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

async function appShown() {
  return client.session.execute(() => document.getElementById('p')?.textContent === 'app page').catch(() => false);
}

const attached = (check, what) => attachedUntil(client, check, what);

async function windowCount() {
  await client.reconnect();
  return (await client.session.windowHandles()).length;
}

test('a web process that stops answering under the main window: the client\'s page, then Retry', async () => {
  const pids = await waitFor(() => {
    const found = webProcesses(client);
    return found.length ? found : null;
  }, { what: 'the web process' });
  const started = Date.now();
  for (const pid of pids) process.kill(pid, 'SIGSTOP');
  try {
    const page = await attached(() => client.session.execute(() => document.getElementById('retry') && document.body.innerText),
      'the client\'s page for a page that stopped responding');
    process.stdout.write(`# noticed after ${((Date.now() - started) / 1000).toFixed(1)} s\n`);
    assert.match(page, /PelorinHall 页面没有响应/);
    assert.match(page, /stopped responding/);
  } finally {
    for (const pid of pids) {
      try { process.kill(pid, 'SIGCONT'); } catch { /* ended by the client */ }
    }
  }
  // The process that hung was ended.
  await waitFor(() => pids.every((pid) => !webProcesses(client).includes(pid)), { what: 'the hung process ended' });
  await client.session.click(await client.session.find('#retry'));
  await client.explain(() => waitFor(appShown, { what: 'the application after Retry' }));
  assert.equal(client.exitStatus(), null);
});

// The document window of a link has a web process of its own: the one that
// appeared with it, once its page has loaded.
async function openDocumentWindow() {
  await attached(appShown, 'the application');
  const main = await client.session.windowHandle();
  const before = webProcesses(client);
  await client.session.click(await client.session.find('#doc'));
  let handle;
  await waitFor(async () => {
    handle = (await client.session.windowHandles()).find((h) => h !== main);
    return handle !== undefined;
  }, { what: 'the document window' });
  await client.session.switchToWindow(handle);
  await waitFor(async () => (await client.session.execute(() => document.readyState)) === 'complete', { what: 'the document loaded' });
  const [pid] = await waitFor(() => {
    const added = webProcesses(client).filter((p) => !before.includes(p));
    return added.length === 1 ? added : null;
  }, { what: 'the document window\'s web process' });
  return { pid, handle };
}

async function documentWindowGone(started, what) {

  await client.explain(() => waitFor(async () => (await windowCount().catch(() => 2)) === 1,
    { what: 'the document window gone', timeoutMs: 30000, intervalMs: 250 }));
  process.stdout.write(`# ${what}: noticed after ${((Date.now() - started) / 1000).toFixed(1)} s\n`);
  assert.equal(client.exitStatus(), null);
  assert.equal(await appShown(), true, 'the main window stays');
}

test('a web process killed under a window a page opened: that window goes', async () => {
  const { pid } = await openDocumentWindow();
  const started = Date.now();
  process.kill(pid, 'SIGKILL');
  await documentWindowGone(started, 'killed');
});

test('a page that stops answering in a window a page opened: that window goes', async () => {
  await openDocumentWindow();
  // Its page loops for ever; the engine itself does not notice.
  // (The engine may not get to answer the script that starts the loop.)
  await client.session.execute(() => { setTimeout(() => { for (;;) { /* busy */ } }, 50); }).catch(() => {});
  await documentWindowGone(Date.now(), 'hung');
});
