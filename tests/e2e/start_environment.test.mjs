// The client starts in whatever environment a desktop hands it: where the
// environment names something for the engine's sandbox that is not there
// (an accessibility bus whose folder went with an old profile, a session
// bus that has ended, a runtime folder or a library folder that does not
// exist), the client leaves it out for the run with one line on standard
// error, and the window is shown with the page loaded. A bare sandboxed
// WebKitGTK program in the same environment shows that it is a real fault:
// the engine ends it (SIGTRAP). A read-only home folder starts too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { startOrigin, launch, launchPlain, trustTestCertificate, waitFor, tempDir, clientWindowId, programEnv, stopChild,
  processesEnded, taggedProcesses, runTag, BLANK_PAGE, BINARY, ORIGIN, WAYLAND } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';
import { startSessionBus } from './lib/notifications.mjs';

// The bare engine program: a window with one web view, nothing else
// (bench/baseline/bare_webview.c), its web process sandboxed.
const BARE = process.env.PH_E2E_BARE_WEBVIEW
  ?? path.join(path.dirname(BINARY ?? '.'), '../tests/e2e/ph_e2e_bare_webview');

// What must never reach standard error raw: C0 but tab and newline, DEL,
// C1, the line and paragraph separators, the bidi controls.
const FORBIDDEN = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/u;

let display, origin;
// Loads of the test page, as the page itself reports them.
let loads = 0;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({
    '/': BLANK_PAGE.replace('</body>', "<script>addEventListener('load', () => fetch('/loaded', { method: 'POST' }))</script></body>"),
    '/loaded': (req, res) => {
      loads += 1;
      res.end('ok');
    },
  });
});

after(async () => {
  await origin?.stop();
  await display?.stop();
});

// Starts the client with `env` on top of the usual test environment and
// waits until its window is shown and the test origin's page has loaded.
async function startsAndLoads(env, home) {
  const client = await launch({ display: display.display, env, ...(home ? { home } : {}) });
  try {
    await client.explain(async () => {
      await clientWindowId(display.display);
      await waitFor(async () => (await client.session.url()).startsWith(ORIGIN)
        && client.session.execute(() => document.readyState === 'complete' && document.getElementById('p')?.textContent === 'test page'),
      { timeoutMs: 30000, what: 'the page loaded' });
    });
    const stderr = client.stderr();
    assert.doesNotMatch(stderr, FORBIDDEN);
    return stderr;
  } finally {
    await client.stop();
  }
}

