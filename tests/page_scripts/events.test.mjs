// Page listener registry: registration and delivery scripts built by the
// native side, the page's delivery function and listener removal.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, render } from './harness.mjs';

const REGISTRY = '__internal_unstable_listeners_object_id__';
const DELIVER = '__internal_unstable_listeners_function_id__';

function listen(page, event, listenerId, handler, target = '{"kind":"Window","label":"main"}') {
  const handlerId = page.internals.transformCallback(handler);
  page.run(render('register', event, listenerId, target, handlerId));
  return handlerId;
}

test('registration builds the registry without prototypes', () => {
  const page = createPage();
  const handlerId = listen(page, 'vantle://resize', 3, () => {});
  listen(page, 'vantle://resize', 4, () => {}, '{"kind":"Any"}');
  listen(page, 'vantle://move', 1, () => {});
  const registry = page.run(`window.${REGISTRY}`);
  assert.equal(Object.getPrototypeOf(registry), null);
  assert.equal(Object.getPrototypeOf(registry['vantle://resize']), null);
  assert.deepEqual(Object.getOwnPropertyNames(registry).sort(), ['vantle://move', 'vantle://resize']);
  const record = registry['vantle://resize'][3];
  assert.deepEqual(JSON.parse(JSON.stringify(record)), { target: { kind: 'Window', label: 'main' }, handlerId });
  assert.deepEqual({ ...registry['vantle://resize'][4].target }, { kind: 'Any' });

  const global = page.run(`Object.getOwnPropertyDescriptor(window, '${REGISTRY}')`);
  assert.deepEqual([global.writable, global.enumerable, global.configurable], [false, false, false]);
  const entry = page.run(`Object.getOwnPropertyDescriptor(window.${REGISTRY}, 'vantle://resize')`);
  assert.deepEqual([entry.writable, entry.enumerable, entry.configurable], [false, false, false]);
  const listener = page.run(`Object.getOwnPropertyDescriptor(window.${REGISTRY}['vantle://resize'], '3')`);
  assert.deepEqual([listener.writable, listener.enumerable, listener.configurable], [false, false, true]);

  // The same id registered again replaces the record (the property is configurable).
  const newer = listen(page, 'vantle://resize', 3, () => {});
  assert.equal(page.run(`window.${REGISTRY}['vantle://resize'][3].handlerId`), newer);
});

test('delivery calls the listeners in the order of the ids, skipping unknown ones', () => {
  const page = createPage();
  const calls = [];
  listen(page, 'vantle://resize', 1, (event) => calls.push([1, event.id, event]));
  listen(page, 'vantle://resize', 2, (event) => calls.push([2, event.id, event]));
  listen(page, 'vantle://move', 9, (event) => calls.push([9, event.id, event]));
  page.run(render('deliver', 'vantle://resize', '{"width":800,"height":600}', 2, 77, 1, 9));
  assert.deepEqual(calls.map(([who, id]) => [who, id]), [[2, 2], [1, 1]]);
  // One record object is shared, its id changed for each listener.
  assert.equal(calls[0][2], calls[1][2]);
  assert.equal(calls[0][2].event, 'vantle://resize');
  assert.deepEqual({ ...calls[0][2].payload }, { width: 800, height: 600 });
  assert.deepEqual(page.warnings, []);
});

test('delivery payloads of every JSON kind reach the handler', () => {
  const page = createPage();
  const payloads = [];
  listen(page, 'vantle://theme-changed', 5, (event) => payloads.push(event.payload));
  for (const json of ['null', '"dark"', '1.5', '[1,{"a":"\u2028\'"}]', '{"paths":["/tmp/a b","\\\\x"]}']) {
    page.run(render('deliver', 'vantle://theme-changed', json, 5));
  }
  assert.deepEqual(JSON.parse(JSON.stringify(payloads)),
    [null, 'dark', 1.5, [1, { a: '\u2028\'' }], { paths: ['/tmp/a b', '\\x'] }]);
});

test('delivery without a registry, entry or delivery function does nothing', () => {
  const page = createPage();
  page.run(render('deliver', 'vantle://focus', 'null', 1, 2));
  listen(page, 'vantle://blur', 1, () => assert.fail('wrong event'));
  page.run(render('deliver', 'vantle://focus', 'null', 1));
  assert.deepEqual(page.warnings, []);

  const bare = createPage({ withScripts: false });
  bare.run(render('deliver', 'vantle://focus', 'null', 1));
  assert.equal(bare.run(`typeof window.${DELIVER}`), 'undefined');
});

test('unregisterListener drops the handler and keeps the record', () => {
  const page = createPage();
  const calls = [];
  const handlerId = listen(page, 'vantle://close-requested', 7, (event) => calls.push(event.id));
  page.run(render('deliver', 'vantle://close-requested', 'null', 7));
  page.run(render('unregister', 'vantle://close-requested', 7));
  assert.equal(page.internals.callbacks.has(handlerId), false);
  assert.equal(page.run(`window.${REGISTRY}['vantle://close-requested'][7].handlerId`), handlerId);
  page.run(render('deliver', 'vantle://close-requested', 'null', 7));
  assert.deepEqual(calls, [7]);
  assert.equal(page.warnings.length, 1); // the record's callback is gone
  assert.match(page.warnings[0][0], new RegExp(`callback id ${handlerId}`));

  // Unknown event names and ids, and a missing registry, raise nothing.
  const unregister = page.window.__VANTLE_EVENT_PLUGIN_INTERNALS__.unregisterListener;
  unregister('vantle://nothing', 1);
  unregister('vantle://close-requested', 99);
  createPage().window.__VANTLE_EVENT_PLUGIN_INTERNALS__.unregisterListener('vantle://x', 1);
  createPage({ withScripts: false }).run(render('unregister', 'vantle://x', 1));
});

test('event names are written inside single quotes and cannot break out', () => {
  const page = createPage();
  const calls = [];
  const name = "a'b\\c\u2028d";
  listen(page, name, 1, (event) => calls.push(event.event));
  page.run(render('deliver', name, 'null', 1));
  assert.deepEqual(calls, [name]);
  assert.equal(page.run(`Object.getOwnPropertyNames(window.${REGISTRY})[0]`), name);
});
