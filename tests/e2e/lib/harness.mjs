// Test fixtures for the real program: a display (an X display, or a Wayland
// compositor with a seat when PH_E2E_DISPLAY_SERVER is "wayland"), the
// local HTTPS test origin, and the client started through WebKitWebDriver,
// whose stop waits until the client and every engine process it started
// have ended.
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createSession } from './webdriver.mjs';
import { startCompositor, waylandEnv, inputDisplay, windows } from './wayland.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BINARY = process.env.PELORINHALL_E2E_BINARY;
export const ORIGIN_PORT = Number(process.env.PELORINHALL_E2E_PORT || 8443);
export const ORIGIN = `https://127.0.0.1:${ORIGIN_PORT}`;

// The display server the tests run under: "x11" (Xvfb, with openbox where
// asked) or "wayland" (weston with a seat, lib/wayland.mjs).
export const DISPLAY_SERVER = process.env.PH_E2E_DISPLAY_SERVER === 'wayland' ? 'wayland' : 'x11';
export const WAYLAND = DISPLAY_SERVER === 'wayland';

// How much longer than on a quiet machine a bounded wait may last: the
// suite runs beside builds and other suites on two cores, where a
// compositor, the engine's processes and the client share them.
// PH_E2E_TIME_SCALE overrides it.
export const TIME_SCALE = Number(process.env.PH_E2E_TIME_SCALE || 3);

// The displays of this process that are running (X displays and the
// compositors' canvases): what a wait that failed shows in its screenshot.
const liveDisplays = new Set();

// When PH_E2E_ARTIFACTS names a folder, a wait that failed leaves a
// screenshot of every display there and names it in its message.
function failureScreenshots(what) {
  const dir = process.env.PH_E2E_ARTIFACTS;
  if (!dir || liveDisplays.size === 0) return '';
  const files = [];
  for (const display of liveDisplays) {
    const name = `${Date.now()}-${display.replace(/\W/g, '')}-${what.replace(/[^\w.-]+/g, '_').slice(0, 80)}.png`;
    try {
      fs.mkdirSync(dir, { recursive: true });
      execFileSync('import', ['-window', 'root', path.join(dir, name)],
        { env: { ...process.env, DISPLAY: display }, stdio: 'ignore', timeout: 20000 });
      files.push(path.join(dir, name));
    } catch {
      // the display is going away
    }
  }
  return files.length ? `\nscreenshots: ${files.join(' ')}` : '';
}

