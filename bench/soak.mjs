#!/usr/bin/env node
// Soak run of the real program (e2e build, driven through WebKitWebDriver):
// pages of the local HTTPS test origin make SOAK_CALLS bridge calls (default
// 100,000) over about SOAK_MINUTES minutes (default 10), in chunks that
// alternate between the "ipc" scheme and the "ipc" message handler (a page
// whose CSP blocks ipc: falls back to it). The calls mix
//   - granted commands with payloads from 0 bytes to 1 MiB (event emit, whose
//     event comes back to a page listener and is checked, app version with a
//     JSON or a binary payload),
//   - refused commands and malformed command names (error replies),
//   - malformed requests (raw scheme requests the decoder refuses, garbage
//     posted to the message handler),
//   - calls carrying a wrong invoke key (which must get nothing).
// Every reply callback stays registered until the chunk has gone quiet, so
// a duplicate reply is counted, and a call whose reply never comes is
// counted as lost. The UI process's memory is sampled every second.
//
// Writes bench/results/soak.csv (time, calls done, RSS and PSS of the UI
// process) and soak.png (the memory curve), prints a summary, and exits 1
// if a reply was lost, duplicated or wrong, the client died, or the UI
// process's memory after the last chunk is more than 10 % above its level
// after the warm-up chunks.
//
//   PELORINHALL_E2E_BINARY=... tests/e2e/run-isolated.sh node bench/soak.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, startOrigin, launch, waitFor, openBridgePage, ORIGIN, BLANK_PAGE, BINARY } from '../tests/e2e/lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const TOTAL = Number(process.env.SOAK_CALLS || 100000);
const MINUTES = Number(process.env.SOAK_MINUTES || 10);
const CHUNKS = Number(process.env.SOAK_CHUNKS || 20);
const WARMUP_CHUNKS = 2;
const IN_FLIGHT = 16;
const OUT_DIR = process.env.SOAK_OUT || path.join(here, 'results');

// ---- page side ----------------------------------------------------------------

