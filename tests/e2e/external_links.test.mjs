// Addresses the client cannot show go to the desktop's default handlers
// when the user clicked or pressed a key for them: a stand-in browser
// registered in the test HOME (a desktop entry and mimeapps.list) records
// what it is given. Links with a new-window target to another site, a
// window.open elsewhere (its window goes once its address is known), a
// plain mailto: link (the page stays); nothing without a press, at most one
// thing per press (a key held down is one press), what is handed over
// cleaned (no user name or password, no mail attachments), and no other
// scheme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, tempDir, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay, findWindows, x } from './lib/x11.mjs';
import { protocolLog } from './lib/wayland.mjs';
import { pageFocused } from './lib/pages_util.mjs';
import { standInBrowser } from './lib/stand_in_apps.mjs';

const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>links</title></head><body>
<a id="docs" href="https://docs.example/guide?x=1" target="_blank">docs</a>
<a id="mail" href="mailto:help@varnel.example?subject=hi" target="_blank">mail</a>
<a id="file" href="file:///etc/hostname" target="_blank">file</a>
<a id="plainmail" href="mailto:team@varnel.example?subject=hello&attach=/etc/passwd">write to us</a>
<a id="tel" href="tel:+49-30-1234">call us</a>
<a id="password" href="https://alice:secret@docs.example/private" target="_blank">private</a>
<a id="ipc" href="ipc://localhost/plugin%3Aapp%7Cversion" download>ipc</a>
<button id="open">open</button>
<input id="field" autofocus>
<script>
  window.noGesture = window.open('https://docs.example/no-gesture');
  document.getElementById('open').addEventListener('click', () => {
    window.opened = window.open('https://docs.example/from-click') !== null;
  });
  window.keyOpens = 0;
  document.getElementById('field').addEventListener('keydown', () => {
    window.keyOpens += 1;
    window.open('https://docs.example/key-' + window.keyOpens);
  });
</script></body></html>`;

let display, origin, client, handed, proto;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({ '/links': PAGE });
  const home = tempDir('ph-links-');
  ({ handed } = standInBrowser(home, ['http', 'https', 'mailto', 'tel', 'file']));
  // Under Wayland the client's windows are counted in what it asks the compositor for.
  if (WAYLAND) proto = await protocolLog(display.display);
  client = await launch({ display: display.display, home });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
  await client.session.navigate(`${ORIGIN}/links`);
});

after(async () => {
  await client?.stop();
  await proto?.stop();
  await origin?.stop();
  await display?.stop();
});

async function clickAndWaitFor(id, url) {
  const count = () => handed().filter((u) => u === url).length;
  const before = count();
  // A click from WebDriver is a user's click for the page.
  await client.session.click(await client.session.find(`#${id}`));
  await waitFor(() => count() > before, { what: `${url} handed to the desktop` });
}

test('clicked links with a new-window target go to the desktop\'s handler, without a password', async () => {
  await clickAndWaitFor('docs', 'https://docs.example/guide?x=1');
  await clickAndWaitFor('mail', 'mailto:help@varnel.example?subject=hi');
  await clickAndWaitFor('password', 'https://docs.example/private');
  assert.ok(!handed().some((u) => u.includes('secret')), handed().join(', '));
  assert.equal(await client.session.url(), `${ORIGIN}/links`, 'the page stays');
});

test('a plain mailto: or tel: link reaches its program without attachments and the page stays; ipc: leaves nothing', async () => {
  await clickAndWaitFor('plainmail', 'mailto:team@varnel.example?subject=hello');
  await clickAndWaitFor('tel', 'tel:+49-30-1234');
  assert.equal(await client.session.url(), `${ORIGIN}/links`);
  // A link to the bridge's scheme opens nothing and leaves the page where it is.
  await client.session.execute(() => { window.stillHere = true; });
  await client.session.click(await client.session.find('#ipc'));
  await clickAndWaitFor('docs', 'https://docs.example/guide?x=1');
  assert.equal(await client.session.url(), `${ORIGIN}/links`);
  assert.equal(await client.session.execute(() => window.stillHere), true);
});

test('window.open elsewhere in a click handler goes outside; without a click nothing opens', async () => {
  await clickAndWaitFor('open', 'https://docs.example/from-click');
  assert.deepEqual(await client.session.execute(() => [window.opened, window.noGesture]), [true, null]);
  // Its window, held back until its address was known, goes.
  await waitFor(async () => (await client.session.windowHandles()).length === 1, { what: 'one window' });
  // A file: link opens nothing either (clicked before a link that does, so
  // that its turn has passed when the second arrives).
  await client.session.click(await client.session.find('#file'));
  await clickAndWaitFor('docs', 'https://docs.example/guide?x=1');
  assert.ok(!handed().some((u) => u.startsWith('file:') || u.includes('no-gesture')), handed().join(', '));
  // The client never showed a second window.
  if (WAYLAND) {
    assert.equal(proto.requests('xdg_surface', 'get_toplevel').length, 1);
  } else {
    assert.equal(findWindows(display.display, 'PelorinHall').length, 1);
  }
});

test('a key held down opens one thing, however often it repeats', async () => {
  await client.session.execute(() => document.getElementById('field').focus());
  await pageFocused(client.session);
  const before = handed().filter((u) => u.includes('/key-')).length;
  x(display.display, 'xdotool', 'keydown', 'a');
  // Held as long as a user holds a key: the display repeats it meanwhile.
  await waitFor(() => client.session.execute(() => window.keyOpens >= 30), { what: 'the key repeating (about 2 s)', timeoutMs: 30000 })
    .finally(() => x(display.display, 'xdotool', 'keyup', 'a'));
  await waitFor(() => handed().filter((u) => u.includes('/key-')).length > before, { what: 'the first key press handed' });
  // A new press is a new gesture: its address follows the held key's.
  const repeats = await client.session.execute(() => window.keyOpens);
  x(display.display, 'xdotool', 'key', 'b');
  await waitFor(() => handed().some((u) => u === `https://docs.example/key-${repeats + 1}`), { what: 'the next press handed' });
  assert.equal(handed().filter((u) => u.includes('/key-')).length, before + 2, `${handed().join(', ')} ${repeats}`);
});
