// Wayland helpers: a headless weston per run (its own runtime folder and
// socket), what the client asks the compositor for (weston's protocol log),
// and screenshots through weston's screenshooter.
//
// The headless back end has no seat: there is no pointer or keyboard, and
// weston 10 offers no input emulation to clients. Keys reach the client
// through WebDriver, which hands them to GTK as events of the window.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { stopChild, waitFor } from './harness.mjs';

const SCREEN = { width: 1600, height: 1000 };

// Compositors started by this process, by socket name: what a client needs
// to reach one.
const compositors = new Map();

// Starts weston with its headless back end (the pixman renderer, so that
// screenshots show something) on a socket of its own in a fresh runtime
// folder. Resolves once the socket is there. `display` is the socket name.
export async function startCompositor() {
  const runtimeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ph-wl-'));
  fs.chmodSync(runtimeDir, 0o700);
  const socket = `ph-wayland-${process.pid}-${compositors.size}`;
  // No panel: the whole 1600x1000 output is the desktop, as under Xvfb.
  const config = path.join(runtimeDir, 'weston.ini');
  fs.writeFileSync(config, '[shell]\npanel-position=none\nlocking=false\n');
  const env = { ...process.env, XDG_RUNTIME_DIR: runtimeDir };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const log = path.join(runtimeDir, 'weston.log');
  const weston = spawn('weston', ['--backend=headless-backend.so', '--use-pixman',
    `--width=${SCREEN.width}`, `--height=${SCREEN.height}`, `--socket=${socket}`, `--config=${config}`,
    '--idle-time=0', '--debug', `--log=${log}`], { env, stdio: 'ignore' });
  const stop = async () => {
    compositors.delete(socket);
    await stopChild(weston);
    fs.rmSync(runtimeDir, { recursive: true, force: true });
  };
  try {
    await waitFor(() => {
      if (weston.exitCode !== null || weston.signalCode !== null) throw new Error(`weston exited: ${fs.readFileSync(log, 'utf8')}`);
      return fs.existsSync(path.join(runtimeDir, socket));
    }, { what: `weston socket ${socket}` });
  } catch (e) {
    await stop();
    throw e;
  }
  compositors.set(socket, { runtimeDir });
  return { display: socket, runtimeDir, stop };
}

// The environment that puts a program on the compositor `display` (a
// socket name from startCompositor), or null for an X display.
export function waylandEnv(display) {
  const c = compositors.get(display);
  if (!c) return null;
  return { WAYLAND_DISPLAY: display, XDG_RUNTIME_DIR: c.runtimeDir, GDK_BACKEND: 'wayland' };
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

// A PNG of the whole output, taken with weston-screenshooter.
export function screenshot(display, file) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ph-shot-'));
  execFileSync('weston-screenshooter', [], { env: clientToolEnv(display), cwd: dir, stdio: 'ignore' });
  const png = fs.readdirSync(dir).find((f) => f.endsWith('.png'));
  if (!png) throw new Error('weston-screenshooter wrote no picture');
  fs.renameSync(path.join(dir, png), file);
  fs.rmSync(dir, { recursive: true, force: true });
  return file;
}
