// The desktop's notification service for the tests, made of real parts: a
// session bus of the test's own, Debian's notification daemon (dunst) on
// it, everything that reaches org.freedesktop.Notifications as dbus-monitor
// shows it, a stand-in file manager, and default applications in a HOME.
//
// dunst draws its notifications with X11 or wlr-layer-shell. Under X11 it
// shares the test's display; weston has no layer shell, so under Wayland it
// draws on an X server of its own, which the client never sees.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { tempDir, waitFor, stopChild, WAYLAND } from './harness.mjs';
import { standInApplications } from './stand_in_apps.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// Resolves with the first line `child` writes to `stream` (stdout, or an
// extra pipe), or rejects when it exits first.
function firstLine(child, stream, what) {
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: stream }).once('line', (l) => resolve(l.trim()));
    child.once('exit', (code) => reject(new Error(`${what} exited with ${code}`)));
  });
}

// A session bus of its own (a socket below a temporary folder, which the
// web process sandbox can mount) that starts no services: a name has an
// owner only when a test gave it one.
export async function startSessionBus() {
  const dir = tempDir('ph-bus-');
  const bus = spawn('dbus-daemon', [`--config-file=${path.join(here, 'session-bus.conf')}`, '--nofork',
    '--print-address=1', `--address=unix:path=${dir}/bus`], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await firstLine(bus, bus.stdout, 'dbus-daemon');
  return {
    address,
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    async stop() {
      await stopChild(bus);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Whether `name` has an owner on `bus`.
export function nameHasOwner(bus, name) {
  const out = execFileSync('dbus-send', [`--bus=${bus.address}`, '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${name}`]).toString();
  return /boolean true/.test(out);
}

// An X server for a helper that needs one (Xvfb picks a free display).
async function privateXServer() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await firstLine(xvfb, xvfb.stdio[3], 'Xvfb');
  return { display: `:${number}`, stop: () => stopChild(xvfb) };
}

// dunst on `bus`, keeping every notification until it is closed (no
// time-out, no limit, no stacking of equal ones), reading bodies as markup
// as it does by default. Its context menu (a dmenu command) picks the line
// that holds every text the test asked for.
export async function startNotificationDaemon({ bus, display }) {
  const dir = tempDir('ph-dunst-');
  const pick = path.join(dir, 'pick');
  const wanted = path.join(dir, 'wanted');
  fs.writeFileSync(pick, `#!/bin/sh\nlines=$(cat)\nwhile IFS= read -r want; do\n  lines=$(printf '%s\\n' "$lines" | grep -F -- "$want")\ndone < '${wanted}'\nprintf '%s\\n' "$lines" | head -n 1\n`, { mode: 0o755 });
  const keep = 'timeout = 0\n';
  fs.writeFileSync(path.join(dir, 'dunstrc'), `[global]\nnotification_limit = 0\nstack_duplicates = false\n`
    + `markup = full\nfont = Monospace 9\ndmenu = ${pick}\n`
    + `[urgency_low]\n${keep}[urgency_normal]\n${keep}[urgency_critical]\n${keep}`);
  const x = WAYLAND ? await privateXServer() : null;
  const env = { ...process.env, ...bus.env, DISPLAY: x ? x.display : display };
  delete env.WAYLAND_DISPLAY;
  const daemon = spawn('dunst', ['-config', path.join(dir, 'dunstrc')], { env, stdio: 'ignore' });
  const ctl = (...args) => execFileSync('dunstctl', args, { env }).toString().trim();
  try {
    await waitFor(() => {
      if (daemon.exitCode !== null) throw new Error(`dunst exited with ${daemon.exitCode}`);
      return nameHasOwner(bus, 'org.freedesktop.Notifications');
    }, { what: 'dunst on the bus' });
  } catch (e) {
    await stopChild(daemon);
    await x?.stop();
    throw e;
  }
  return {
    // Notifications on the screen now.
    displayed: () => Number(ctl('count', 'displayed')),
    // The default action of the n-th notification shown (a click on it).
    defaultAction: (n = 0) => ctl('action', String(n)),
    // Chooses, from the context menu of the notifications shown, the action
    // whose line holds every one of `texts` (its label, "[<id>," ...).
    chooseAction(...texts) {
      fs.writeFileSync(wanted, `${texts.join('\n')}\n`);
      ctl('context');
    },
    closeAll: () => ctl('close-all'),
    async stop() {
      await stopChild(daemon);
      await x?.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// ---- what reaches the bus -------------------------------------------------------

const HEADER = /^(method call|method return|signal|error) time=\S+ sender=(\S+) -> destination=(\S+) serial=(\d+)(?: reply_serial=(\d+))?(?:.*member=(\S+))?/;
const VALUE = /^\s*(string "|uint32 |int32 |uint64 |int64 |byte |boolean |double |object path "|signature "|array \[|dict entry\(|variant |\]|\))/;

// Parses the argument lines of one message, as dbus-monitor prints them
// (strings unescaped, possibly over several lines).
function parseArgs(lines) {
  const root = [];
  const stack = [root];
  for (let i = 0; i < lines.length; i++) {
    let line = lines[i].trim();
    const top = stack[stack.length - 1];
    if (line.startsWith('variant')) line = line.slice('variant'.length).trim();
    if (line === ']' || line === ')') {
      stack.pop();
    } else if (line.startsWith('array [')) {
      const a = [];
      top.push(a);
      if (!line.endsWith(']')) stack.push(a);
    } else if (line.startsWith('dict entry(')) {
      const e = [];
      top.push(e);
      stack.push(e);
    } else if (line.startsWith('string "')) {
      let text = lines[i].slice(lines[i].indexOf('"') + 1);
      while (!(text.endsWith('"') && (i + 1 >= lines.length || VALUE.test(lines[i + 1])))) {
        if (i + 1 >= lines.length) break;
        text += `\n${lines[++i]}`;
      }
      top.push(text.endsWith('"') ? text.slice(0, -1) : text);
    } else {
      const m = /^(?:u?int\d+|byte|double) (\S+)/.exec(line);
      top.push(m ? Number(m[1]) : line);
    }
  }
  return root;
}

// Records, from now on, every call to and signal of the notification
// service and the file manager on `bus`, with the answers to them.
export async function watchBus(bus) {
  const monitor = spawn('dbus-monitor', ['--address', bus.address, "interface='org.freedesktop.Notifications'",
    "interface='org.freedesktop.FileManager1'", "type='method_return'"], { stdio: ['ignore', 'pipe', 'ignore'] });
  const messages = [];
  let current = null;
  const finish = () => {
    if (current) messages.push({ ...current, args: parseArgs(current.lines) });
    current = null;
  };
  let started = false;
  readline.createInterface({ input: monitor.stdout }).on('line', (line) => {
    started = true;
    const m = HEADER.exec(line);
    if (m) {
      finish();
      current = { type: m[1], sender: m[2], destination: m[3], serial: Number(m[4]), replySerial: Number(m[5] ?? 0), member: m[6] ?? '', at: Date.now(), lines: [] };
    } else if (current) {
      current.lines.push(line);
    }
  });
  await waitFor(() => started, { what: 'dbus-monitor' });
  // Everything printed so far (the last message once the next one began).
  const all = () => [...messages, ...(current ? [{ ...current, args: parseArgs(current.lines) }] : [])];
  const answer = (call) => all().find((r) => r.type === 'method return' && r.replySerial === call.serial && r.destination === call.sender);
  const calls = (member) => all().filter((r) => r.type === 'method call' && r.member === member);
  return {
    calls,
    // Each Notify: what the daemon got, the id it answered with, and when
    // it was seen (Date.now()).
    notifies: () => calls('Notify').map((c) => {
      const [app, replaces, icon, summary, body, actions = [], hints = [], timeout] = c.args;
      const pairs = [];
      for (let i = 0; i + 1 < actions.length; i += 2) pairs.push([actions[i], actions[i + 1]]);
      return { app, replaces, icon, summary, body, actions: pairs, hints: Object.fromEntries(hints), timeout, id: answer(c)?.args[0] ?? null, at: c.at };
    }),
    closes: () => calls('CloseNotification').map((c) => c.args[0]),
    stop: () => stopChild(monitor),
  };
}

// ---- a file manager, and default applications in a HOME ------------------------

// A stand-in for the desktop's file manager: owns org.freedesktop.FileManager1
// on `bus` and keeps the arguments of each ShowItems call.
export async function startFileManager(bus) {
  const dir = tempDir('ph-fm-');
  const log = path.join(dir, 'calls.jsonl');
  // Debian's python, for its GObject bindings (python3-gi).
  const child = spawn('/usr/bin/python3', [path.join(here, 'file_manager.py'), log], { env: { ...process.env, ...bus.env }, stdio: 'ignore' });
  await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`the file manager exited with ${child.exitCode}`);
    return nameHasOwner(bus, 'org.freedesktop.FileManager1');
  }, { what: 'the file manager on the bus' });
  return {
    shown: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []),
    async stop() {
      await stopChild(child);
      await waitFor(() => !nameHasOwner(bus, 'org.freedesktop.FileManager1'), { what: 'the file manager gone' });
    },
  };
}

// Makes `home` (with the XDG folders the harness gives a client) name
// default applications for text files and for folders that only write down
// what they were given: "<name> <path>" per line in `opened()`.
export function defaultApplications(home) {
  const apps = standInApplications(home, [
    { name: 'ph-open', types: ['text/plain'], arg: '%f' },
    { name: 'ph-folder', types: ['inode/directory'], arg: '%f' },
  ]);
  return { opened: () => apps.opened() };
}
