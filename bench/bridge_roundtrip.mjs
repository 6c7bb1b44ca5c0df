#!/usr/bin/env node
// Bridge round-trip benchmark in the real program (e2e build, driven through
// WebKitWebDriver). A page of the local HTTPS test origin calls
// __VANTLE_INTERNALS__.invoke('plugin:window|close'), which the capabilities
// refuse, so each call is one full trip through the transport, the decoder,
// the key and ACL checks and the reply path, with no command work.
//
// Printed, for each transport (the "ipc" scheme; the "ipc" message handler,
// reached on a page whose CSP connect-src 'self' blocks ipc: so the page
// scripts fall back to it):
//   - median and p99 of N sequential calls (N = BENCH_CALLS, default 10000)
//   - throughput with 100 calls in flight (N calls in total)
// and beside them a bare scheme round trip measured in the same run: a page
// fetch to ipc://localhost/ with the same method, headers and body as a
// bridge call, but a Vantle-Callback header that is not a number. The scheme
// handler answers it with a constant 500 ("... Vantle callback ...") from the
// request decoder, before the key check, the ACL and dispatch: the same
// engine path (CORS, network process, scheme handler, main loop, response)
// as a bridge call, minus the bridge's own work. A GET (answered 405 by the
// method check, no CORS pre-flight) is printed too, as the floor of a scheme
// round trip in this engine.
//
//   PELORINHALL_E2E_BINARY=... tests/e2e/run-isolated.sh node bench/bridge_roundtrip.mjs
import { startDisplay, startOrigin, launch, waitFor, openBridgePage, ORIGIN } from '../tests/e2e/lib/harness.mjs';
import { isolatedPage, pageTimerStep, pct, fmt } from './page_timing.mjs';
import { record } from './report.mjs';

const N = Number(process.env.BENCH_CALLS || 10000);
const IN_FLIGHT = Number(process.env.BENCH_IN_FLIGHT || 100);
const WARMUP = Math.min(200, N);
const REFUSAL = 'Command plugin:window|close not allowed by ACL';

// ---- page-side measurement ------------------------------------------------------

// Runs `kind` sequentially `n` times after `warmup` untimed runs; returns
// the sorted latencies (ms) and the first answer seen. `kind` names one of
// the operations defined inside (the function is sent to the page as source).
function sequential(kind, n, warmup) {
  const I = window.__VANTLE_INTERNALS__;
  const bareInit = () => ({
    method: 'POST',
    body: '{}',
    headers: {
      'Content-Type': 'application/json',
      'Vantle-Callback': 'x',
      'Vantle-Error': '2',
      'Vantle-Invoke-Key': 'bench.not.the.key.00',
    },
  });
  const ops = {
    invoke: () => I.invoke('plugin:window|close').then((v) => `ok:${v}`, (e) => `error:${e}`),
    bare: () => fetch('ipc://localhost/plugin%3Awindow%7Cclose', bareInit())
      .then(async (r) => `${r.status}:${await r.text()}`),
    get: () => fetch('ipc://localhost/x').then(async (r) => `${r.status}:${await r.text()}`),
  };
  const op = ops[kind];
  return (async () => {
    let first;
    for (let i = 0; i < warmup; i += 1) {
      const a = await op();
      if (first === undefined) first = a;
    }
    const times = new Float64Array(n);
    let answer;
    for (let i = 0; i < n; i += 1) {
      const t0 = performance.now();
      answer = await op();
      times[i] = performance.now() - t0;
    }
    times.sort();
    return { first, last: answer, times: Array.from(times) };
  })();
}

// Runs `n` calls of `kind` with `inFlight` outstanding at a time; returns
// the wall time (ms) and how many answers came back.
function concurrent(kind, n, inFlight) {
  const I = window.__VANTLE_INTERNALS__;
  const bareInit = () => ({
    method: 'POST',
    body: '{}',
    headers: {
      'Content-Type': 'application/json',
      'Vantle-Callback': 'x',
      'Vantle-Error': '2',
      'Vantle-Invoke-Key': 'bench.not.the.key.00',
    },
  });
  const ops = {
    invoke: () => I.invoke('plugin:window|close').then(() => 'ok', (e) => (e === 'Command plugin:window|close not allowed by ACL' ? 'refused' : `odd:${e}`)),
    bare: () => fetch('ipc://localhost/plugin%3Awindow%7Cclose', bareInit()).then((r) => r.text()).then(() => 'refused'),
  };
  const op = ops[kind];
  return (async () => {
    let next = 0;
    const tally = {};
    const worker = async () => {
      while (next < n) {
        next += 1;
        const a = await op();
        tally[a] = (tally[a] || 0) + 1;
      }
    };
    const t0 = performance.now();
    await Promise.all(Array.from({ length: inFlight }, worker));
    return { ms: performance.now() - t0, tally };
  })();
}

// ---- driver ---------------------------------------------------------------------



