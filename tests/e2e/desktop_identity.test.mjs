// The client as the desktop sees it: one instance per user (a second start
// under a session bus brings the running window forward and ends with 0;
// without a bus it leaves the website data alone and says why), the process
// name, and the window class the desktop entry names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startOrigin, launch, waitFor, clientPid, tempDir, BINARY, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, geometry, findWindows, x } from './lib/x11.mjs';
import { protocolLog } from './lib/wayland.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const DESKTOP_ENTRY = path.join(here, '../../assets/com.varnel.hall.desktop');
const DRAG_SOURCE = process.env.PH_E2E_DRAG_SOURCE;

let display, origin, bus, busAddress, client, win, proto;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin();
  // A session bus of the test's own (a socket below a temporary folder,
  // which the web process sandbox can mount).
  const dir = tempDir('ph-bus-');
  bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1', `--address=unix:path=${dir}/bus`],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  busAddress = await new Promise((resolve, reject) => {
    readline.createInterface({ input: bus.stdout }).once('line', (l) => resolve(l.trim()));
    bus.once('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  // Under Wayland the window is seen in what the client asks the compositor for.
  if (WAYLAND) proto = await protocolLog(display.display);
  client = await launch({ display: display.display, env: { DBUS_SESSION_BUS_ADDRESS: busAddress } });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
  if (!WAYLAND) win = Number(await mappedClientWindow(display.display));
});

after(async () => {
  await client?.stop();
  await proto?.stop();
  if (bus && bus.exitCode === null) {
    bus.kill();
    await once(bus, 'exit').catch(() => {});
  }
  await origin?.stop();
  await display?.stop();
});

// Starts the program a second time, as a user would (no WebDriver), in the
// first one's environment; resolves with its status and standard error.
async function secondStart(env) {
  const child = spawn(BINARY, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const [code, signal] = await Promise.race([
    once(child, 'exit'),
    new Promise((_, reject) => setTimeout(() => { child.kill(); reject(new Error(`the second start still runs: ${stderr}`)); }, 20000)),
  ]);
  return { code, signal, stderr };
}

function firstEnv(extra) {
  const env = fs.readFileSync(`/proc/${clientPid(client)}/environ`, 'utf8').split('\0').filter(Boolean);
  const out = {};
  for (const kv of env) out[kv.slice(0, kv.indexOf('='))] = kv.slice(kv.indexOf('=') + 1);
  delete out.VANTLE_WEBVIEW_AUTOMATION;
  delete out.WEBKIT_INSPECTOR_SERVER;
  delete out.PH_E2E_STATUS_FILE;
  return { ...out, ...extra };
}

// The client's windows: X ids under X11; under Wayland, the number of
// toplevel surfaces it has made.
const clientWindows = () => (WAYLAND ? proto.requests('xdg_surface', 'get_toplevel').length
  : findWindows(display.display, 'PelorinHall').map(Number));
const oneWindow = () => (WAYLAND ? 1 : [win]);

const activeWindow = () => {
  const m = /window id # (0x[0-9a-f]+)/.exec(x(display.display, 'xprop', '-root', '_NET_ACTIVE_WINDOW'));
  return m ? parseInt(m[1], 16) : null;
};

test('the process keeps its name and the window has the class the desktop entry names', async () => {
  const pid = clientPid(client);
  const comm = execFileSync('ps', ['-o', 'comm=', '-p', String(pid)]).toString().trim();
  assert.equal(comm, path.basename(BINARY).slice(0, 15));  // the kernel keeps 15 bytes
  assert.match(comm, /^pelorinhall/);
  const entry = fs.readFileSync(DESKTOP_ENTRY, 'utf8');
  const wmClass = /^StartupWMClass=(.+)$/m.exec(entry)?.[1];
  assert.equal(wmClass, 'com.varnel.hall');
  assert.equal(path.basename(DESKTOP_ENTRY, '.desktop'), wmClass);
  if (WAYLAND) {
    // The desktop finds the entry, and with it the icon, by the application id.
    await waitFor(() => proto.requests('xdg_toplevel', 'set_app_id').length > 0, { what: 'the application id' });
    assert.deepEqual([...new Set(proto.requests('xdg_toplevel', 'set_app_id'))], [JSON.stringify(wmClass)]);
  } else {
    assert.match(x(display.display, 'xprop', '-id', win, 'WM_CLASS'), new RegExp(`, "${wmClass.replace(/\./g, '\\.')}"$`));
  }
  execFileSync('desktop-file-validate', [DESKTOP_ENTRY]);
});

// weston 10 offers no activation protocol, so a Wayland client cannot bring
// its window forward: there the second start is seen to hand over (below).
const NO_ACTIVATION = WAYLAND && 'a Wayland client cannot raise its window on weston 10 (no activation protocol)';

test('a second start under the session bus brings the running window forward and ends with 0', { skip: NO_ACTIVATION }, async () => {
  // Another window takes the focus, and the client's window is minimised.
  assert.ok(DRAG_SOURCE, 'PH_E2E_DRAG_SOURCE names a small X client');
  const other = spawn(DRAG_SOURCE, ['--title', 'ph-other-window', '--geometry', '300x200+100+100', '--text', 'x'],
    { env: { ...process.env, DISPLAY: display.display }, stdio: 'ignore' });
  try {
    await waitFor(() => findWindows(display.display, 'ph-other-window').length === 1, { what: 'the other window' });
    x(display.display, 'xdotool', 'windowminimize', '--sync', win);
    await waitFor(() => !geometry(display.display, win)?.viewable, { what: 'the client minimised' });
    assert.notEqual(activeWindow(), win);

    const started = Date.now();
    const second = await secondStart(firstEnv({ DBUS_SESSION_BUS_ADDRESS: busAddress }));
    assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.stderr);
    assert.ok(Date.now() - started < 10000);

    await waitFor(() => geometry(display.display, win)?.viewable && activeWindow() === win,
      { what: 'the running window shown and active' });
    assert.deepEqual(findWindows(display.display, 'PelorinHall').map(Number), [win]);
    // The first process runs on, still driven by its WebDriver session.
    assert.equal(client.exitStatus(), null);
    assert.ok((await client.session.url()).startsWith(ORIGIN));
  } finally {
    other.kill();
  }
});

test('Wayland: a second start under the session bus hands over to the running client and ends with 0', { skip: !WAYLAND }, async () => {
  const started = Date.now();
  const second = await secondStart(firstEnv({ DBUS_SESSION_BUS_ADDRESS: busAddress }));
  assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.stderr);
  assert.ok(Date.now() - started < 10000);
  // Still the one window, and the first process runs on, driven by its session.
  assert.equal(clientWindows(), 1);
  assert.equal(client.exitStatus(), null);
  assert.ok((await client.session.url()).startsWith(ORIGIN));
});

test('a second start that finds no session bus leaves the website data alone and says why', async () => {
  const env = firstEnv({});
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const second = await secondStart(env);
  assert.equal(second.code, 101, second.stderr);
  assert.match(second.stderr, /Failed to setup app: PelorinHall is already running for this user: its website data in \S+com\.varnel\.hall is in use by process (\d+)/);
  assert.equal(Number(/in use by process (\d+)/.exec(second.stderr)[1]), clientPid(client));
  assert.deepEqual(clientWindows(), oneWindow());
  assert.equal(client.exitStatus(), null);
  assert.ok((await client.session.url()).startsWith(ORIGIN));
});
