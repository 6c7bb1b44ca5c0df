// Message-handler flood: what posting large keyless messages to the "ipc"
// script message handler costs the UI process of the client, against a bare
// GTK + WebKitGTK program whose "ipc" handler does nothing
// (bench/baseline/bare_webview.c with BARE_WEBVIEW_IPC_HANDLER=1). Both are
// started plainly (no WebDriver) on the same local HTTPS page, alternately,
// once with the page itself posting and once with a cross-origin frame
// posting. Printed per program and sender: the UI process's peak memory
// growth during the flood (its peak is reset first), the CPU time of its
// main thread until the flood has been worked off, and the slowest of the
// calls the application's page makes one after another meanwhile (a bridge
// call in the client, a call of a custom scheme that answers at once in the
// bare program).
//
//   tests/e2e/run-isolated.sh node bench/message_flood.mjs BARE_WEBVIEW [COUNT] [MIB] [ROUNDS]
//
// with PELORINHALL_E2E_BINARY set to the e2e build; defaults: 40 posts of
// 30 MiB, one round. Needs the private mount namespace of run-isolated.sh
// (the test certificate is made trusted there) and Xvfb.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { record } from './report.mjs';
import {
  startDisplay, startOrigin, launchPlain, trustTestCertificate, clientPid, waitFor, tempDir, stopChild, ORIGIN, ORIGIN_PORT,
} from '../tests/e2e/lib/harness.mjs';

const [bare, countArg, mibArg, roundsArg] = process.argv.slice(2);
if (!bare) {
  console.error('usage: node bench/message_flood.mjs BARE_WEBVIEW [COUNT] [MIB] [ROUNDS]');
  process.exit(2);
}
const COUNT = Number(countArg ?? 40);
const MIB = Number(mibArg ?? 30);
const ROUNDS = Number(roundsArg ?? 1);
const OTHER_ORIGIN = `https://localhost:${ORIGIN_PORT}`;

if (!trustTestCertificate()) {
  console.error('message_flood: the test certificate cannot be trusted here (run it through tests/e2e/run-isolated.sh as root)');
  process.exit(2);
}

