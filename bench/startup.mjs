#!/usr/bin/env node
// Start-up benchmark: runs the bare WebKitGTK baseline and the client
// alternately on the same local page, and prints for each the median time
// from exec to the page's load event (reported by the page to the server),
// the summed PSS of the UI process with its web and network processes (and
// the sandbox's bubblewrap) at that moment and again one second later, once
// the page has been painted and the processes are settled, and the
// client/baseline ratios. Each run starts only when every process of the
// one before has ended: a process still tearing down takes CPU from the
// next start, and pages it still maps lower the next program's PSS.
//
// Then the start-up timelines side by side, each step as the median of its
// time after exec: the marks both programs write on standard error once the
// page has loaded (the client's benchmark build keeps them; the product
// keeps none), when the engine's processes were started (from /proc, in
// steps of the kernel's clock tick), and when the page's first request and
// its load event reached the server. Then, by process, the CPU time used up
// to the load event and the settled PSS.
//   node bench/startup.mjs BUILD_DIR [RUNS] [--self] [--sandboxed-baseline]
//                          [--rounds N] [--against CLIENT]
// --self runs the baseline against itself: the ratios it prints are the
// noise of the machine, the margin any client/baseline ratio must clear.
// --sandboxed-baseline runs the baseline's web process in the engine's
// bubblewrap sandbox, as the client's always is: like against like.
// --rounds N measures N rounds of RUNS alternating starts and prints each
// round's figures and the mean of their time ratios.
// --against CLIENT runs CLIENT, the benchmark executable of another build
// of the client (BUILD/bench/pelorinhall-bench), in the baseline's place: a
// change against the build before it.
//
// Every start gets a runtime folder (XDG_RUNTIME_DIR) and a session bus of
// its own, as a desktop session gives: nothing one start leaves behind (a
// bus, an accessibility bus it started, sockets of the engine's sandbox) is
// handed to the next, and with a session bus GLib never starts one of its
// own for the X display. The bus starts no services, so the accessibility
// bus is asked for and found absent, the same for both programs.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { record } from './report.mjs';
import { processesEnded } from '../tests/e2e/lib/harness.mjs';
import { startSessionBus } from '../tests/e2e/lib/notifications.mjs';

