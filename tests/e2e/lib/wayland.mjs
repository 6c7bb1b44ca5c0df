// Wayland helpers: a weston per run with a real seat, what the client asks
// the compositor for (weston's protocol log), and the compositor's own view
// of its windows (weston's scene graph).
//
// weston runs with its X11 back end inside an Xvfb of its own, its canvas:
// the output is one X window at the canvas's top left corner, 1600x1000 like
// the X11 tests' screen, so output and canvas coordinates are the same.
// Keys and pointer events sent to the canvas with xdotool (XTest) reach
// weston as the input of its seat, and weston hands them to the focused
// Wayland client as a user's keyboard and pointer would. The client itself
// never sees the canvas: it gets WAYLAND_DISPLAY and no DISPLAY.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startXvfb, stopChild, waitFor } from './harness.mjs';

const SCREEN = { width: 1600, height: 1000 };

// Compositors started by this process, by socket name: what a client needs
// to reach one, and the X display it draws on.
const compositors = new Map();

// Starts an Xvfb and weston's X11 back end on it (the pixman renderer: no
// GL on the canvas), on a socket of its own in a fresh runtime folder.
// Resolves once the desktop shell has drawn its background, when windows
// get placed and focused. `display` is the socket name, `canvas` the X
// display that carries the output and takes the input.
export async function startCompositor() {
  const runtimeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ph-wl-'));
  fs.chmodSync(runtimeDir, 0o700);
  const socket = `ph-wayland-${process.pid}-${compositors.size}`;
  // No panel (the whole output is the desktop, as on the X11 screen), no
  // screen lock, no on-screen keyboard for text fields.
  const config = path.join(runtimeDir, 'weston.ini');
  fs.writeFileSync(config, '[shell]\npanel-position=none\nlocking=false\n[input-method]\npath=\n');
  const canvas = await startXvfb();
  const env = { ...process.env, XDG_RUNTIME_DIR: runtimeDir, DISPLAY: canvas.display };
  delete env.WAYLAND_DISPLAY;
  const log = path.join(runtimeDir, 'weston.log');
  const weston = spawn('weston', ['--backend=x11-backend.so', '--use-pixman',
    `--width=${SCREEN.width}`, `--height=${SCREEN.height}`, `--socket=${socket}`, `--config=${config}`,
    '--idle-time=0', '--debug', `--log=${log}`], { env, stdio: 'ignore' });
  const stop = async () => {
    compositors.delete(socket);
    await stopChild(weston);
    await canvas.stop();
    fs.rmSync(runtimeDir, { recursive: true, force: true });
  };
  compositors.set(socket, { runtimeDir, canvas: canvas.display });
  try {
    await waitFor(() => {
      if (weston.exitCode !== null || weston.signalCode !== null) throw new Error(`weston exited: ${fs.readFileSync(log, 'utf8')}`);
      return fs.existsSync(path.join(runtimeDir, socket)) && sceneGraph(socket).views.some((v) => v.layer === BACKGROUND_LAYER);
    }, { what: `weston on ${socket}` });
  } catch (e) {
    await stop();
    throw e;
  }
  return { display: socket, canvas: canvas.display, runtimeDir, stop };
}

// The environment that puts a program on the compositor `display` (a
// socket name from startCompositor), or null for an X display.
export function waylandEnv(display) {
  const c = compositors.get(display);
  if (!c) return null;
  return { WAYLAND_DISPLAY: display, XDG_RUNTIME_DIR: c.runtimeDir, GDK_BACKEND: 'wayland' };
}

// The X display that takes the input of the compositor `display`, or
// `display` itself when it is an X display.
export function inputDisplay(display) {
  return compositors.get(display)?.canvas ?? display;
}

function clientToolEnv(display) {
  const env = { ...process.env, ...waylandEnv(display) };
  delete env.DISPLAY;
  return env;
}

// Records the Wayland requests and events of every client of the compositor
// from now on (weston's "proto" debug stream). `text()` is what has come so
// far; `stop()` ends the recording.
export async function protocolLog(display) {
  const file = path.join(compositors.get(display).runtimeDir, `proto-${Date.now()}-${Math.random().toString(36).slice(2)}.log`);
  const child = spawn('weston-debug', ['-o', file, 'proto'], { env: clientToolEnv(display), stdio: 'ignore' });
  await waitFor(() => fs.existsSync(file), { what: 'the protocol log' });
  const text = () => fs.readFileSync(file, 'utf8');
  return {
    text,
    // The argument lists of the requests `request` of interface `iface`
    // made so far, e.g. requests('xdg_toplevel', 'set_title') gives
    // ['"PelorinHall"', ...]; lines read "client 0x... rq xdg_toplevel@14.set_title(...)".
    requests(iface, request) {
      const re = new RegExp(` rq ${iface}@\\d+\\.${request}\\((.*)\\)$`, 'gm');
      return [...text().matchAll(re)].map((m) => m[1]);
    },
    async stop() {
      await stopChild(child);
    },
  };
}

