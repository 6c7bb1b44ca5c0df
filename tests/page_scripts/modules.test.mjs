// Module scripts: drag regions of the window module and the print
// replacement of the web view module.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, renderScripts, reply, settle } from './harness.mjs';

const DRAG = 'data-vantle-drag-region';
const START = 'ipc://localhost/plugin%3Awindow%7Cstart_dragging';
const MAXIMIZE = 'ipc://localhost/plugin%3Awindow%7Cinternal_toggle_maximize';

function refusing() {
  return () => reply('"Command plugin:window|start_dragging not allowed by ACL"', { kind: 'error' });
}

// Builds nested elements, outermost first, and returns the innermost.
function chain(page, layers) {
  let parent = page.element('BODY');
  for (const [tag, attributes] of layers) parent = page.element(tag, attributes, parent);
  return parent;
}

test('mousedown on drag regions (linux)', async () => {
  const cases = [
    ['empty attribute on the target', [['DIV', { [DRAG]: '' }]], {}, START],
    ['"true" on the target', [['DIV', { [DRAG]: 'true' }]], {}, START],
    ['child of an empty-attribute region', [['DIV', { [DRAG]: '' }], ['SPAN', {}]], {}, null],
    ['child of a "deep" region', [['DIV', { [DRAG]: 'deep' }], ['P', {}], ['SPAN', {}]], {}, START],
    ['"false" inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['SPAN', { [DRAG]: 'false' }]], {}, null],
    ['BUTTON inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['BUTTON', {}]], {}, null],
    ['BUTTON carrying the attribute', [['DIV', { [DRAG]: 'deep' }], ['BUTTON', { [DRAG]: '' }]], {}, START],
    ['role=button inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['DIV', { role: 'button' }]], {}, null],
    ['role=presentation inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['DIV', { role: 'presentation' }]], {}, START],
    ['tabindex=-1 inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['DIV', { tabindex: '-1' }]], {}, START],
    ['tabindex=0 inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['DIV', { tabindex: '0' }]], {}, null],
    ['contenteditable=false inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['DIV', { contenteditable: 'false' }]], {}, START],
    ['contenteditable (empty) inside a deep region', [['DIV', { [DRAG]: 'deep' }], ['DIV', { contenteditable: '' }]], {}, null],
    ['other value is passed over', [['DIV', { [DRAG]: 'deep' }], ['SPAN', { [DRAG]: 'maybe' }]], {}, START],
    ['no region at all', [['DIV', {}]], {}, null],
    ['secondary button', [['DIV', { [DRAG]: '' }]], { button: 2 }, null],
    ['triple click', [['DIV', { [DRAG]: '' }]], { detail: 3 }, null],
    ['double click toggles maximize', [['DIV', { [DRAG]: '' }]], { detail: 2 }, MAXIMIZE],
  ];
  for (const [what, layers, options, expected] of cases) {
    const page = createPage({ fetchReply: refusing() });
    const target = chain(page, layers);
    const event = page.mouse('mousedown', target, options);
    await settle();
    assert.deepEqual(page.fetches.map((request) => request.url), expected ? [expected] : [], what);
    assert.equal(event.defaultPrevented, expected !== null, what);
    assert.equal(event.stopped, expected !== null, what);
    if (expected) assert.equal(page.fetches[0].body, '{}', what);
  }
});

test('elements that are not HTML elements are passed over', async () => {
  const page = createPage();
  const region = page.element('DIV', { [DRAG]: 'deep' });
  const svg = { tagName: 'BUTTON', parent: region, hasAttribute: () => false, getAttribute: () => null };
  page.mouse('mousedown', svg);
  await settle();
  assert.deepEqual(page.fetches.map((request) => request.url), [START]);
});

test('on linux a mouseup does nothing', async () => {
  const page = createPage();
  const target = page.element('DIV', { [DRAG]: '' });
  page.mouse('mouseup', target, { detail: 2 });
  await settle();
  assert.equal(page.fetches.length, 0);
  assert.equal(page.documentListeners.has('mouseup'), false);
});

test('on macos a double click maximizes on the second mouseup, unless the pointer moved', async () => {
  const page = createPage({ os: 'macos' });
  const target = page.element('DIV', { [DRAG]: '' });
  page.mouse('mousedown', target, { detail: 1 });
  await settle();
  assert.deepEqual(page.fetches.map((request) => request.url), [START]);
  const press = page.mouse('mousedown', target, { detail: 2, x: 5, y: 6 });
  assert.equal(press.defaultPrevented, false);
  page.mouse('mouseup', target, { detail: 2, x: 5, y: 6 });
  await settle();
  assert.deepEqual(page.fetches.map((request) => request.url), [START, MAXIMIZE]);

  page.mouse('mousedown', target, { detail: 2, x: 5, y: 6 });
  page.mouse('mouseup', target, { detail: 2, x: 5, y: 7 });
  await settle();
  assert.equal(page.fetches.length, 2);
});

test('print asks the native side and returns its promise', async () => {
  const page = createPage({ fetchReply: () => reply('"Command plugin:webview|print not allowed by ACL"', { kind: 'error' }) });
  await assert.rejects(page.run('window.print()'), (reason) => reason === 'Command plugin:webview|print not allowed by ACL');
  assert.equal(page.fetches[0].url, 'ipc://localhost/plugin%3Awebview%7Cprint');
  const descriptor = page.run("Object.getOwnPropertyDescriptor(window, 'print')");
  assert.equal(descriptor.writable, true);
});

test('zoom keys change the zoom level when enabled', async () => {
  assert.equal(createPage().documentListeners.size, 1); // drag regions only

  const page = createPage({ withScripts: false });
  page.run('window.addEventListener = (type, listener) => window.zoomListeners.push([type, listener])');
  page.window.zoomListeners = [];
  for (const script of renderScripts(undefined, 'linux', '--zoom')) page.run(script.source);
  const listeners = new Map([...page.window.zoomListeners]);
  const key = (keyName, ctrlKey = true) => listeners.get('keydown')({ key: keyName, ctrlKey, metaKey: false });
  let prevented = 0;
  const wheel = (deltaY, ctrlKey = true) => listeners.get('mousewheel')({ deltaY, ctrlKey, preventDefault: () => { prevented += 1; } });
  key('='); key('+'); key('-', false); key('x'); key('-'); key('0');
  wheel(-1); wheel(3); wheel(3, false);
  for (let i = 0; i < 8; i += 1) key('-');
  await settle();
  const levels = page.fetches.map((request) => JSON.parse(request.body).value);
  assert.equal(page.fetches[0].url, 'ipc://localhost/plugin%3Awebview%7Cset_webview_zoom');
  const expected = [1.2, 1.4, 1.2, 1, 1.2, 1, 0.8, 0.6, 0.4, 0.2, 0.2, 0.2, 0.2, 0.2];
  assert.equal(levels.length, expected.length);
  levels.forEach((level, i) => assert.ok(Math.abs(level - expected[i]) < 1e-9, `${i}: ${level}`));
  assert.equal(prevented, 2);
});