const build = path.resolve(process.argv[2] || 'build-bench');
const runs = /^\d+$/.test(process.argv[3] ?? '') ? Number(process.argv[3]) : 20;
const self = process.argv.includes('--self');
const sandboxedBaseline = process.argv.includes('--sandboxed-baseline');
const option = (name) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : undefined;
};
const rounds = Number(option('--rounds') ?? 1);
const against = option('--against') && path.resolve(option('--against'));
const PORT = 8445;
// The page reports its load event, with its own navigation timing: when
// its response had arrived, when its document became interactive (after
// the scripts a program injects at document start, and the parsing), and
// when the load event began.
const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head><body>
${'<p>PelorinHall start-up benchmark page with some text to lay out.</p>\n'.repeat(200)}
<script>addEventListener('load', () => {
  const n = performance.getEntriesByType('navigation')[0];
  const at = (ms) => performance.timeOrigin + ms;
  fetch('/loaded', { method: 'POST', body: JSON.stringify({
    'page: response end': at(n.responseEnd), 'page: DOM interactive': at(n.domInteractive),
    'page: load event start': at(n.loadEventStart) }) });
})</script></body></html>`;

// Wall-clock milliseconds (the page's) as the monotonic clock's nanoseconds.
const wallToMonotonic = (() => {
  const wall = performance.timeOrigin + performance.now();
  const mono = process.hrtime.bigint();
  return (ms) => mono + BigInt(Math.round((ms - wall) * 1e6));
})();

let onLoaded = null;
let firstRequest = null;
const server = http.createServer((req, res) => {
  if (req.url === '/loaded') {
    const at = process.hrtime.bigint();
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      let pageMarks = {};
      try {
        pageMarks = Object.fromEntries(Object.entries(JSON.parse(body)).map(([k, ms]) => [k, wallToMonotonic(ms)]));
      } catch {}
      onLoaded?.({ at, pageMarks });
      res.end('ok');
    });
    return;
  }
  firstRequest ??= process.hrtime.bigint();
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(page);
});
server.listen(PORT, '127.0.0.1');
await once(server, 'listening');

function descendants(pid) {
  const out = [pid];
  for (const p of out) {
    try {
      const kids = fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
      out.push(...kids.map(Number));
    } catch {}
  }
  return out;
}

// Once the page has loaded, the processes are still laying out, painting and
// compositing it; their memory a second later is what the page holds.
const SETTLE_MS = 1000;

const sumPssKiB = (pids) => pids.reduce((sum, p) => sum + pssKiB(p), 0);

// `measure(pid)` summed by kind of process: the engine's and bubblewrap by
// name, the program's own process (the first of `pids`) as "UI".
function byProcess(pids, measure) {
  const by = {};
  for (const p of pids) {
    let name = 'UI';
    try {
      const comm = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      if (p !== pids[0]) name = comm;
    } catch {}
    by[name] = (by[name] ?? 0) + measure(p);
  }
  return by;
}

// The CPU time in ms the threads of `pid` have used so far (the scheduler's
// own count, in ns).
function cpuMs(pid) {
  let ns = 0;
  try {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        ns += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      } catch {}
    }
  } catch {}
  return ns / 1e6;
}

// Those of `pids` that still run (an ended process that is not yet reaped
// shows state Z).
function running(pids) {
  return pids.filter((p) => {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
    } catch {
      return false;
    }
  });
}

function pssKiB(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// The kernel's clock tick, in which /proc gives process start times.
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

// When each engine process below `pid` started, in ns on the monotonic
// clock (both count from boot on a machine that never slept).
function processStarts(pid) {
  const starts = {};
  for (const p of descendants(pid).slice(1)) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ns = (BigInt(fields[19]) * 1000000000n) / BigInt(ticksPerSecond);
      const step = `${name} started`;
      if (!(step in starts) || ns < starts[step]) starts[step] = ns;
    } catch {}
  }
  return starts;
}

// The marks of a "startup-timeline step=ns ..." line.
function parseTimeline(text) {
  const line = text.split('\n').find((l) => l.startsWith('startup-timeline'));
  const marks = {};
  for (const item of (line ?? '').split(' ').slice(1)) {
    const [step, ns] = item.split('=');
    if (!(step in marks)) marks[step] = BigInt(ns);
  }
  return marks;
}

// One start of `cmd` with a runtime folder and a session bus of its own,
// both set up before the clock starts and removed once its processes ended.
async function once_(cmd, args, env) {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'ph-bench-run-'));
  const bus = await startSessionBus();
  try {
    return await measuredStart(cmd, args, { ...env, ...bus.env, XDG_RUNTIME_DIR: runtime });
  } finally {
    await bus.stop();
    fs.rmSync(runtime, { recursive: true, force: true });
  }
}

async function measuredStart(cmd, args, env) {
  const loaded = new Promise((resolve) => { onLoaded = resolve; });
  firstRequest = null;
  let stderr = '';
  const t0 = process.hrtime.bigint();
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error(`${cmd}: no load in 30 s`)), 30000));
  const { at: t1, pageMarks } = await Promise.race([loaded, timeout]).catch((e) => {
    e.message += `\n${stderr}`;
    throw e;
  });
  const atLoad = descendants(child.pid);
  const cpuMsBy = byProcess(atLoad, cpuMs);
  const pss = sumPssKiB(atLoad);
  const starts = processStarts(child.pid);
  // Also long enough for the program's own mark of the load to follow.
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  const processes = descendants(child.pid);
  const settledBy = byProcess(processes, pssKiB);
  const settledPss = Object.values(settledBy).reduce((sum, kib) => sum + kib, 0);
  child.kill('SIGTERM');
  await once(child, 'exit');
  await processesEnded(() => running(processes), `${path.basename(cmd)} and its engine processes ended`);
  const since = (ns) => Number(ns - t0) / 1e6;
  const steps = {};
  for (const [step, ns] of Object.entries({ ...parseTimeline(stderr), ...starts, ...pageMarks })) steps[step] = since(ns);
  if (firstRequest !== null) steps['first request at the origin'] = since(firstRequest);
  steps['load event at the origin'] = since(t1);
  const settledByMiB = Object.fromEntries(Object.entries(settledBy).map(([name, kib]) => [name, kib / 1024]));
  return { ms: since(t1), pssMiB: pss / 1024, settledPssMiB: settledPss / 1024, settledByMiB, cpuMsBy, steps };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const mean = (xs) => xs.reduce((sum, x) => sum + x, 0) / xs.length;

const display = process.env.DISPLAY;
if (!display) { console.error('startup.mjs needs DISPLAY (run under xvfb-run)'); process.exit(2); }
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'ph-bench-'));
const inherited = { ...process.env };
for (const name of ['DBUS_SESSION_BUS_ADDRESS', 'AT_SPI_BUS_ADDRESS']) delete inherited[name];
const env = { ...inherited, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache` };
const url = `http://127.0.0.1:${PORT}/`;
const baselineEnv = sandboxedBaseline ? { ...env, BARE_WEBVIEW_SANDBOX: '1' } : env;
const startBaseline = against
  ? () => once_(against, [], env)
  : () => once_(path.join(build, 'bench/bare_webview'), [url], baselineEnv);
const startClient = self ? startBaseline : () => once_(path.join(build, 'bench/pelorinhall-bench'), [], env);
const labels = { baseline: against ? 'other client' : 'baseline', client: self ? 'again' : 'client' };
const modes = [
  self && 'the baseline against itself',
  sandboxedBaseline && 'the baseline sandboxed',
  against && `${against} in the baseline's place`,
].filter(Boolean);
console.log(`start-up, ${rounds > 1 ? `${rounds} rounds of ` : ''}${runs} alternating runs each, local page ${url}` +
  `${modes.length ? ` (${modes.join(', ')})` : ''}`);

