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
  const record = { runtimeDir, canvas: canvas.display, protocol: null };
  compositors.set(socket, record);
  let protocolStream = null;
  const stop = async () => {
    compositors.delete(socket);
    if (protocolStream) await stopChild(protocolStream);
    await stopChild(weston);
    await canvas.stop();
    fs.rmSync(runtimeDir, { recursive: true, force: true });
  };
  try {
    await waitFor(() => {
      if (weston.exitCode !== null || weston.signalCode !== null) throw new Error(`weston exited: ${fs.readFileSync(log, 'utf8')}`);
      return fs.existsSync(path.join(runtimeDir, socket)) && sceneGraph(socket).views.some((v) => v.layer === BACKGROUND_LAYER);
    }, { what: `weston on ${socket}` });
    // What every client asks and is told from the first client on: which
    // surface has the keyboard and the pointer, and which configure events
    // a client has acknowledged (ProtocolState).
    const file = path.join(runtimeDir, 'protocol.log');
    protocolStream = spawn('weston-debug', ['-o', file, 'proto'], { env: clientToolEnv(socket), stdio: 'ignore' });
    await waitFor(() => fs.existsSync(file), { what: 'the compositor\'s protocol stream' });
    record.protocol = new ProtocolState(file);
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

// ---- what the clients ask and are told ---------------------------------------

// The compositor's protocol stream (weston-debug proto) read as it grows:
// per client (by its address in the stream) its xdg surfaces with their
// wl_surface, title, the last configure the compositor sent and the last one
// the client acknowledged, and the surfaces that have its
// keyboard and pointer. Lines read
//   "[time][proto] client 0x55... ev wl_keyboard@7.enter(3, wl_surface@18, array)".
class ProtocolState {
  constructor(file) {
    this.file = file;
    this.offset = 0;
    this.partial = '';
    this.clients = new Map();
  }

  client(address) {
    let c = this.clients.get(address);
    if (!c) {
      c = { xdgSurfaces: new Map(), toplevels: new Map(), keyboard: null, pointer: null };
      this.clients.set(address, c);
    }
    return c;
  }

  update() {
    const fd = fs.openSync(this.file, 'r');
    try {
      const size = fs.fstatSync(fd).size;
      if (size <= this.offset) return this;
      const buf = Buffer.alloc(size - this.offset);
      fs.readSync(fd, buf, 0, buf.length, this.offset);
      this.offset = size;
      const lines = (this.partial + buf.toString('utf8')).split('\n');
      this.partial = lines.pop();
      for (const line of lines) this.line(line);
    } finally {
      fs.closeSync(fd);
    }
    return this;
  }

  line(line) {
    const m = /\] client (0x[0-9a-f]+) (rq|ev) (\w+)@(\d+)\.(\w+)\((.*)\)$/.exec(line);
    if (!m) return;
    const [, address, dir, iface, idText, name, args] = m;
    const id = Number(idText);
    const c = this.client(address);
    const ref = (type) => Number(new RegExp(`${type}@(\\d+)`).exec(args)?.[1]);
    if (dir === 'rq') {
      if (iface === 'xdg_wm_base' && name === 'get_xdg_surface') {
        const [xs, surface] = [...args.matchAll(/@(\d+)/g)].map((r) => Number(r[1]));
        c.xdgSurfaces.set(xs, { surface, configured: 0, acked: 0, size: null });
      } else if (iface === 'xdg_surface' && name === 'get_toplevel') {
        c.toplevels.set(ref('xdg_toplevel'), { xdgSurface: id, title: null, pendingSize: null });
      } else if (iface === 'xdg_toplevel' && name === 'set_title') {
        const t = c.toplevels.get(id);
        if (t) t.title = args.replace(/^"|"$/g, '');
      } else if (iface === 'xdg_surface' && name === 'ack_configure') {
        const xs = c.xdgSurfaces.get(id);
        if (xs) xs.acked = Number(args);
      } else if (iface === 'xdg_toplevel' && name === 'destroy') {
        c.toplevels.delete(id);
      } else if (iface === 'xdg_surface' && name === 'destroy') {
        c.xdgSurfaces.delete(id);
      }
    } else if (iface === 'xdg_toplevel' && name === 'configure') {
      const t = c.toplevels.get(id);
      if (t) t.pendingSize = args.split(', ').slice(0, 2).map(Number);
    } else if (iface === 'xdg_surface' && name === 'configure') {
      const xs = c.xdgSurfaces.get(id);
      if (xs) {
        xs.configured = Number(args);
        const t = [...c.toplevels.values()].find((top) => top.xdgSurface === id);
        if (t) xs.size = t.pendingSize;
      }
    } else if (iface === 'wl_keyboard' && name === 'enter') {
      c.keyboard = ref('wl_surface');
    } else if (iface === 'wl_keyboard' && name === 'leave') {
      if (c.keyboard === ref('wl_surface')) c.keyboard = null;
    } else if (iface === 'wl_pointer' && name === 'enter') {
      c.pointer = ref('wl_surface');
    } else if (iface === 'wl_pointer' && name === 'leave') {
      if (c.pointer === ref('wl_surface')) c.pointer = null;
    }
  }

  // The client and xdg surface behind the compositor's view `view` (one
  // from sceneGraph): the client with a surface of that number whose
  // toplevel carries the view's title.
  find(view) {
    for (const c of this.clients.values()) {
      for (const [xsId, xs] of c.xdgSurfaces) {
        if (xs.surface !== view.surface) continue;
        const top = [...c.toplevels.values()].find((t) => t.xdgSurface === xsId);
        if (view.title === null || top?.title === view.title) return { client: c, xdgSurface: xs };
      }
    }
    return null;
  }
}