// Starts one chunk of `n` calls in the page; progress and findings are kept
// in window.__soak, which the driver polls.
function startChunk(chunk) {
  const { n, seed, intervalMs, inFlight, scheme } = chunk;
  const I = window.__VANTLE_INTERNALS__;
  const REFUSAL = 'Command plugin:window|close not allowed by ACL';
  const st = {
    sent: 0, settled: 0, done: false, quiet: false, kinds: {}, bytes: 0,
    lost: 0, duplicate: 0, wrong: [], eventsMissing: 0, listenerId: null,
  };
  window.__soak = st;
  let x = seed >>> 0 || 1;
  const rnd = () => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x / 4294967296; };
  // Mostly small payloads, some medium, one in a hundred up to 1 MiB.
  const size = () => {
    const r = rnd();
    if (r < 0.9) return Math.floor(rnd() * 1025);
    if (r < 0.99) return Math.floor(rnd() * 65537);
    return Math.floor(rnd() * 1048577);
  };
  const text = (id, bytes) => {
    const head = `${id}:统一入口:`;
    return head + 'x'.repeat(Math.max(0, bytes - head.length - 8));
  };
  const note = (what) => { if (st.wrong.length < 20) st.wrong.push(what); };
  const tally = (kind) => { st.kinds[kind] = (st.kinds[kind] || 0) + 1; };

  // Callback pairs that count every call, so a second reply shows.
  const registered = [];
  function counted() {
    let resolve;
    const settled = new Promise((r) => { resolve = r; });
    const rec = { ok: 0, err: 0, values: [], settled };
    rec.callback = I.transformCallback((v) => { rec.ok += 1; rec.values.push(v); resolve(); });
    rec.error = I.transformCallback((v) => { rec.err += 1; rec.values.push(v); resolve(); });
    registered.push(rec);
    return rec;
  }
  const withTimeout = (p, ms) => Promise.race([p.then(() => true), new Promise((r) => setTimeout(() => r(false), ms))]);

  const events = new Map();
  const eventHandler = I.transformCallback((e) => {
    const id = e && e.payload && e.payload.id;
    const want = events.get(id);
    if (!want) { note(`event for unknown id ${id}`); return; }
    want.count += 1;
    if (typeof e.payload.data !== 'string' || e.payload.data.length !== want.length || !e.payload.data.startsWith(`${id}:统一入口:`)) {
      note(`event ${id}: payload differs`);
    }
  });

  // One call through the page scripts (key attached), checked on its reply.
  async function keyed(id, kind, cmd, payload, check) {
    const rec = counted();
    I.ipc({ cmd, callback: rec.callback, error: rec.error, payload, options: undefined });
    if (!(await withTimeout(rec.settled, 60000))) { st.lost += 1; note(`${kind} ${id}: no reply`); return rec; }
    const problem = check(rec);
    if (problem) note(`${kind} ${id}: ${problem}`);
    return rec;
  }
  const isOk = (want) => (rec) => (rec.ok === 1 && rec.values[0] === want ? null : `expected ok ${JSON.stringify(want)}, got ${JSON.stringify(rec.values.slice(0, 1)).slice(0, 200)}`);
  const isError = (pred) => (rec) => (rec.err === 1 && pred(rec.values[0]) ? null : `unexpected ${rec.ok ? 'success' : 'error'} ${JSON.stringify(rec.values[0]).slice(0, 200)}`);

  const wrongKey = 'soak.wrong.key.0000';
  const malformedNames = ['', 'plugin:', 'plugin:window|', '|||', 'plugin:app|version|x', `plugin:${'a'.repeat(5000)}|b`];

  async function one(id) {
    const r = rnd();
    const bytes = size();
    if (r < 0.45) {
      tally('emit');
      const data = text(id, bytes);
      st.bytes += data.length;
      events.set(id, { length: data.length, count: 0 });
      await keyed(id, 'emit', 'plugin:event|emit', { event: 'soak', payload: { id, data } }, isOk(null));
    } else if (r < 0.6) {
      tally('version-json');
      const data = text(id, bytes);
      st.bytes += data.length;
      await keyed(id, 'version-json', 'plugin:app|version', { data }, isOk('1.0.0'));
    } else if (r < 0.7) {
      tally('version-binary');
      const body = new Uint8Array(Math.min(bytes, 262144));
      for (let i = 0; i < body.length; i += 4096) body[i] = i & 255;
      st.bytes += body.length;
      await keyed(id, 'version-binary', 'plugin:app|version', body, isOk('1.0.0'));
    } else if (r < 0.8) {
      tally('refused');
      const data = text(id, bytes);
      st.bytes += data.length;
      await keyed(id, 'refused', 'plugin:window|close', { data }, isError((e) => e === REFUSAL));
    } else if (r < 0.87) {
      tally('bad-command-name');
      const name = malformedNames[id % malformedNames.length];
      await keyed(id, 'bad-command-name', name, {}, isError((e) => typeof e === 'string' && e.length > 0));
    } else if (r < 0.94) {
      tally('malformed');
      if (scheme) {
        // Raw requests the scheme handler must refuse with a status, once.
        const variants = [
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' },
          { method: 'POST', headers: { 'Content-Type': 'application/json', 'Vantle-Callback': '-1', 'Vantle-Error': '2' }, body: '{}' },
          { method: 'POST', headers: { 'Content-Type': 'application/json', 'Vantle-Callback': '1', 'Vantle-Error': '99999999999' }, body: '{' },
          { method: 'GET' },
        ];
        const init = variants[id % variants.length];
        const status = await fetch(`ipc://localhost/plugin%3Aapp%7Cversion`, init).then((res) => res.status, () => 'rejected');
        if (!(typeof status === 'number' && status >= 400)) note(`malformed ${id}: answered ${status}`);
      } else {
        const garbage = ['not json', '{"cmd":', '[1,2,3]', `${'['.repeat(300)}${']'.repeat(300)}`, '{"cmd":"a","cmd":"b"}', ''];
        window.ipc.postMessage(garbage[id % garbage.length]);
      }
    } else {
      tally('wrong-key');
      const rec = counted();
      if (scheme) {
        const status = await fetch(`ipc://localhost/plugin%3Aapp%7Cversion`, {
          method: 'POST',
          body: '{}',
          headers: { 'Content-Type': 'application/json', 'Vantle-Callback': String(rec.callback), 'Vantle-Error': String(rec.error), 'Vantle-Invoke-Key': wrongKey },
        }).then((res) => res.status, () => 'rejected');
        if (status !== 'rejected') note(`wrong key ${id}: answered ${status}`);
      } else {
        window.ipc.postMessage(JSON.stringify({
          cmd: 'plugin:app|version', callback: rec.callback, error: rec.error, payload: {}, options: {}, __VANTLE_INVOKE_KEY__: wrongKey,
        }));
      }
      rec.mustStaySilent = true;
    }
  }

  (async () => {
    try {
      st.listenerId = await I.invoke('plugin:event|listen', { event: 'soak', target: { kind: 'Window', label: 'main' }, handler: eventHandler });
      const t0 = performance.now();
      let next = 0;
      const worker = async () => {
        while (next < n) {
          const id = next;
          next += 1;
          const due = t0 + id * intervalMs;
          const wait = due - performance.now();
          if (wait > 0) await new Promise((r) => setTimeout(r, wait));
          st.sent += 1;
          await one(id);
          st.settled += 1;
        }
      };
      await Promise.all(Array.from({ length: inFlight }, worker));
      // Events of the emits arrive after their replies; then a quiet spell in
      // which a late duplicate reply would still be counted.
      const end = performance.now() + 30000;
      const allEvents = () => [...events.values()].every((e) => e.count >= 1);
      while (!allEvents() && performance.now() < end) await new Promise((r) => setTimeout(r, 100));
      await new Promise((r) => setTimeout(r, 2000));
      for (const e of events.values()) {
        if (e.count === 0) st.eventsMissing += 1;
        if (e.count > 1) st.duplicate += e.count - 1;
      }
      for (const rec of registered) {
        const replies = rec.ok + rec.err;
        if (rec.mustStaySilent && replies > 0) note(`a wrong-key call got ${replies} replies`);
        if (!rec.mustStaySilent && replies > 1) st.duplicate += replies - 1;
        I.unregisterCallback(rec.callback);
        I.unregisterCallback(rec.error);
      }
      await I.invoke('plugin:event|unlisten', { event: 'soak', eventId: st.listenerId });
      I.unregisterCallback(eventHandler);
    } catch (e) {
      note(`chunk failed: ${e && e.message ? e.message : e}`);
    }
    st.done = true;
  })();
  return true;
}