// Runs the bare sandboxed program in `env` until it ends by itself or has
// run for `ms`; resolves with its signal (null while it still ran).
async function bareProgram(env, ms = 20000) {
  const tag = runTag();
  const child = spawn(BARE, [`${ORIGIN}/`], {
    env: { ...programEnv(display.display), BARE_WEBVIEW_SANDBOX: '1', ...env, PH_TEST_RUN: tag },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const ended = once(child, 'exit').then(([, signal]) => signal);
  const signal = await Promise.race([ended, new Promise((r) => setTimeout(() => r(null), ms))]);
  await stopChild(child);
  await processesEnded(() => taggedProcesses(tag), 'the bare program and its engine processes ended');
  return { signal, stderr };
}

test('a stale accessibility bus: the client starts without accessibility, the bare program aborts', async (t) => {
  // A session whose accessibility bus was started for an old profile, whose
  // folder has gone since (a new profile): the bus's service still answers
  // its address.
  const bus = await startSessionBus();
  const oldHome = tempDir('ph-old-profile-');
  const launcherEnv = { ...programEnv(display.display), ...bus.env, HOME: oldHome };
  delete launcherEnv.XDG_RUNTIME_DIR;
  const launcher = spawn('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env: launcherEnv, stdio: 'ignore' });
  t.after(async () => {
    await stopChild(launcher);
    await bus.stop();
    fs.rmSync(oldHome, { recursive: true, force: true });
  });
  const socketDir = path.join(oldHome, '.cache/at-spi');
  await waitFor(() => fs.existsSync(socketDir) && fs.readdirSync(socketDir).length > 0, { what: 'the accessibility bus' });
  fs.rmSync(socketDir, { recursive: true, force: true });

  const bare = await bareProgram(bus.env);
  assert.equal(bare.signal, 'SIGTRAP', `the bare program ran on:\n${bare.stderr}`);
  assert.match(bare.stderr, /Failed to fully launch dbus-proxy/);

  const stderr = await startsAndLoads(bus.env);
  assert.match(stderr, /PelorinHall: accessibility is off for this run: its bus "unix:path=[^"]*\/\.cache\/at-spi\/[^"]*" \(the (session bus's accessibility service|display's AT_SPI_BUS)\) is not there\n/);
  assert.equal(stderr.match(/accessibility is off/g).length, 1);
});

test('an accessibility bus named in the environment that is not there', async () => {
  const gone = tempDir('ph-gone-');
  fs.rmSync(gone, { recursive: true });
  const env = { AT_SPI_BUS_ADDRESS: `unix:path=${gone}/at-spi/bus` };
  const bare = await bareProgram(env);
  assert.equal(bare.signal, 'SIGTRAP', `the bare program ran on:\n${bare.stderr}`);
  const stderr = await startsAndLoads(env);
  assert.match(stderr, /accessibility is off for this run: its bus "unix:path=[^"]*" \(AT_SPI_BUS_ADDRESS\) is not there/);
});

test('a session bus that has ended', async () => {
  const gone = tempDir('ph-gone-');
  fs.rmSync(gone, { recursive: true });
  const env = { DBUS_SESSION_BUS_ADDRESS: `unix:path=${gone}/bus` };
  const bare = await bareProgram(env);
  assert.equal(bare.signal, 'SIGTRAP', `the bare program ran on:\n${bare.stderr}`);
  const stderr = await startsAndLoads(env);
  assert.match(stderr, /PelorinHall: the session bus "unix:path=[^"]*\/bus" is not there \(no "[^"]*"\): this run goes without a session bus\n/);
});

// Under Wayland the compositor's socket is in the runtime folder: without
// that folder there is no display to start on (GTK 3 does not take a
// socket's whole path in WAYLAND_DISPLAY either).
test('a runtime folder that does not exist is neither used nor made', { skip: WAYLAND && 'X11 only' }, async (t) => {
  // Started plainly: WebDriver's own start of the client makes the folder.
  if (!trustTestCertificate()) return t.skip('no mount namespace of our own for the test certificate');
  const gone = tempDir('ph-gone-runtime-');
  fs.rmSync(gone, { recursive: true });
  const env = { XDG_RUNTIME_DIR: gone };
  const before = loads;
  const client = launchPlain({ display: display.display, env });
  try {
    await client.explain(async () => {
      await clientWindowId(display.display);
      await waitFor(() => loads > before, { timeoutMs: 30000, what: 'the page loaded' });
    });
    const stderr = client.stderr();
    assert.doesNotMatch(stderr, FORBIDDEN);
    assert.match(stderr, /PelorinHall: XDG_RUNTIME_DIR "[^"]*" is not a folder: left out for this run/);
    assert.equal(fs.existsSync(gone), false, 'the runtime folder was made');
  } finally {
    await client.stop();
  }
});

test('a library path entry that does not exist', async () => {
  const gone = tempDir('ph-gone-lib-');
  fs.rmSync(gone, { recursive: true });
  const stderr = await startsAndLoads({ LD_LIBRARY_PATH: `${gone}:/usr/lib` });
  assert.match(stderr, /PelorinHall: LD_LIBRARY_PATH names "[^"]*ph-gone-lib-[^"]*", which is not there: left out for this run\n/);
});

test('a read-only home folder', async (t) => {
  // A read-only mount needs the private mount namespace of run-isolated.sh.
  if (process.env.PH_E2E_PRIVATE_MOUNTS !== '1') return t.skip('no mount namespace of our own');
  const home = tempDir('ph-ro-home-');
  execFileSync('mount', ['--bind', home, home]);
  execFileSync('mount', ['-o', 'remount,bind,ro', home]);
  t.after(() => {
    execFileSync('umount', [home]);
    fs.rmSync(home, { recursive: true, force: true });
  });
  assert.throws(() => fs.writeFileSync(path.join(home, 'probe'), ''), /EROFS/);
  // The harness keeps its own files in a writable folder; HOME and the XDG
  // folders below it are the read-only one.
  await startsAndLoads({
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
  });
});
