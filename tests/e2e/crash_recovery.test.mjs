// When the page's web process dies, the application's page comes back; when
// it dies again and again, the client's own page says so, and its Retry
// brings the application back. A WebDriver session ends with the web
// process, so the test attaches a new one to the running client each time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launchAttached, waitFor, webProcesses, ORIGIN } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';
import { attachedUntil } from './lib/windows.mjs';

let display, origin, client;
let loads = 0;

// Every load of the application's page is counted by the origin.
const APP = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>app</title></head><body><p id="p">app page</p></body></html>';

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({
    '/': (req, res) => {
      loads++;
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(APP);
    },
  });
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

// Kills the client's web process and waits until it has been replaced.
async function killWebProcess() {
  const [pid] = await waitFor(() => {
    const pids = webProcesses(client);
    return pids.length ? pids : null;
  }, { what: 'the web process' });
  process.kill(pid, 'SIGKILL');
  await waitFor(() => !webProcesses(client).includes(pid), { what: `web process ${pid} gone` });
}

const attached = (check, what) => attachedUntil(client, check, what);

test('the web process killed once: the application\'s page is back', async () => {
  const before = loads;
  await killWebProcess();
  await attached(appShown, 'the application after one crash');
  assert.ok(loads > before, 'the page was loaded again from the origin');
  assert.equal(client.exitStatus(), null);
});

// Within a minute of the first test's crash.
test('killed again soon after: the client\'s own page; Retry brings the application back', async () => {
  await killWebProcess();
  const page = await attached(() => client.session.execute(() => document.getElementById('retry') && ({
    text: document.body.innerText, href: document.getElementById('retry').getAttribute('href'),
  })), 'the client\'s page after repeated crashes');
  assert.match(page.text, /PelorinHall 页面意外停止/);
  assert.match(page.text, /stopped unexpectedly/);
  assert.equal(page.href, `${ORIGIN}/`);
  // It waits for the user: no retry of its own.
  assert.doesNotMatch(page.text, /keeps trying/);

  const before = loads;
  await client.session.click(await client.session.find('#retry'));
  await client.explain(() => waitFor(appShown, { what: 'the application after Retry' }));
  assert.equal(loads, before + 1);
  assert.equal(client.exitStatus(), null);
});
