#!/usr/bin/env node
// Runs a test program on a display of its own: an Xvfb with openbox (full
// screen and maximize are requests to a window manager), or with
// PH_E2E_DISPLAY_SERVER=wayland a weston with a seat (tests/e2e/lib), the
// program then a Wayland client with no X server. The program gets a
// temporary folder of its own in TMPDIR. Once it has ended, the runner waits
// until every process it started (the engine's web and network processes
// among them) has ended too, and only then removes the folder and stops the
// display. The program's exit status is the runner's.
//
//   run-on-display.mjs PROGRAM [ARG...]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import { startDisplay, programEnv, tempDir, runTag, taggedProcesses, processesEnded } from '../e2e/lib/harness.mjs';

const [program, ...args] = process.argv.slice(2);
if (!program) {
  console.error('usage: run-on-display.mjs PROGRAM [ARG...]');
  process.exit(2);
}
const display = await startDisplay({ windowManager: true });
const folder = tempDir('ph-run-');
const tag = runTag();
try {
  const child = spawn(program, args, { env: { ...programEnv(display.display), TMPDIR: folder, PH_TEST_RUN: tag }, stdio: 'inherit' });
  const [code, signal] = await once(child, 'exit');
  process.exitCode = signal ? 128 + os.constants.signals[signal] : code;
} finally {
  await processesEnded(() => taggedProcesses(tag), `${program} and its engine processes ended`);
  fs.rmSync(folder, { recursive: true, force: true });
  await display.stop();
}
