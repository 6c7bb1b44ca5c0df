#!/usr/bin/env node
// Local content fetch benchmark in the real program (e2e build, driven
// through WebKitWebDriver). A page of the local HTTPS test origin fetches
// vantle://localhost/x (answered by the client's "vantle" scheme handler
// with the fallback page) and, alternating call by call, a file of the very
// same bytes from its own origin (a Node HTTPS server on loopback, kept-alive
// connection). Each fetch reads the whole body. Printed: median and p99 of N
// fetches of each (N = BENCH_FETCHES, default 1000) and the ratios.
//
//   PELORINHALL_E2E_BINARY=... tests/e2e/run-isolated.sh node bench/local_content_fetch.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, startOrigin, launch, waitFor, openBridgePage, ORIGIN } from '../tests/e2e/lib/harness.mjs';
import { isolatedPage, pageTimerStep, pct, fmt } from './page_timing.mjs';
import { record } from './report.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const N = Number(process.env.BENCH_FETCHES || 1000);
const WARMUP = Math.min(50, N);

// What the scheme answers for every path: the fallback page pointing at the
// e2e build's remote URL.
const fallback = fs.readFileSync(path.join(here, '../assets/index.html'), 'utf8').replace('@REMOTE_URL@', `${ORIGIN}/`);

const origin = await startOrigin({
  '/bench': isolatedPage(),
  '/same-size.html': (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html', 'cache-control': 'no-store' });
    res.end(fallback);
  },
});

// In the page: alternates the two fetches `n` times after `warmup` untimed
// pairs; returns the sorted latencies (ms) of each and the bodies read.
function alternate(n, warmup) {
  const get = (url) => fetch(url, { cache: 'no-store' }).then(async (r) => ({ status: r.status, body: await r.text() }));
  const urls = { local: 'vantle://localhost/x', remote: '/same-size.html' };
  return (async () => {
    const out = { local: new Float64Array(n), remote: new Float64Array(n), bodies: {} };
    for (let i = 0; i < warmup; i += 1) {
      for (const k of ['local', 'remote']) out.bodies[k] = await get(urls[k]);
    }
    for (let i = 0; i < n; i += 1) {
      // Which goes first alternates too, so neither always follows the other.
      for (const k of i % 2 === 0 ? ['local', 'remote'] : ['remote', 'local']) {
        const t0 = performance.now();
        const r = await get(urls[k]);
        out[k][i] = performance.now() - t0;
        if (r.status !== 200 || r.body !== out.bodies[k].body) throw new Error(`${k}: answer ${r.status} changed`);
      }
    }
    out.local.sort();
    out.remote.sort();
    return { local: Array.from(out.local), remote: Array.from(out.remote), bodies: out.bodies };
  })();
}


const display = await startDisplay();
let client;
const started = Date.now();
try {
  client = await launch({ display: display.display });
  const s = client.session;
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'remote page' });
  await openBridgePage(s, `${ORIGIN}/bench`);

  const step = await pageTimerStep(s);
  const r = await s.executeAsync(alternate, N, WARMUP);
  const { local, remote } = r.bodies;
  if (local.status !== 200 || local.body !== fallback) throw new Error(`vantle://localhost/x did not answer the fallback page: ${local.status}`);
  if (remote.status !== 200 || remote.body !== local.body) throw new Error('the origin file differs from the local answer');

  const bytes = Buffer.byteLength(fallback);
  console.log(`local content fetch, ${N} sequential fetches of each (alternating) after ${WARMUP} warm-up pairs, body ${bytes} bytes (page timer step ${(step * 1000).toFixed(0)} µs)`);
  console.log(`  vantle://localhost/x                 median ${fmt(pct(r.local, 50))}   p99 ${fmt(pct(r.local, 99))}`);
  console.log(`  ${`${ORIGIN}/same-size.html`.padEnd(36)} median ${fmt(pct(r.remote, 50))}   p99 ${fmt(pct(r.remote, 99))}`);
  console.log(`  ratio local / origin: median ${(pct(r.local, 50) / pct(r.remote, 50)).toFixed(3)}, p99 ${(pct(r.local, 99) / pct(r.remote, 99)).toFixed(3)}`);
  record({ figure: 'vantle://localhost/x fetch (median)', value: pct(r.local, 50), baseline: pct(r.remote, 50), unit: 'ms' });
  record({ figure: 'vantle://localhost/x fetch (p99)', value: pct(r.local, 99), baseline: pct(r.remote, 99), unit: 'ms' });
  console.log(`(run time ${((Date.now() - started) / 1000).toFixed(0)} s)`);
} finally {
  await client?.stop();
  await origin.stop();
  await display.stop();
}
