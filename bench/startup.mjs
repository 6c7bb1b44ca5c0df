#!/usr/bin/env node
// Start-up benchmark: runs the bare WebKitGTK baseline and the client
// alternately on the same local page, and prints for each the median time
// from exec to the page's load event (reported by the page to the server),
// the summed PSS of the UI process with its web and network processes at
// that moment, and the client/baseline ratios.
//   node bench/startup.mjs BUILD_DIR [RUNS]
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { record } from './report.mjs';

const build = path.resolve(process.argv[2] || 'build-bench');
const runs = Number(process.argv[3] || 20);
const PORT = 8445;
const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head><body>
${'<p>PelorinHall start-up benchmark page with some text to lay out.</p>\n'.repeat(200)}
<script>addEventListener('load', () => fetch('/loaded', { method: 'POST' }))</script></body></html>`;

let onLoaded = null;
const server = http.createServer((req, res) => {
  if (req.url === '/loaded') {
    onLoaded?.(process.hrtime.bigint());
    res.end('ok');
    return;
  }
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

function pssKiB(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

async function once_(cmd, args, env) {
  const loaded = new Promise((resolve) => { onLoaded = resolve; });
  const t0 = process.hrtime.bigint();
  const child = spawn(cmd, args, { env, stdio: 'ignore' });
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error(`${cmd}: no load in 30 s`)), 30000));
  const t1 = await Promise.race([loaded, timeout]);
  const pss = descendants(child.pid).reduce((sum, p) => sum + pssKiB(p), 0);
  child.kill('SIGTERM');
  await once(child, 'exit');
  return { ms: Number(t1 - t0) / 1e6, pssMiB: pss / 1024 };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const display = process.env.DISPLAY;
if (!display) { console.error('startup.mjs needs DISPLAY (run under xvfb-run)'); process.exit(2); }
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'ph-bench-'));
const env = { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache` };
const url = `http://127.0.0.1:${PORT}/`;
const results = { baseline: [], client: [] };
for (let i = 0; i < runs; i++) {
  results.baseline.push(await once_(path.join(build, 'bench/bare_webview'), [url], env));
  results.client.push(await once_(path.join(build, 'bench/pelorinhall-bench'), [], env));
}
server.close();
const row = (name) => ({
  name,
  ms: median(results[name].map((r) => r.ms)),
  pss: median(results[name].map((r) => r.pssMiB)),
});
const b = row('baseline');
const c = row('client');
console.log(`start-up, ${runs} alternating runs each, local page ${url}`);
console.log(`  baseline: exec->load median ${b.ms.toFixed(0)} ms, PSS ${b.pss.toFixed(1)} MiB`);
console.log(`  client:   exec->load median ${c.ms.toFixed(0)} ms, PSS ${c.pss.toFixed(1)} MiB`);
console.log(`  ratio client/baseline: time ${(c.ms / b.ms).toFixed(3)}, PSS ${(c.pss / b.pss).toFixed(3)}`);
record({ figure: 'start-up: exec -> page load (median)', value: c.ms, baseline: b.ms, unit: 'ms', target: 1.05 });
record({ figure: 'start-up: PSS, UI + web + network (median)', value: c.pss, baseline: b.pss, unit: 'MiB', target: 1.05 });
fs.rmSync(home, { recursive: true, force: true });