const row = (list) => ({
  ms: median(list.map((r) => r.ms)),
  pss: median(list.map((r) => r.pssMiB)),
  settledPss: median(list.map((r) => r.settledPssMiB)),
});
const figures = (r) =>
  `exec->load median ${r.ms.toFixed(0)} ms, PSS ${r.pss.toFixed(1)} MiB at load, ${r.settledPss.toFixed(1)} MiB settled`;
const results = { baseline: [], client: [] };
const roundRows = [];
for (let round = 1; round <= rounds; round++) {
  const these = { baseline: [], client: [] };
  for (let i = 0; i < runs; i++) {
    these.baseline.push(await startBaseline());
    these.client.push(await startClient());
  }
  const b = row(these.baseline);
  const c = row(these.client);
  roundRows.push({ b, c });
  results.baseline.push(...these.baseline);
  results.client.push(...these.client);
  if (rounds > 1) console.log(`  round ${round}:`);
  console.log(`  ${(labels.baseline + ':').padEnd(16)}${figures(b)}`);
  console.log(`  ${(labels.client + ':').padEnd(16)}${figures(c)}`);
  console.log(
    `  ratio ${labels.client}/${labels.baseline}: time ${(c.ms / b.ms).toFixed(3)}, ` +
      `PSS ${(c.pss / b.pss).toFixed(3)} at load, ${(c.settledPss / b.settledPss).toFixed(3)} settled`,
  );
}
server.close();
const timeRatios = roundRows.map(({ b, c }) => c.ms / b.ms);
if (rounds > 1) {
  console.log(`  time ratio, mean of ${rounds} rounds: ${mean(timeRatios).toFixed(3)} ` +
    `(rounds ${timeRatios.map((r) => r.toFixed(3)).join(', ')})`);
}

// The timelines: every step either program marked, in the order of the
// client's median times (the baseline's own steps where the client has none).
const medianSteps = (name) => {
  const all = {};
  for (const r of results[name]) for (const [step, ms] of Object.entries(r.steps)) (all[step] ??= []).push(ms);
  return Object.fromEntries(Object.entries(all).map(([step, xs]) => [step, median(xs)]));
};
const timelines = { baseline: medianSteps('baseline'), client: medianSteps('client') };
const steps = [...new Set([...Object.keys(timelines.client), ...Object.keys(timelines.baseline)])]
  .sort((a, b) => (timelines.client[a] ?? timelines.baseline[a]) - (timelines.client[b] ?? timelines.baseline[b]));
const cell = (v) => (v === undefined ? '-' : v.toFixed(1)).padStart(13);
const header = (what) => console.log(`  ${what.padEnd(36)}${labels.baseline.padStart(13)}${labels.client.padStart(13)}`);
console.log('start-up timeline, median ms after exec:');
header('step');
for (const step of steps) console.log(`  ${step.padEnd(36)}${cell(timelines.baseline[step])}${cell(timelines.client[step])}`);

// Per process, the medians of a figure each run measured by kind of process.
const byProcessTable = (title, key) => {
  const medianBy = (name) => {
    const all = {};
    for (const r of results[name]) for (const [p, v] of Object.entries(r[key])) (all[p] ??= []).push(v);
    return Object.fromEntries(Object.entries(all).map(([p, xs]) => [p, median(xs)]));
  };
  const by = { baseline: medianBy('baseline'), client: medianBy('client') };
  console.log(title);
  header('process');
  for (const p of [...new Set([...Object.keys(by.baseline), ...Object.keys(by.client)])].sort()) {
    console.log(`  ${p.padEnd(36)}${cell(by.baseline[p])}${cell(by.client[p])}`);
  }
};
// The CPU each process used from its start to the page's load event: what
// a program's own work costs, which on a busy machine the wall clock shows
// only blurred.
byProcessTable('CPU time to the load event by process, median ms:', 'cpuMsBy');
byProcessTable('settled PSS by process, median MiB:', 'settledByMiB');

const all = { b: row(results.baseline), c: row(results.client) };
if (!self && !against && !sandboxedBaseline) {
  const { b, c } = all;
  record({ figure: 'start-up: exec -> page load (median)', value: c.ms, baseline: b.ms, unit: 'ms', target: 1.05 });
  record({ figure: 'start-up: PSS at load, UI + web + network (median)', value: c.pss, baseline: b.pss, unit: 'MiB', target: 1.05 });
  record({
    figure: 'start-up: PSS settled, 1 s after load (median)',
    value: c.settledPss,
    baseline: b.settledPss,
    unit: 'MiB',
    target: 1.05,
  });
}
if (!self && !against && sandboxedBaseline) {
  // Like for like: the mean of the rounds' ratios, beside the medians of
  // every run of both programs.
  record({
    figure: `start-up like for like, baseline sandboxed: exec -> page load (mean of ${rounds} rounds' medians)`,
    value: all.c.ms,
    baseline: all.b.ms,
    ratio: mean(timeRatios),
    unit: 'ms',
    target: 1.02,
  });
}
fs.rmSync(home, { recursive: true, force: true });
