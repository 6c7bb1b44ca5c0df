// Test fixtures for the real program: an X display, the local HTTPS test
// origin, and the client started through WebKitWebDriver.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createSession } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BINARY = process.env.PELORINHALL_E2E_BINARY;
export const ORIGIN_PORT = Number(process.env.PELORINHALL_E2E_PORT || 8443);
export const ORIGIN = `https://127.0.0.1:${ORIGIN_PORT}`;

// Polls `check` until it returns a truthy value; fails after `timeoutMs`.
export async function waitFor(check, { timeoutMs = 15000, intervalMs = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await check();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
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

// ---- X display -------------------------------------------------------------

export async function startDisplay({ windowManager = false } = {}) {
  // A display number of its own, away from :0 and from other runs: the web
  // process sandbox reaches the server through /tmp/.X11-unix, which every
  // network namespace shares.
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
    }, { what: 'openbox' }).catch((e) => {
      wm.kill();
      xvfb.kill();
      throw e;
    });
  }
  return {
    display,
    async stop() {
      if (wm) wm.kill();
      xvfb.kill();
      await once(xvfb, 'exit').catch(() => {});
    },
  };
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

// Where the client wrapper keeps the client's exit status and standard
// error for a test, emptied for a new start, with their readers.
function clientFiles(home) {
  const statusFile = path.join(home, 'exit-status');
  const stderrFile = path.join(home, 'stderr.log');
  fs.rmSync(statusFile, { force: true });
  fs.writeFileSync(stderrFile, '');
  return {
    statusFile,
    stderrFile,
    readers: {
      stderr: () => fs.readFileSync(stderrFile, 'utf8'),
      exitStatus: () => (fs.existsSync(statusFile) ? Number(fs.readFileSync(statusFile, 'utf8').trim()) : null),
    },
  };
}

// The environment of a client on `display` with HOME and the XDG folders
// under `home`, started through the client wrapper.
function clientEnvironment(display, home, files) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    PH_E2E_BINARY: BINARY,
    PH_E2E_STATUS_FILE: files.statusFile,
    PH_E2E_STDERR_FILE: files.stderrFile,
  };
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

// Starts the e2e build through WebKitWebDriver on `display`, with HOME and
// the XDG folders under `home` (a fresh temporary folder unless given).
export async function launch({ display, home = tempDir('ph-home-'), env = {} } = {}) {
  if (!BINARY) throw new Error('PELORINHALL_E2E_BINARY is not set');
  const port = await freePort();
  const files = clientFiles(home);
  const driverEnv = { ...clientEnvironment(display, home, files), VANTLE_WEBVIEW_AUTOMATION: 'true', ...env };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env: driverEnv, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  const session = await createSession(base, path.join(here, 'client-wrapper.sh'));
  const client = {
    session,
    home,
    display,
    statusFile: files.statusFile,
    ...files.readers,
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
    async stop() {
      await session.close();
      driver.kill();
      await once(driver, 'exit').catch(() => {});
    },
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

// Starts the e2e build directly, without WebDriver, with HOME and the XDG
// folders under `home`. Its web view is then not controlled by automation:
// WebKit decides some questions itself for automated views (camera and
// microphone among them) that the program must answer here. The page can
// only be watched through what it sends to the test origin.
export function launchPlain({ display, home = tempDir('ph-home-'), env = {} } = {}) {
  if (!BINARY) throw new Error('PELORINHALL_E2E_BINARY is not set');
  const files = clientFiles(home);
  const child = spawn(path.join(here, 'client-wrapper.sh'), [], {
    env: { ...clientEnvironment(display, home, files), ...env },
    stdio: 'ignore',
    detached: true,  // its own process group, so that stop() ends the client too
  });
  const client = {
    home,
    ...files.readers,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      process.kill(-child.pid, 'SIGTERM');
      await once(child, 'exit').catch(() => {});
    },
  };
  return client;
}

// Navigates to `url` and waits until that document has loaded with the page
// scripts in place. WebKitWebDriver now and then answers a navigation made
// while the first page is still loading with a bare 500: it is tried again.
export async function openBridgePage(session, url) {
  await waitFor(() => session.navigate(url).then(() => true), { timeoutMs: 30000, intervalMs: 500, what: 'navigation' });
  await waitFor(async () => (await session.url()) === url
    && session.execute(() => window.isVantle === true && document.readyState === 'complete'), { what: `page scripts at ${url}` });
}

// Runs a command on the test display (xdotool, xprop, wmctrl ...).
export function onDisplay(display, cmd, args) {
  return String(execFileSync(cmd, args, { env: { ...process.env, DISPLAY: display } }));
}

// The X window id of the client's main window.
export async function clientWindowId(display) {
  return waitFor(() => {
    try {
      const ids = onDisplay(display, 'xdotool', ['search', '--name', 'PelorinHall']).trim().split('\n').filter(Boolean);
      return ids[ids.length - 1];
    } catch {
      return null;
    }
  }, { what: 'client window' });
}