const display = await startDisplay();
const origin = await startOrigin({
  '/scheme': isolatedPage(),
  '/message': isolatedPage({ 'content-security-policy': "connect-src 'self'" }),
});
let client;
const started = Date.now();
try {
  client = await launch({ display: display.display });
  const s = client.session;
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'remote page' });

  const open = (p) => openBridgePage(s, `${ORIGIN}${p}`);



  const results = {};
  const check = (name, got, expected) => {
    if (got !== expected) throw new Error(`${name}: unexpected answer ${JSON.stringify(got)} (expected ${JSON.stringify(expected)})`);
  };

  // Scheme transport, with the bare round trips in the same document.
  await open('/scheme');
  const step = await pageTimerStep(s);
  results.bareGet = await s.executeAsync(sequential, 'get', N, WARMUP);
  check('GET', results.bareGet.last, '405:only POST and OPTIONS are allowed');
  results.bare = await s.executeAsync(sequential, 'bare', N, WARMUP);
  if (!/^500:.*Vantle callback/.test(results.bare.last)) throw new Error(`bare: unexpected answer ${results.bare.last}`);
  results.scheme = await s.executeAsync(sequential, 'invoke', N, WARMUP);
  check('scheme', results.scheme.last, `error:${REFUSAL}`);
  // The bare trip once more after the calls, so that drift on this loaded
  // machine shows (the ratio uses the mean of both medians).
  results.bare2 = await s.executeAsync(sequential, 'bare', N, WARMUP);
  const schemeTp = await s.executeAsync(concurrent, 'invoke', N, IN_FLIGHT);
  const bareTp = await s.executeAsync(concurrent, 'bare', N, IN_FLIGHT);

  // Message transport: ipc: is blocked by the page's policy, so the first
  // call fails over the scheme and the document stays on the message handler.
  await open('/message');
  const blocked = await s.executeAsync(() => fetch('ipc://localhost/x').then(() => false, () => true));
  if (!blocked) throw new Error('the message page must block ipc:');
  results.message = await s.executeAsync(sequential, 'invoke', N, WARMUP);
  check('message', results.message.last, `error:${REFUSAL}`);
  const messageTp = await s.executeAsync(concurrent, 'invoke', N, IN_FLIGHT);
  for (const [name, tp] of [['scheme', schemeTp], ['message', messageTp]]) {
    if (tp.tally.refused !== N) throw new Error(`${name} throughput: answers ${JSON.stringify(tp.tally)}`);
  }

  const row = (label, r) => {
    const t = r.times;
    console.log(`  ${label.padEnd(44)} median ${fmt(pct(t, 50))}   p99 ${fmt(pct(t, 99))}`);
  };
  console.log(`bridge round trip, ${N} sequential calls each after ${WARMUP} warm-up calls (page timer step ${(step * 1000).toFixed(0)} µs)`);
  row('bare scheme GET (405, method check)', results.bareGet);
  row('bare scheme POST (500, decoder), before', results.bare);
  row('invoke plugin:window|close, scheme', results.scheme);
  row('bare scheme POST (500, decoder), after', results.bare2);
  row('invoke plugin:window|close, message', results.message);
  const bareMedian = (pct(results.bare.times, 50) + pct(results.bare2.times, 50)) / 2;
  const schemeMedian = pct(results.scheme.times, 50);
  const ratio = schemeMedian / bareMedian;
  console.log(`  ratio scheme invoke / bare POST (medians):  ${ratio.toFixed(3)}  (target <= 1.2: ${ratio <= 1.2 ? 'met' : 'NOT met'})`);
  console.log(`  ratio scheme invoke / bare GET  (medians):  ${(schemeMedian / pct(results.bareGet.times, 50)).toFixed(3)}`);
  console.log(`  ratio message invoke / scheme invoke (medians): ${(pct(results.message.times, 50) / schemeMedian).toFixed(3)}`);
  const rate = (tp) => `${((N / tp.ms) * 1000).toFixed(0).padStart(6)} calls/s`;
  console.log(`throughput, ${N} calls with ${IN_FLIGHT} in flight`);
  console.log(`  scheme invoke   ${rate(schemeTp)}`);
  console.log(`  message invoke  ${rate(messageTp)}`);
  console.log(`  bare scheme POST ${rate(bareTp)}`);
  record({ figure: 'invoke, scheme transport (median)', value: schemeMedian, baseline: bareMedian, unit: 'ms', target: 1.2 });
  record({ figure: 'invoke, scheme transport (p99)', value: pct(results.scheme.times, 99), baseline: (pct(results.bare.times, 99) + pct(results.bare2.times, 99)) / 2, unit: 'ms' });
  record({ figure: 'invoke, message transport (median)', value: pct(results.message.times, 50), baseline: bareMedian, unit: 'ms' });
  record({ figure: `invoke throughput, scheme, ${IN_FLIGHT} in flight`, value: Math.round((N / schemeTp.ms) * 1000), baseline: Math.round((N / bareTp.ms) * 1000), unit: 'calls/s' });
  record({ figure: `invoke throughput, message, ${IN_FLIGHT} in flight`, value: Math.round((N / messageTp.ms) * 1000), baseline: Math.round((N / bareTp.ms) * 1000), unit: 'calls/s' });
  console.log(`(run time ${((Date.now() - started) / 1000).toFixed(0)} s)`);
} finally {
  await client?.stop();
  await origin.stop();
  await display.stop();
}