// ---- driver -----------------------------------------------------------------------

function uiProcess(home) {
  const exe = fs.realpathSync(BINARY);
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== exe) continue;
      if (fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return Number(entry);
    } catch {}
  }
  return null;
}

function memoryKiB(pid) {
  const rss = Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)[1]);
  const pss = Number(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
  return { rss, pss };
}

// The memory curve as a PNG, drawn with ImageMagick.
function plot(samples, marks, file) {
  const W = 900; const H = 360; const L = 70; const R = 20; const T = 30; const B = 40;
  const maxT = Math.max(...samples.map((s) => s.t), 1);
  const vals = samples.map((s) => s.rss / 1024);
  const lo = Math.floor(Math.min(...vals) * 0.95); const hi = Math.ceil(Math.max(...vals) * 1.05);
  const px = (t) => L + ((W - L - R) * t) / maxT;
  const py = (v) => T + ((H - T - B) * (hi - v)) / Math.max(1, hi - lo);
  const points = samples.map((s) => `${px(s.t).toFixed(1)},${py(s.rss / 1024).toFixed(1)}`).join(' ');
  const args = ['-size', `${W}x${H}`, 'xc:white', '-fill', 'none', '-stroke', '#888', '-draw', `rectangle ${L},${T} ${W - R},${H - B}`];
  for (const m of marks) args.push('-stroke', m.color, '-draw', `line ${L},${py(m.v)} ${W - R},${py(m.v)}`);
  args.push('-stroke', '#1f5fbf', '-strokewidth', '2', '-draw', `polyline ${points}`, '-strokewidth', '1', '-stroke', 'none', '-fill', 'black', '-pointsize', '13');
  args.push('-draw', `text ${L},${T - 10} 'UI process RSS (MiB) over ${TOTAL} bridge calls; green: level after warm-up, red: +10 %'`);
  args.push('-draw', `text 8,${T + 10} '${hi}'`, '-draw', `text 8,${H - B} '${lo}'`);
  args.push('-draw', `text ${L},${H - 12} '0 s'`, '-draw', `text ${W - R - 50},${H - 12} '${Math.round(maxT)} s'`);
  args.push('-colors', '16', `PNG8:${file}`);
  execFileSync('convert', args);
}