// The flooding script: waits until the harness has measured the program at
// rest, then posts COUNT messages of MIB MiB that carry no invoke key, one
// a task, and reports when it has handed the last one to the engine.
const FLOOD = `(async () => {
  await fetch('${ORIGIN}/go', { mode: 'no-cors' });
  const filler = 'x'.repeat(${MIB} * 1024 * 1024 - 64);
  const handler = window.webkit.messageHandlers.ipc;
  for (let i = 0; i < ${COUNT}; i += 1) {
    handler.postMessage('{"cmd":"plugin:app|version","callback":' + i + ',"error":2,"payload":"' + filler + '"}');
    await new Promise((r) => setTimeout(r, 0));
  }
  await fetch('${ORIGIN}/sent', { mode: 'no-cors' });
})();`;
// The application's own page meanwhile: one call at a time, a bridge call
// in the client, a call of the "echo" scheme in the bare program (the
// engine's own custom-scheme round trip), each timed, until the flood is
// sent; then the times go to the harness.
const CALLS = `(async () => {
  await fetch('${ORIGIN}/go', { mode: 'no-cors' });
  const times = [];
  const call = () => (window.__VANTLE_INTERNALS__
    ? window.__VANTLE_INTERNALS__.invoke('plugin:app|version')
    : fetch('echo://localhost/').then((r) => r.text()));
  for (;;) {
    const started = performance.now();
    await call();
    times.push(performance.now() - started);
    const state = await fetch('${ORIGIN}/state').then((r) => r.text());
    if (state === 'sent') break;
    await new Promise((r) => setTimeout(r, 20));
  }
  await fetch('${ORIGIN}/times', { method: 'POST', body: JSON.stringify(times) });
})();`;
const page = (body) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>flood</title></head><body>${body}</body></html>`;

let sender = 'page';
let go = null;
let sent = false;
let times = null;
const waiting = [];
const origin = await startOrigin({
  '/': (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(sender === 'page' ? page(`<script>${FLOOD}${CALLS}</script>`)
      : page(`<iframe src="${OTHER_ORIGIN}/frame"></iframe><script>${CALLS}</script>`));
  },
  '/frame': page(`<script>${FLOOD}</script>`),
  '/go': (req, res) => {
    waiting.push(res);
    if (go && waiting.length >= 2) go();
  },
  '/sent': (req, res) => {
    sent = true;
    res.writeHead(204, { 'access-control-allow-origin': '*' });
    res.end();
  },
  '/state': (req, res) => {
    res.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
    res.end(sent ? 'sent' : 'flooding');
  },
  '/times': (req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      times = JSON.parse(body);
      res.writeHead(204);
      res.end();
    });
  },
});

function status(pid, field) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return Number(line.split(/\s+/)[1]);
}

// utime + stime of the main thread, in clock ticks (100 per second here).
function mainThreadTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

async function measure(startProgram) {
  sent = false;
  times = null;
  const goReceived = new Promise((resolve) => { go = resolve; });
  const program = await startProgram();
  try {
    await goReceived;
    const pid = program.pid();
    // Settle, then reset the peak to the current resident size.
    await new Promise((r) => setTimeout(r, 1000));
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const rssBefore = status(pid, 'VmRSS');
    const ticksBefore = mainThreadTicks(pid);
    const started = Date.now();
    for (const res of waiting.splice(0)) {
      res.writeHead(204, { 'access-control-allow-origin': '*' });
      res.end();
    }
    await waitFor(() => sent && times, { timeoutMs: 600000, what: 'the posts to be sent' });
    // Worked off: the main thread has used no CPU for a second.
    let last = mainThreadTicks(pid);
    let quietSince = Date.now();
    for (;;) {
      await new Promise((r) => setTimeout(r, 200));
      const now = mainThreadTicks(pid);
      if (now !== last) {
        last = now;
        quietSince = Date.now();
      } else if (Date.now() - quietSince >= 1000) {
        break;
      }
      if (Date.now() - started > 900000) throw new Error('the flood was not worked off in 15 minutes');
    }
    return {
      slowestMs: Math.max(...times),
      calls: times.length,
      growthMiB: (status(pid, 'VmHWM') - rssBefore) / 1024,
      cpuS: (last - ticksBefore) / 100,
      wallS: (quietSince - started) / 1000,
    };
  } finally {
    await program.stop();
  }
}

const display = await startDisplay();

function startBare() {
  const home = tempDir('ph-flood-bare-');
  const child = spawn(bare, [`${ORIGIN}/`], {
    env: {
      ...process.env, DISPLAY: display.display, HOME: home, BARE_WEBVIEW_IPC_HANDLER: '1', BARE_WEBVIEW_ECHO_SCHEME: '1',
      XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    },
    stdio: 'ignore',
  });
  return {
    pid: () => child.pid,
    async stop() {
      await stopChild(child);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

async function startClient() {
  const client = launchPlain({ display: display.display });
  const pid = await waitFor(() => clientPid(client), { timeoutMs: 30000, what: 'the client process' });
  return {
    pid: () => pid,
    async stop() {
      await client.stop();
      await waitFor(() => !fs.existsSync(`/proc/${pid}`), { what: 'the client gone' });
      fs.rmSync(client.home, { recursive: true, force: true });
    },
  };
}

const rows = [];
console.log(`${COUNT} keyless posts of ${MIB} MiB each, ${ROUNDS} round(s)`);
for (let round = 0; round < ROUNDS; round += 1) {
  for (const from of ['page', 'cross-origin frame']) {
    sender = from === 'page' ? 'page' : 'frame';
    for (const [name, start] of [['bare', startBare], ['client', startClient]]) {
      const r = await measure(start);
      rows.push({ name, from, ...r });
      console.log(`  ${from.padEnd(18)} ${name.padEnd(6)} UI peak growth ${r.growthMiB.toFixed(0).padStart(6)} MiB, ` +
        `UI main-thread CPU ${r.cpuS.toFixed(2).padStart(6)} s, worked off in ${r.wallS.toFixed(1)} s, ` +
        `slowest of ${r.calls} calls meanwhile ${r.slowestMs.toFixed(0)} ms`);
    }
  }
}
for (const from of ['page', 'cross-origin frame']) {
  const of = (name, key) => rows.filter((r) => r.from === from && r.name === name).map((r) => r[key]).reduce((a, b) => a + b, 0);
  console.log(`  ratio client/bare, ${from}: peak growth ${(of('client', 'growthMiB') / of('bare', 'growthMiB')).toFixed(2)}, ` +
    `main-thread CPU ${(of('client', 'cpuS') / of('bare', 'cpuS')).toFixed(2)}`);
  const what = `${COUNT} x ${MIB} MiB keyless posts from the ${from}`;
  record({ figure: `${what}: UI peak growth`, value: of('client', 'growthMiB') / ROUNDS, baseline: of('bare', 'growthMiB') / ROUNDS, unit: 'MiB', target: 1.25 });
  record({ figure: `${what}: UI main-thread CPU`, value: of('client', 'cpuS') / ROUNDS, baseline: of('bare', 'cpuS') / ROUNDS, unit: 's', target: 1.25 });
}
await origin.stop();
await display.stop();
