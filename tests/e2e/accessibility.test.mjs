// The client as a screen reader finds it through AT-SPI, with the web
// process sandboxed: the window by its title, the menu bar and its menus'
// items, and the page's document with its form fields (the web process's
// part of the tree, which reaches the accessibility bus through the
// sandbox's bus proxy). The accessibility bus and its registry run on a
// session bus of the test's own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startOrigin, launch, openBridgePage, waitFor, clientPid, taggedProcesses, ORIGIN } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';
import { startSessionBus } from './lib/notifications.mjs';
import { startAccessibilityBus, accessibleTree } from './lib/assistive.mjs';

const WINDOW_TITLE = 'PelorinHall · Pelorin统一入口';
const FORM = `<!DOCTYPE html><html lang="zh"><head><meta charset="utf-8"><title>登录 sign in</title></head><body>
<h1>登录</h1>
<form><label for="user">用户名 user name</label> <input id="user" name="user">
<button type="button">继续 continue</button></form></body></html>`;

let display, origin, bus, a11y, client;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/form': FORM });
  bus = await startSessionBus();
  a11y = await startAccessibilityBus({ bus });
  client = await launch({ display: display.display, env: { ...bus.env, NO_AT_BRIDGE: null } });
  await client.explain(() => openBridgePage(client.session, `${ORIGIN}/form`));
});

after(async () => {
  await client?.stop();
  await a11y?.stop();
  await bus?.stop();
  await origin?.stop();
  await display?.stop();
});

test('AT-SPI finds the window, the menu bar\'s items, and the page\'s document and form field, the web process sandboxed', async (t) => {
  // The web process runs inside bubblewrap.
  const sandboxed = taggedProcesses(client.tag).some((pid) => {
    try {
      return /^bwrap/.test(fs.readFileSync(`/proc/${pid}/comm`, 'utf8'));
    } catch {
      return false;
    }
  });
  assert.ok(sandboxed, 'a bubblewrap sandbox among the client\'s processes');

  const pid = clientPid(client);
  const has = (tree, role, match) => tree.some((n) => n.role === role && match(n.name));
  let tree = null;
  await waitFor(() => {
    tree = accessibleTree(bus, pid);
    return tree && has(tree, 'frame', (n) => n === WINDOW_TITLE) && has(tree, 'document web', (n) => n.includes('sign in'))
      && has(tree, 'entry', (n) => n.includes('user name'));
  }, { what: 'the window, its menu bar and the page in the accessibility tree', seen: () => JSON.stringify(tree) });
  t.diagnostic(JSON.stringify(tree));

  const frame = tree.find((n) => n.role === 'frame');
  assert.equal(frame.name, WINDOW_TITLE);
  // The menu bar lies in the window, and its menus carry their titles.
  const bar = tree.find((n) => n.role === 'menu bar');
  assert.ok(bar && bar.depth > frame.depth, JSON.stringify(tree));
  // (Help, which has no items, is an item of the bar that opens nothing.)
  const start = tree.indexOf(bar) + 1;
  const end = tree.findIndex((n, i) => i >= start && n.depth <= bar.depth);
  const menus = tree.slice(start, end < 0 ? undefined : end)
    .filter((n) => n.depth === bar.depth + 1 && (n.role === 'menu' || n.role === 'menu item')).map((n) => n.name);
  assert.deepEqual(menus, ['PelorinHall', 'File', 'Edit', 'View', 'Window', 'Help']);
  // The items of a menu: Edit's are the editing commands.
  const items = tree.filter((n) => n.role === 'menu item').map((n) => n.name);
  for (const name of ['Copy', 'Paste', 'Select All']) assert.ok(items.includes(name), `items: ${JSON.stringify(items)}`);
  // The page: its document, a heading, the field with its label's name,
  // and the button.
  const doc = tree.find((n) => n.role === 'document web');
  assert.equal(doc.name, '登录 sign in');
  assert.ok(doc.depth > frame.depth);
  assert.ok(has(tree, 'heading', (n) => n === '登录'), JSON.stringify(tree));
  assert.ok(has(tree, 'entry', (n) => n === '用户名 user name'), JSON.stringify(tree));
  assert.ok(has(tree, 'push button', (n) => n === '继续 continue'), JSON.stringify(tree));
});