// A PNG of the whole output, as the canvas shows it.
export function screenshot(display, file) {
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: inputDisplay(display) }, stdio: 'ignore' });
  return file;
}

// ---- the compositor's view of its windows ------------------------------------

// weston's layers (desktop shell): full screen windows above the normal ones,
// the desktop's background below. A minimized window is in no layer.
export const FULLSCREEN_LAYER = '0xb0000000';
const BACKGROUND_LAYER = '0x2';

const pair = (s) => s.split(',').map((n) => Number(n.trim()));
function box(line) {
  const m = /\((-?\d+, -?\d+)\) -> \((-?\d+, -?\d+)\)/.exec(line);
  if (!m) return null;
  const [x1, y1] = pair(m[1]);
  const [x2, y2] = pair(m[2]);
  return { x: x1, y: y1, width: x2 - x1, height: y2 - y1 };
}

// weston's scene graph ("weston-debug scene-graph"): the output's rectangle
// and every view, top layer first, as
//   { layer, role, pid, surface, title, appId, surfaceBox, window }
// where `surfaceBox` is the whole surface (GTK's shadows included) and
// `window` the window as a user sees it: the opaque part GTK declares (its
// title bar, menu bar and content), else the whole surface. `id` is
// "pid:surface", which names a window for the other helpers.
export function sceneGraph(display) {
  const text = execFileSync('weston-debug', ['scene-graph'], { env: clientToolEnv(display), timeout: 10000 }).toString();
  const views = [];
  let output = null;
  let layer = null;
  let view = null;
  let inOutput = false;
  for (const line of text.split('\n')) {
    let m;
    if (/^Output \d+ /.test(line)) {
      inOutput = output === null;
    } else if ((m = /^Layer \d+ \(pos (0x[0-9a-f]+)\):$/.exec(line))) {
      inOutput = false;
      layer = m[1];
    } else if ((m = /^\tView \d+ \(role ([^,]+), PID (\d+), surface ID (\d+), (.*), 0x[0-9a-f]+\):$/.exec(line))) {
      const label = /^top-level window '(.*)' of (.*)$/s.exec(m[4]);
      view = {
        layer,
        role: m[1],
        pid: Number(m[2]),
        surface: Number(m[3]),
        id: `${m[2]}:${m[3]}`,
        label: m[4],
        title: label ? label[1] : null,
        appId: label ? label[2] : null,
        surfaceBox: null,
        window: null,
      };
      views.push(view);
    } else if (inOutput && /^\tposition: /.test(line)) {
      output = box(line);
    } else if (view && /^\t\tposition: /.test(line)) {
      view.surfaceBox = box(line);
      view.window = view.surfaceBox;
    } else if (view && /^\t\t\[opaque: /.test(line)) {
      view.window = box(line);
    }
  }
  return { output, views };
}

// The shown toplevel and popup windows, top first.
export function windows(display) {
  return sceneGraph(display).views.filter((v) => v.role === 'xdg_toplevel' || v.role === 'xdg_popup');
}

// The view of the window `id` ("pid:surface"), or null when the compositor
// shows no such window (never mapped, minimized or gone).
export function windowView(display, id) {
  return windows(display).find((v) => v.id === String(id)) ?? null;
}

// Runs `cmd` on the canvas (xdotool input into the compositor).
function onCanvas(display, ...args) {
  execFileSync('xdotool', args.map(String), { env: { ...process.env, DISPLAY: inputDisplay(display) } });
}

// Moves the window `id` so that its top left corner is at `x`, `y`, as a
// user does with weston's move binding: Super held, the window dragged by
// the pointer. Its view follows the pointer exactly.
export async function dragWindow(display, id, x, y) {
  const from = windowView(display, id)?.window;
  if (!from) throw new Error(`no window ${id} to move`);
  const [px, py] = [from.x + Math.min(40, from.width >> 1), from.y + Math.min(40, from.height >> 1)];
  onCanvas(display, 'mousemove', px, py);
  onCanvas(display, 'keydown', 'super', 'mousedown', 1);
  try {
    onCanvas(display, 'mousemove', px + (x - from.x) / 2, py + (y - from.y) / 2);
    onCanvas(display, 'mousemove', px + x - from.x, py + y - from.y);
    await waitFor(() => {
      const w = windowView(display, id)?.window;
      return w && w.x === x && w.y === y;
    }, { what: `window ${id} at ${x},${y}` });
  } finally {
    onCanvas(display, 'mouseup', 1, 'keyup', 'super');
  }
}