const display = await startDisplay();
const page = (extra) => (req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', ...extra });
  res.end(BLANK_PAGE);
};
const origin = await startOrigin({
  '/scheme': page({}),
  '/message': page({ 'content-security-policy': "connect-src 'self'" }),
});
let client;
let failed = false;
const fail = (why) => { failed = true; console.log(`FAIL: ${why}`); };
const started = Date.now();
try {
  client = await launch({ display: display.display });
  const s = client.session;
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'remote page' });
  const pid = await waitFor(() => uiProcess(client.home), { what: 'UI process' });

  const samples = [];
  let callsDone = 0;
  const sample = () => {
    try {
      samples.push({ t: (Date.now() - started) / 1000, calls: callsDone, ...memoryKiB(pid) });
    } catch {}
  };
  const sampler = setInterval(sample, 1000);
  const settled = async () => {
    await new Promise((r) => setTimeout(r, 3000));
    return memoryKiB(pid);
  };

  const perChunk = Math.ceil(TOTAL / CHUNKS);
  const intervalMs = (MINUTES * 60000) / TOTAL;
  const totals = { lost: 0, duplicate: 0, eventsMissing: 0, bytes: 0, kinds: {} };
  let warm = null;
  let last = null;
  let peak = 0;
  for (let c = 0; c < CHUNKS && !failed; c += 1) {
    const scheme = c % 2 === 0;
    const n = Math.min(perChunk, TOTAL - c * perChunk);
    const p = scheme ? '/scheme' : '/message';
    await openBridgePage(s, `${ORIGIN}${p}?chunk=${c}`);
    const base = callsDone;
    await s.execute(startChunk, { n, seed: 0x9e3779b9 ^ (c * 7919), intervalMs, inFlight: IN_FLIGHT, scheme });
    let st;
    for (;;) {
      st = await s.execute(() => window.__soak);
      callsDone = base + st.settled;
      if (st.done) break;
      if (client.exitStatus() !== null) throw new Error(`the client exited with status ${client.exitStatus()}`);
      await new Promise((r) => setTimeout(r, 1000));
    }
    callsDone = base + n;
    totals.lost += st.lost;
    totals.duplicate += st.duplicate;
    totals.eventsMissing += st.eventsMissing;
    totals.bytes += st.bytes;
    for (const [k, v] of Object.entries(st.kinds)) totals.kinds[k] = (totals.kinds[k] || 0) + v;
    const mem = await settled();
    peak = Math.max(peak, ...samples.map((x) => x.rss));
    console.log(`chunk ${String(c + 1).padStart(2)}/${CHUNKS} ${scheme ? 'scheme ' : 'message'} ${n} calls: lost ${st.lost}, duplicate ${st.duplicate}, events missing ${st.eventsMissing}; UI RSS ${(mem.rss / 1024).toFixed(1)} MiB, PSS ${(mem.pss / 1024).toFixed(1)} MiB (${((Date.now() - started) / 1000).toFixed(0)} s)`);
    for (const w of st.wrong) fail(`chunk ${c + 1}: ${w}`);
    if (c === WARMUP_CHUNKS - 1) warm = mem;
    last = mem;
  }
  clearInterval(sampler);
  sample();
  if (client.exitStatus() !== null) fail(`the client exited with status ${client.exitStatus()}`);
  if (totals.lost) fail(`${totals.lost} replies lost`);
  if (totals.duplicate) fail(`${totals.duplicate} duplicate replies or events`);
  if (totals.eventsMissing) fail(`${totals.eventsMissing} emitted events never arrived`);
  // Each wrong-key call leaves exactly one line on standard error.
  const wrongKeyLines = client.stderr().split('\n').filter((l) => l.startsWith('ipc call refused: wrong __VANTLE_INVOKE_KEY__')).length;
  if (wrongKeyLines !== (totals.kinds['wrong-key'] || 0)) fail(`${wrongKeyLines} wrong-key lines on standard error for ${totals.kinds['wrong-key'] || 0} wrong-key calls`);

  fs.mkdirSync(OUT_DIR, { recursive: true });
  fs.writeFileSync(path.join(OUT_DIR, 'soak.csv'), `seconds,calls_done,ui_rss_kib,ui_pss_kib\n${samples.map((x) => `${x.t.toFixed(1)},${x.calls},${x.rss},${x.pss}`).join('\n')}\n`);
  console.log(`soak: ${TOTAL} calls in ${CHUNKS} chunks (scheme and message handler alternating), ${(totals.bytes / 1048576).toFixed(0)} MiB of payload, ${((Date.now() - started) / 1000).toFixed(0)} s`);
  console.log(`  calls by kind: ${Object.entries(totals.kinds).map(([k, v]) => `${k} ${v}`).join(', ')}`);
  console.log(`  lost ${totals.lost}, duplicate ${totals.duplicate}, events missing ${totals.eventsMissing}; wrong-key lines on standard error ${wrongKeyLines}`);
  if (warm && last) {
    const growth = last.rss / warm.rss - 1;
    console.log(`  UI process RSS after warm-up ${(warm.rss / 1024).toFixed(1)} MiB, at the end ${(last.rss / 1024).toFixed(1)} MiB (${(growth * 100).toFixed(1)} %), peak ${(peak / 1024).toFixed(1)} MiB`);
    console.log(`  UI process PSS after warm-up ${(warm.pss / 1024).toFixed(1)} MiB, at the end ${(last.pss / 1024).toFixed(1)} MiB (${((last.pss / warm.pss - 1) * 100).toFixed(1)} %)`);
    if (growth > 0.1) fail('UI process memory more than 10 % above its level after warm-up');
    plot(samples, [{ v: warm.rss / 1024, color: '#2a2' }, { v: (warm.rss * 1.1) / 1024, color: '#c33' }], path.join(OUT_DIR, 'soak.png'));
  }
  console.log(`  ${path.join(OUT_DIR, 'soak.csv')}, soak.png`);
} catch (e) {
  fail(e.stack || String(e));
} finally {
  await client?.stop();
  await origin.stop();
  await display.stop();
}
console.log(failed ? 'soak: FAILED' : 'soak: passed');
process.exit(failed ? 1 : 0);
