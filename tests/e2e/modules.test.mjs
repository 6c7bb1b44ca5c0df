// The built-in module commands a page may call with the e2e capabilities,
// answered by the real window and web engine: the window queries and the
// maximize toggle (under a window manager), the web view zoom, and what the
// app module tells about the application and its package.
//
// plugin:webview|print is not called here: the engine's print operation
// opens the print dialog, which stays until a user closes it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, startOrigin, launch, waitFor, openBridgePage, ORIGIN, BLANK_PAGE } from './lib/harness.mjs';
import { invoke } from './lib/pages_util.mjs';

let display, origin, client;

before(async () => {
  display = await startDisplay({ windowManager: true });
  origin = await startOrigin({ '/modules': BLANK_PAGE });
  client = await launch({ display: display.display });
  await client.explain(() => openBridgePage(client.session, `${ORIGIN}/modules`));
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

const call = (cmd, payload) => invoke(client.session, cmd, payload);
const value = async (cmd, payload) => {
  const r = await call(cmd, payload);
  assert.equal(r.ok, true, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
};

test('window queries answer for the calling window and for its label', async () => {
  assert.equal(await value('plugin:window|title'), 'PelorinHall · Pelorin统一入口');
  assert.equal(await value('plugin:window|title', { label: 'main' }), 'PelorinHall · Pelorin统一入口');
  const scale = await value('plugin:window|scale_factor');
  assert.equal(scale, 1);
  assert.deepEqual(await value('plugin:window|inner_size'), { width: 1100 * scale, height: 760 * scale });
  // The window manager, or the compositor, gives a new window the keyboard.
  await waitFor(async () => (await call('plugin:window|is_focused')).value === true, { what: 'is_focused true' });
  assert.equal(await value('plugin:window|is_maximized'), false);
  for (const cmd of ['plugin:window|title', 'plugin:window|inner_size', 'plugin:window|is_focused',
    'plugin:window|toggle_maximize']) {
    assert.deepEqual(await call(cmd, { label: 'nope' }), { ok: false, error: 'window not found' }, cmd);
  }
});

test('toggle_maximize maximizes the window and restores it', async () => {
  assert.equal(await value('plugin:window|toggle_maximize'), null);
  await waitFor(async () => (await call('plugin:window|is_maximized')).value === true, { what: 'maximized' });
  // The work area of the 1600x1000 screen: larger than the 1100x760 view.
  await waitFor(async () => {
    const size = await value('plugin:window|inner_size');
    return size.width > 1100 && size.height > 760;
  }, { what: 'a larger inner size' });
  assert.equal(await value('plugin:window|toggle_maximize', { label: 'main' }), null);
  await waitFor(async () => (await call('plugin:window|is_maximized')).value === false, { what: 'restored' });
  await waitFor(async () => {
    const size = await value('plugin:window|inner_size');
    return size.width === 1100 && size.height === 760;
  }, { what: 'the inner size back at 1100x760' });
});

test('set_webview_zoom scales the page; bad levels are refused', async () => {
  const s = client.session;
  const width = () => s.execute(() => window.innerWidth);
  // The page learns of the window's last resize (the test before restores
  // it from maximized) a little after the window system has applied it.
  await waitFor(async () => (await width()) === 1100, { what: 'innerWidth at 1100' });
  try {
    assert.equal(await value('plugin:webview|set_webview_zoom', { value: 2 }), null);
    await waitFor(async () => Math.abs((await width()) - 550) <= 1, { what: 'innerWidth about 550' });
  } finally {
    await value('plugin:webview|set_webview_zoom', { value: 1 });
  }
  await waitFor(async () => (await width()) === 1100, { what: 'innerWidth back at 1100' });
  const invalid = (problem) => ({
    ok: false,
    error: `invalid args \`value\` for command \`set_webview_zoom\`: ${problem}`,
  });
  assert.deepEqual(await call('plugin:webview|set_webview_zoom', { value: 0 }), invalid('expected a finite number above 0'));
  assert.deepEqual(await call('plugin:webview|set_webview_zoom', { value: -2 }), invalid('expected a finite number above 0'));
  assert.deepEqual(await call('plugin:webview|set_webview_zoom', { value: '2' }), invalid('expected a number'));
  assert.deepEqual(await call('plugin:webview|set_webview_zoom', {}), invalid('missing required key value'));
  assert.equal(await width(), 1100);
});

test('the app module names the application, the runtime version and no package kind', async () => {
  assert.equal(await value('plugin:app|identifier'), 'com.varnel.hall');
  assert.equal(await value('plugin:app|vantle_version'), '1.0.0');
  // The e2e build was never packaged: its marker matches no package kind.
  assert.equal(await value('plugin:app|bundle_type'), null);
});