function protocolState(display) {
  const state = compositors.get(display)?.protocol;
  if (!state) throw new Error(`no protocol stream for ${display}`);
  return state.update();
}

// What the compositor has told and been told about the window `id`
// ("pid:surface"): whether it has the keyboard and the pointer, the last
// configure (its serial and size) and the last one the client
// acknowledged. Null while the compositor shows no such window.
export function windowProtocol(display, id) {
  const view = windowView(display, id);
  if (!view) return null;
  const found = protocolState(display).find(view);
  if (!found) return null;
  const { client, xdgSurface } = found;
  return {
    keyboard: client.keyboard === view.surface,
    pointer: client.pointer === view.surface,
    configured: xdgSurface.configured,
    size: xdgSurface.size,
    acked: xdgSurface.acked,
  };
}

// Whether the window `id` has acknowledged every configure the compositor
// sent it. (A configure that changes nothing the client draws is
// acknowledged without a new frame.)
export function windowSettled(display, id) {
  const p = windowProtocol(display, id);
  return p !== null && p.configured > 0 && p.acked === p.configured;
}

// Where the compositor draws the pointer: its cursor view's rectangle, or
// null when it shows none.
export function cursor(display) {
  return sceneGraph(display).views.find((v) => v.role === 'wl_pointer-cursor')?.surfaceBox ?? null;
}

// Moves the window `id` so that its top left corner is at `x`, `y`, as a
// user does with weston's move binding: Super held, the window dragged by
// the pointer. A drag that leaves the window elsewhere (the compositor took
// the press before the window was where it was seen, or lost a motion on a
// busy machine) is followed by another from where it is, until the window
// is there.
export async function dragWindow(display, id, x, y, { attempts = 4 } = {}) {
  let last = null;
  for (let attempt = 1; attempt <= attempts; attempt++) {
    const from = windowView(display, id)?.window;
    if (!from) throw new Error(`no window ${id} to move`);
    if (from.x === x && from.y === y) return;
    const [px, py] = [from.x + Math.min(40, from.width >> 1), from.y + Math.min(40, from.height >> 1)];
    onCanvas(display, 'mousemove', px, py);
    onCanvas(display, 'keydown', 'super', 'mousedown', 1);
    try {
      onCanvas(display, 'mousemove', px + (x - from.x) / 2, py + (y - from.y) / 2);
      onCanvas(display, 'mousemove', px + x - from.x, py + y - from.y);
      const at = await waitFor(() => {
        last = windowView(display, id)?.window ?? null;
        return last && last.x === x && last.y === y;
      }, { timeoutMs: 10000, what: `window ${id} at ${x},${y}` }).catch(() => false);
      if (at) return;
    } finally {
      onCanvas(display, 'mouseup', 1, 'keyup', 'super');
    }
  }
  throw new Error(`window ${id} not at ${x},${y} after ${attempts} drags: last seen ${JSON.stringify(last)}`);
}
