// The performance report of `make bench`: each whole-program measurement
// records its headline figures with `record`, and bench/run-all prints them
// side by side with their baselines and targets at the end (`node
// bench/report.mjs FILE`). Figures go to the file named by BENCH_REPORT; a
// script run on its own (no BENCH_REPORT) records nothing.
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

// figure: what was measured; value/baseline: the two sides in `unit`;
// ratio: where the figure's ratio is not value/baseline (a mean of several
// rounds' ratios); target: the highest acceptable ratio, or null.
export function record({ figure, value, baseline = null, ratio = null, unit, target = null }) {
  const file = process.env.BENCH_REPORT;
  if (!file) return;
  fs.appendFileSync(file, `${JSON.stringify({ figure, value, baseline, ratio, unit, target })}\n`);
}

function printReport(file) {
  const rows = fs.existsSync(file)
    ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    : [];
  const digits = (v) => (Number.isInteger(v) || Math.abs(v) >= 100 ? 0 : Math.abs(v) >= 10 ? 1 : 3);
  const num = (v, unit) => (v === null ? '-' : `${v.toFixed(digits(v))} ${unit}`);
  const table = rows.map((r) => {
    const ratio = r.ratio ?? (r.baseline ? r.value / r.baseline : null);
    let verdict = '';
    if (r.target !== null) {
      const measured = ratio ?? r.value;
      verdict = `${measured <= r.target ? 'met' : 'NOT met'} (<= ${r.target}${ratio === null ? ` ${r.unit}` : 'x'})`;
    }
    return [r.figure, num(r.value, r.unit), num(r.baseline, r.unit), ratio === null ? '-' : ratio.toFixed(3), verdict];
  });
  const head = ['figure', 'client', 'baseline', 'ratio', 'target'];
  const widths = head.map((h, i) => Math.max(h.length, ...table.map((row) => row[i].length)));
  const line = (cells) => `  ${cells.map((c, i) => c.padEnd(widths[i])).join('  ')}`.trimEnd();
  console.log(line(head));
  for (const row of table) console.log(line(row));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) printReport(process.argv[2]);
