// Links that ask for a new window open in the desktop's browser when the
// user clicked them: a stand-in browser registered in the test HOME (a
// desktop entry and mimeapps.list) records what it is given. window.open
// still returns null; a script's window.open without a click, and any
// other scheme, open nothing; the client never has a second window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, tempDir, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay, findWindows } from './lib/x11.mjs';
import { protocolLog } from './lib/wayland.mjs';
import { standInBrowser } from './lib/stand_in_apps.mjs';

const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>links</title></head><body>
<a id="docs" href="https://docs.example/guide?x=1" target="_blank">docs</a>
<a id="mail" href="mailto:help@varnel.example?subject=hi" target="_blank">mail</a>
<a id="file" href="file:///etc/hostname" target="_blank">file</a>
<button id="open">open</button>
<script>
  window.noGesture = window.open('https://docs.example/no-gesture');
  document.getElementById('open').addEventListener('click', () => {
    window.opened = window.open('https://docs.example/from-click');
  });
</script></body></html>`;

let display, origin, client, handed, proto;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({ '/links': PAGE });
  const home = tempDir('ph-links-');
  ({ handed } = standInBrowser(home, ['http', 'https', 'mailto', 'file']));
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

test('clicked links with a new-window target go to the desktop\'s handler', async () => {
  await clickAndWaitFor('docs', 'https://docs.example/guide?x=1');
  await clickAndWaitFor('mail', 'mailto:help@varnel.example?subject=hi');
  assert.equal(await client.session.url(), `${ORIGIN}/links`, 'the page stays');
});

test('window.open in a click handler opens outside and returns null; without a click nothing opens', async () => {
  await clickAndWaitFor('open', 'https://docs.example/from-click');
  assert.deepEqual(await client.session.execute(() => [window.opened, window.noGesture]), [null, null]);
  // A file: link opens nothing either (clicked before a link that does, so
  // that its turn has passed when the second arrives).
  await client.session.click(await client.session.find('#file'));
  await clickAndWaitFor('docs', 'https://docs.example/guide?x=1');
  assert.deepEqual(handed(), ['https://docs.example/guide?x=1', 'mailto:help@varnel.example?subject=hi',
    'https://docs.example/from-click', 'https://docs.example/guide?x=1']);
  // One window, one web view.
  assert.equal((await client.session.windowHandles()).length, 1);
  if (WAYLAND) {
    assert.equal(proto.requests('xdg_surface', 'get_toplevel').length, 1);
  } else {
    assert.equal(findWindows(display.display, 'PelorinHall').length, 1);
  }
});
