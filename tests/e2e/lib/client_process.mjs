// The client's UI process as the operating system shows it: its memory
// figures, and the real invoke key read out of its memory, where the
// rendered transport script is kept for every web view (so that tests can
// tell a working key from a wrong one without trusting the page).
import fs from 'node:fs';
import { clientPid } from './harness.mjs';

const MiB = 1024 * 1024;

// A field of /proc/<pid>/status in KiB ("VmHWM", "VmRSS").
export function statusKiB(pid, field) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  if (!line) throw new Error(`no ${field} for process ${pid}`);
  return Number(line.split(/\s+/)[1]);
}

// The invoke key of a running client, or null when its process cannot be
// read.
export function realInvokeKey(client) {
  const pid = clientPid(client);
  if (pid === null) return null;
  const marker = Buffer.from('const invokeKey = JSON.parse(\'"');
  try {
    const maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n');
    const fd = fs.openSync(`/proc/${pid}/mem`, 'r');
    try {
      for (const line of maps) {
        const [range, perms] = line.split(' ');
        if (!perms.startsWith('rw')) continue;
        const [lo, hi] = range.split('-').map((h) => BigInt(`0x${h}`));
        const size = Number(hi - lo);
        if (size > 512 * MiB) continue;
        const buf = Buffer.alloc(size);
        try {
          fs.readSync(fd, buf, 0, size, lo);
        } catch {
          continue;
        }
        const at = buf.indexOf(marker);
        if (at >= 0) return buf.subarray(at + marker.length, at + marker.length + 20).toString('latin1');
      }
    } finally {
      fs.closeSync(fd);
    }
  } catch {
    // gone, or not readable
  }
  return null;
}
