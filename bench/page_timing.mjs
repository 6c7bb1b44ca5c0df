// What the in-page latency benchmarks share: the cross-origin isolated page
// they measure from, the page timer's resolution, and percentile formatting.
import { BLANK_PAGE } from '../tests/e2e/lib/harness.mjs';

// A cross-origin isolated page (COOP same-origin, COEP require-corp): WebKit
// then gives performance.now() a 20 µs step instead of 1 ms. Every response a
// benchmark page reads passes the policy (CORS headers on the schemes,
// same-origin files), so it costs every measured side alike. `extra` adds
// response headers.
export const isolatedPage = (extra = {}) => (req, res) => {
  res.writeHead(200, {
    'content-type': 'text/html; charset=utf-8',
    'cache-control': 'no-store',
    'cross-origin-opener-policy': 'same-origin',
    'cross-origin-embedder-policy': 'require-corp',
    ...extra,
  });
  res.end(BLANK_PAGE);
};

// The smallest step of the page's performance.now(), in ms; says so when it
// is too coarse for the figures.
export async function pageTimerStep(session) {
  const step = await session.execute(() => {
    let min = Infinity;
    let last = performance.now();
    for (let i = 0; i < 200000 && min > 0.0005; i += 1) {
      const t = performance.now();
      if (t > last) { min = Math.min(min, t - last); last = t; }
    }
    return min;
  });
  if (step > 0.1) console.log(`note: the page timer steps by ${(step * 1000).toFixed(0)} µs: figures are coarse`);
  return step;
}

// The p-th percentile of sorted latencies, and a latency in µs for printing.
export const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
export const fmt = (ms) => `${(ms * 1000).toFixed(0).padStart(6)} µs`;