// Polls `check` until it returns a truthy value; fails after `timeoutMs`
// (times TIME_SCALE) with what the check last returned, or what `seen()`
// describes, in its message.
export async function waitFor(check, { timeoutMs = 15000, intervalMs = 50, what = 'condition', seen = null } = {}) {
  const end = Date.now() + timeoutMs * TIME_SCALE;
  let last;
  let lastValue;
  for (;;) {
    try {
      const v = await check();
      if (v) return v;
      lastValue = v;
      last = undefined;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      let detail = last ? `: ${last.message}` : '';
      try {
        if (seen) detail += `; last seen: ${await seen()}`;
        else if (!last && lastValue !== undefined) detail += `; last seen: ${JSON.stringify(lastValue)}`;
      } catch (e) {
        detail += `; last seen: (${e.message})`;
      }
      throw new Error(`timed out waiting for ${what}${detail}${failureScreenshots(what)}`);
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

export function tempDir(prefix = 'ph-e2e-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

async function freePort() {
  const srv = net.createServer();
  srv.listen(0, '127.0.0.1');
  await once(srv, 'listening');
  const { port } = srv.address();
  srv.close();
  await once(srv, 'close');
  return port;
}

// ---- display ---------------------------------------------------------------

// An Xvfb (1600x1000) on a display number of its own, away from :0 and from
// other runs: the web process sandbox reaches the server through
// /tmp/.X11-unix, which every network namespace shares. `display` is ":N".
export async function startXvfb() {
  let xvfb;
  let display;
  for (let attempt = 0; !display; attempt++) {
    const n = 100 + Math.floor(Math.random() * 800);
    if (fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    // -noreset: Xvfb must not restart when its last client goes (a short-lived
    // xprop or xdotool would otherwise race the client's connection).
    xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'], { stdio: 'ignore' });
    const exited = new Promise((resolve) => xvfb.once('exit', () => resolve(false)));
    const ready = waitFor(() => fs.existsSync(`/tmp/.X11-unix/X${n}`), { what: `Xvfb :${n}` }).then(() => true);
    if (await Promise.race([ready, exited])) {
      display = `:${n}`;
    } else if (attempt > 10) {
      throw new Error('Xvfb did not start');
    }
  }
  liveDisplays.add(display);
  return {
    display,
    async stop() {
      liveDisplays.delete(display);
      await stopChild(xvfb);
    },
  };
}

// An X display, or under Wayland a compositor of its own (which is its own
// window manager); `display` names it to launch().
export async function startDisplay({ windowManager = false } = {}) {
  if (WAYLAND) return startCompositor();
  const xvfb = await startXvfb();
  const { display } = xvfb;
  let wm = null;
  if (windowManager) {
    wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
    await waitFor(() => {
      try {
        const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, DISPLAY: display } });
        return /window id/.test(String(out));
      } catch {
        return false;
      }
    }, { what: 'openbox' }).catch(async (e) => {
      await stopChild(wm);
      await xvfb.stop();
      throw e;
    });
  }
  return {
    display,
    async stop() {
      if (wm) await stopChild(wm);
      await xvfb.stop();
    },
  };
}

// The environment every program of the tests starts from: the variables
// through which a desktop reaches into GTK programs are taken out, so that
// a machine with input methods (fcitx5, IBus) or inside a desktop session
// gives the same results as a bare one. GTK's own simple input context
// handles keys (input methods claim every locale: with one installed, GTK
// would pick it under a compositor without text-input support, daemon or
// not), and no accessibility bridge asks the session bus for an
// accessibility bus (and warns when there is none). The input-method test
// sets its own module; the accessibility test takes NO_AT_BRIDGE out again
// (a variable set to null in a client's `env` is left out). The session bus
// and runtime folder are the caller's (clientEnv gives a client its own).
export function pinnedEnv(base = process.env) {
  const env = { ...base };
  for (const name of ['AT_SPI_BUS_ADDRESS', 'GTK_MODULES', 'GTK3_MODULES', 'XMODIFIERS', 'QT_IM_MODULE',
    'XDG_SESSION_TYPE', 'XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION', 'SESSION_MANAGER']) {
    delete env[name];
  }
  env.GTK_IM_MODULE = 'gtk-im-context-simple';
  env.NO_AT_BRIDGE = '1';
  return env;
}

// The environment of a helper program (a GTK window of the tests' own)
// shown on `display`: an X display, or a compositor of startCompositor.
export function programEnv(display, base = process.env) {
  const env = pinnedEnv(base);
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.GDK_BACKEND;
  return { ...env, ...(waylandEnv(display) ?? { DISPLAY: display }) };
}

// ---- HTTPS test origin --------------------------------------------------------

let certCache = null;
function certificate() {
  if (certCache) return certCache;
  const dir = tempDir('ph-cert-');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${dir}/key.pem`,
    '-out', `${dir}/cert.pem`, '-days', '2', '-subj', '/CN=127.0.0.1', '-addext',
    'subjectAltName=IP:127.0.0.1,DNS:localhost'],
  { stdio: 'ignore' });
  certCache = { key: fs.readFileSync(`${dir}/key.pem`), cert: fs.readFileSync(`${dir}/cert.pem`) };
  return certCache;
}

export const BLANK_PAGE = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>test page</title></head><body><p id="p">test page</p></body></html>';

// Serves `routes` (path -> string body, or (req, res) handler); "/" is a
// plain page unless given.
export async function startOrigin(routes = {}) {
  const table = { '/': BLANK_PAGE, ...routes };
  const server = https.createServer(certificate(), (req, res) => {
    const url = new URL(req.url, ORIGIN);
    const route = table[url.pathname];
    if (typeof route === 'function') return route(req, res, url);
    if (typeof route === 'string') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      return res.end(route);
    }
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not found');
  });
  server.listen(ORIGIN_PORT, '127.0.0.1');
  await once(server, 'listening');
  return {
    url: `${ORIGIN}/`,
    routes: table,
    async stop() {
      server.closeAllConnections?.();
      server.close();
    },
  };
}

// A root route for startOrigin that can stop answering: while `whileLocal`
// runs its step, "/" gets 204 No Content, so the local fallback page's
// refresh to the origin comes to nothing and the local page stays.
export function switchableRoot(body = BLANK_PAGE) {
  let noContent = false;
  return {
    route(req, res) {
      if (noContent) {
        res.writeHead(204);
        return res.end();
      }
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      return res.end(body);
    },
    async whileLocal(step) {
      noContent = true;
      try {
        return await step();
      } finally {
        noContent = false;
      }
    },
  };
}

// ---- the client ---------------------------------------------------------------------

// The environment of a client with its HOME and XDG folders under `home`,
// a runtime folder of its own (under Wayland the compositor's, where its
// socket is) and a session bus of its own (`bus`) unless the test gives one,
// so that clients of different tests (and the developer's own PelorinHall
// and desktop) never find each other.
function clientEnv({ display, home, tag, statusFile, stderrFile, env, bus, automation = true }) {
  const runtime = path.join(home, '.runtime');
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const inherited = { ...process.env };
  delete inherited.DBUS_SESSION_BUS_ADDRESS;
  delete inherited.XDG_RUNTIME_DIR;
  const merged = {
    ...programEnv(display, inherited),
    ...(waylandEnv(display) ? {} : { XDG_RUNTIME_DIR: runtime }),
    ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}),
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    ...(automation ? { VANTLE_WEBVIEW_AUTOMATION: 'true' } : {}),
    PH_E2E_BINARY: BINARY,
    PH_E2E_STATUS_FILE: statusFile,
    PH_E2E_STDERR_FILE: stderrFile,
    ...env,
    PH_TEST_RUN: tag,
  };
  for (const [name, value] of Object.entries(merged)) if (value === null) delete merged[name];
  return merged;
}

// A session bus for one client (lib/session-bus.conf: no service is started
// on demand, so a name has an owner only when someone took it), unless the
// test's `env` names one (or sets DBUS_SESSION_BUS_ADDRESS to '' for none:
// the variable is then left out). It is ready when this returns, and does
// not carry the client's run tag: it is stopped once the client's processes
// have ended.
function clientBus(env) {
  if ('DBUS_SESSION_BUS_ADDRESS' in env) return null;
  const dir = tempDir('ph-bus-');
  const address = `unix:path=${dir}/bus`;
  const pid = Number(execFileSync('dbus-daemon', [`--config-file=${path.join(here, 'session-bus.conf')}`, '--fork',
    '--print-pid=1', `--address=${address}`], { env: pinnedEnv(), stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim());
  return {
    address,
    stop() {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // gone already
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

function withoutEmptyBus(env) {
  if (env.DBUS_SESSION_BUS_ADDRESS !== '') return env;
  const copy = { ...env };
  delete copy.DBUS_SESSION_BUS_ADDRESS;
  return copy;
}

// A page whose policy (connect-src 'self') keeps it off ipc:, so that the
// page scripts fall back to the message handler.
export function messageTransportPage(req, res) {
  res.writeHead(200, {
    'content-type': 'text/html; charset=utf-8',
    'cache-control': 'no-store',
    'content-security-policy': "connect-src 'self'",
  });
  res.end(BLANK_PAGE);
}

// Ends a child process of the test (once: an ended child emits no more exit).
export async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill();
  await once(child, 'exit').catch(() => {});
}

async function startDriver(env, args = []) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', ...args], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  return { driver, base };
}

// A tag for the processes of one run (a client, a test program): given to
// the first as PH_TEST_RUN in its environment, it is inherited by every
// process that one starts.
export function runTag() {
  return `${process.pid}-${crypto.randomUUID()}`;
}

// The live processes of the run tagged `tag`: for a client the wrapper, the
// program and the engine's processes (network and web processes, the
// sandbox's bubblewrap and xdg-dbus-proxy), which keep the tag once the
// program has gone and they have been handed to another parent. (A process
// that has ended but not yet been reaped shows an empty environment.)
export function taggedProcesses(tag) {
  const needle = `\0PH_TEST_RUN=${tag}\0`;
  const pids = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (`\0${fs.readFileSync(`/proc/${name}/environ`, 'latin1')}`.includes(needle)) pids.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

// Waits until none of the processes `list()` names is left (a function, so
// that processes that appear meanwhile count too). Whatever still runs after
// a while is asked to end (SIGTERM), then made to (SIGKILL), and named on
// standard error; throws only when even that leaves some. Folders those
// processes write to may be removed only after this.
export async function processesEnded(list, what = 'the processes ended') {
  for (const signal of [null, 'SIGTERM', 'SIGKILL']) {
    if (signal) {
      const left = list();
      process.stderr.write(`${what}: ${signal} to ${left.join(' ')}, still running\n`);
      for (const pid of left) {
        try {
          process.kill(pid, signal);
        } catch {
          // gone meanwhile
        }
      }
    }
    const ended = await waitFor(() => list().length === 0, { timeoutMs: 15000, what }).then(() => true, () => false);
    if (ended) return;
  }
  throw new Error(`${what}: ${list().join(' ')} do not end`);
}

// Runs `start`, which starts processes of the run `tag`; when it fails,
// those that run are ended, and waited for, and the client's bus stopped,
// before the failure goes on.
async function endedOnFailure(tag, bus, start) {
  try {
    return await start();
  } catch (e) {
    for (const pid of taggedProcesses(tag)) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // gone meanwhile
      }
    }
    await processesEnded(() => taggedProcesses(tag), 'the client that did not start ended');
    bus?.stop();
    throw e;
  }
}

function clientRecord({ session, home, display, tag, statusFile, stderrFile, bus, stopAll }) {
  const client = {
    session,
    home,
    display,
    tag,
    statusFile,
    stderr: () => fs.readFileSync(stderrFile, 'utf8'),
    exitStatus: () => (fs.existsSync(statusFile) ? Number(fs.readFileSync(statusFile, 'utf8').trim()) : null),
    async waitExit(timeoutMs = 20000) {
      return waitFor(() => {
        const s = client.exitStatus();
        return s === null ? null : { status: s };
      }, { timeoutMs, what: 'client exit' }).then((r) => r.status);
    },
    // Runs `step`; a failure carries the client's exit status and standard
    // error, which tell why a start-up step timed out.
    async explain(step) {
      try {
        return await step();
      } catch (e) {
        e.message += `\nclient exit status: ${client.exitStatus()}\nclient standard error:\n${client.stderr()}`;
        throw e;
      }
    },
    // Ends the client the way it was started, and resolves once it and its
    // engine processes have all ended.
    async stop() {
      await stopAll(client);
      await processesEnded(() => taggedProcesses(tag), 'the client and its engine processes ended');
      bus?.stop();
    },
  };
  return client;
}

// The files through which the wrapper reports on a client run in `home`,
// and the tag that marks the run's processes.
function clientFiles(home) {
  const statusFile = path.join(home, 'exit-status');
  const stderrFile = path.join(home, 'stderr.log');
  fs.rmSync(statusFile, { force: true });
  fs.writeFileSync(stderrFile, '');
  return { statusFile, stderrFile, tag: runTag() };
}

// Starts the e2e build through WebKitWebDriver on `display`, with HOME and
// the XDG folders under `home` (a fresh temporary folder unless given).
// `acceptInsecureCerts` false: the test origin's certificate reaches the
// program (and fails there).
export async function launch({ display, home = tempDir('ph-home-'), env = {}, acceptInsecureCerts = true, capabilities = {} } = {}) {
  if (!BINARY) throw new Error('PELORINHALL_E2E_BINARY is not set');
  const { statusFile, stderrFile, tag } = clientFiles(home);
  const bus = clientBus(env);
  const { driver, session } = await endedOnFailure(tag, bus, async () => {
    const { driver, base } = await startDriver(clientEnv({ display, home, tag, statusFile, stderrFile, env: withoutEmptyBus(env), bus }));
    return { driver, session: await createSession(base, path.join(here, 'client-wrapper.sh'), [], { acceptInsecureCerts, capabilities }) };
  });
  return clientRecord({
    session, home, display, tag, statusFile, stderrFile, bus,
    async stopAll() {
      await session.close();
      await stopChild(driver);
    },
  });
}

// Starts the e2e build itself (not through the driver) with its inspector
// open, and a WebKitWebDriver attached to it. A WebDriver session ends when
// the page's web process dies; `reconnect()` opens a new one on the same
// running program. `pid` is the program's process id.
export async function launchAttached({ display, home = tempDir('ph-home-'), env = {} } = {}) {
  if (!BINARY) throw new Error('PELORINHALL_E2E_BINARY is not set');
  const { statusFile, stderrFile, tag } = clientFiles(home);
  const inspector = `127.0.0.1:${await freePort()}`;
  const bus = clientBus(env);
  const childEnv = clientEnv({ display, home, tag, statusFile, stderrFile, env: { WEBKIT_INSPECTOR_SERVER: inspector, ...withoutEmptyBus(env) }, bus });
  const program = spawn(path.join(here, 'client-wrapper.sh'), [], { env: childEnv, stdio: 'ignore' });
  let connect, driver, base;
  const { session } = await endedOnFailure(tag, bus, async () => {
    ({ driver, base } = await startDriver(childEnv, [`--target=${inspector}`]));
    connect = () => waitFor(() => createSession(base), { timeoutMs: 30000, intervalMs: 250, what: 'a session on the running client' });
    return { session: await connect() };
  });
  const client = clientRecord({
    session,
    home, display, tag, statusFile, stderrFile, bus,
    async stopAll(c) {
      if (driver.exitCode === null && driver.signalCode === null) await c.session.close();  // closes the window
      await stopChild(driver);
      await waitFor(() => c.exitStatus() !== null, { timeoutMs: 5000, what: 'the client gone' }).catch(() => {
        const pid = clientPid(c);
        if (pid) process.kill(pid, 'SIGTERM');
      });
      await waitFor(() => program.exitCode !== null, { what: 'the client wrapper gone' }).catch(() => program.kill());
    },
  });
  // Ends WebDriver's hold on the program without closing it (the driver
  // goes away). While a session is attached the engine answers a page's
  // beforeunload question itself, and it lets go of the session only some
  // time after the driver has gone: a test of what the engine does without
  // automation starts the client with launchPlain.
  client.detach = () => stopChild(driver);
  // A new driver and session on the running program after detach().
  client.attach = async () => {
    ({ driver, base } = await startDriver(childEnv, [`--target=${inspector}`]));
    client.session = await connect();
    return client.session;
  };
  // The session, or a new one once the old has ended (a live session is
  // kept: deleting it would close the window).
  client.reconnect = async () => {
    const alive = await client.session.url().then(() => true, (e) => !/invalid session id/.test(e.message));
    if (!alive) client.session = await connect();
    return client.session;
  };
  return client;
}

// Makes the test origin's certificate one the system trusts, for clients
// that run without WebDriver (whose acceptInsecureCerts otherwise lets the
// self-signed certificate through): inside the private mount namespace of
// run-isolated.sh, a copy of the system bundle with the certificate added is
// mounted over it. Answers false where that cannot be done (no namespace of
// our own: not root), and the caller skips.
export function trustTestCertificate() {
  const bundle = '/etc/ssl/certs/ca-certificates.crt';
  try {
    if (process.env.PH_E2E_PRIVATE_MOUNTS !== '1') return false;
    const dir = tempDir('ph-trust-');
    fs.writeFileSync(`${dir}/bundle.crt`, Buffer.concat([fs.readFileSync(bundle), certificate().cert]));
    execFileSync('mount', ['--bind', `${dir}/bundle.crt`, bundle], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Starts the e2e build by itself, without WebDriver and not open to
// automation: WebKit decides some questions itself for a web view under
// automation (camera and microphone among them) that the program must
// answer here. The page can only be watched through what it sends to the
// test origin.
export function launchPlain({ display, home = tempDir('ph-home-'), env = {} } = {}) {
  if (!BINARY) throw new Error('PELORINHALL_E2E_BINARY is not set');
  const { statusFile, stderrFile, tag } = clientFiles(home);
  const bus = clientBus(env);
  const program = spawn(path.join(here, 'client-wrapper.sh'), [], {
    env: clientEnv({ display, home, tag, statusFile, stderrFile, env: withoutEmptyBus(env), bus, automation: false }),
    stdio: 'ignore',
    detached: true,  // its own process group, so that stopping it ends the client too
  });
  return clientRecord({
    session: null, home, display, tag, statusFile, stderrFile, bus,
    async stopAll() {
      if (program.exitCode !== null || program.signalCode !== null) return;
      process.kill(-program.pid, 'SIGTERM');
      await once(program, 'exit').catch(() => {});
    },
  });
}

// The process id of the running client (the wrapper's child), or null.
export function clientPid(client) {
  const out = execFileSync('ps', ['-eo', 'pid=,comm=,args=']).toString();
  for (const line of out.split('\n')) {
    const m = /^\s*(\d+)\s+(\S+)\s+(.*)$/.exec(line);
    if (m && m[3].startsWith(BINARY) && fs.existsSync(`/proc/${m[1]}/environ`)
        && fs.readFileSync(`/proc/${m[1]}/environ`, 'utf8').includes(`HOME=${client.home}\0`)) return Number(m[1]);
  }
  return null;
}

// The process ids of the client's web processes (WebKitWebProcess, below
// the sandbox's bubblewrap processes).
export function webProcesses(client) {
  const root = clientPid(client);
  if (!root) return [];
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,comm=']).toString().trim().split('\n')
    .map((l) => l.trim().split(/\s+/)).map(([pid, ppid, comm]) => ({ pid: Number(pid), ppid: Number(ppid), comm }));
  const below = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows) if (below.has(r.ppid) && !below.has(r.pid)) { below.add(r.pid); grew = true; }
  }
  return rows.filter((r) => below.has(r.pid) && r.pid !== root && r.comm.startsWith('WebKitWebProces')).map((r) => r.pid);
}

// Navigates to `url` and waits until that document has loaded with the page
// scripts in place. WebKitWebDriver now and then answers a navigation made
// while the first page is still loading with a bare 500: it is tried again.
export async function openBridgePage(session, url) {
  await waitFor(() => session.navigate(url).then(() => true), { timeoutMs: 30000, intervalMs: 500, what: 'navigation' });
  await waitFor(async () => (await session.url()) === url
    && session.execute(() => window.isVantle === true && document.readyState === 'complete'), { what: `page scripts at ${url}` });
}

// Runs a command on the test display (xdotool, xprop, wmctrl ...); under
// Wayland on the compositor's canvas, where xdotool's keys and pointer
// become the seat's input.
export function onDisplay(display, cmd, args) {
  return String(execFileSync(cmd, args, { env: { ...process.env, DISPLAY: inputDisplay(display) } }));
}

// The X window id of the client's main window, once it is shown (GTK's
// hidden leader window carries the program's name for a moment at start);
// under Wayland the id of its view in the compositor ("pid:surface",
// lib/wayland.mjs).
export async function clientWindowId(display) {
  if (WAYLAND) {
    return waitFor(() => windows(display).find((v) => v.role === 'xdg_toplevel' && v.title?.startsWith('PelorinHall'))?.id,
      { what: 'client window' });
  }
  return waitFor(() => {
    try {
      const ids = onDisplay(display, 'xdotool', ['search', '--onlyvisible', '--name', 'PelorinHall']).trim().split('\n').filter(Boolean);
      return ids[ids.length - 1];
    } catch {
      return null;
    }
  }, { what: 'client window' });
}
