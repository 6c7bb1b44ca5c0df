// X11 helpers for the window, menu and exit tests: a display that does not
// reset under the tests, an optional window manager, keys, window geometry,
// properties, screenshots and the PRIMARY selection.
import { spawn, execFileSync } from 'node:child_process';
import { startDisplay, onDisplay, waitFor, clientWindowId, stopChild, WAYLAND } from './harness.mjs';

// Runs `cmd` on the display and returns its trimmed standard output.
export function x(display, cmd, ...args) {
  return onDisplay(display, cmd, args.map(String)).trim();
}

// Like `x`, but null instead of an exception when the command fails.
export function xTry(display, cmd, ...args) {
  try {
    return execFileSync(cmd, args.map(String), {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString().trim();
  } catch {
    return null;
  }
}

function connectable(display) {
  return xTry(display, 'xdpyinfo') !== null;
}

// An Xvfb display (1600x1000) with openbox on it when `windowManager` is set.
// Xvfb resets itself whenever its last client disconnects, and a client that
// connects during the reset fails ("cannot open display"); the short-lived
// xprop/xdotool calls of the tests trigger exactly that. A client that stays
// connected for the display's whole life (`xprop -spy`) keeps the server
// from resetting. A display that still cannot be used is replaced.
// Under Wayland: the compositor of startDisplay.
export async function openDisplay({ windowManager = false, attempts = 3 } = {}) {
  if (WAYLAND) return startDisplay();
  let lastError;
  for (let i = 0; i < attempts; i++) {
    const d = await startDisplay();
    const env = { ...process.env, DISPLAY: d.display };
    const holder = spawn('xprop', ['-root', '-spy', '_NET_ACTIVE_WINDOW'], { env, stdio: 'ignore' });
    let wm = null;
    const stop = async () => {
      if (wm) await stopChild(wm);
      await stopChild(holder);
      await d.stop();
    };
    try {
      await waitFor(() => connectable(d.display), { timeoutMs: 5000, what: `display ${d.display}` });
      if (holder.exitCode !== null) throw new Error('the display dropped its first client');
      if (windowManager) {
        wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
        await waitFor(() => {
          if (wm.exitCode !== null) return 'exited';
          return /window id/.test(xTry(d.display, 'xprop', '-root', '_NET_SUPPORTING_WM_CHECK') || '');
        }, { timeoutMs: 15000, what: 'openbox' });
        if (wm.exitCode !== null) throw new Error(`openbox exited with ${wm.exitCode}`);
      }
      return { display: d.display, stop };
    } catch (e) {
      lastError = e;
      await stop();
    }
  }
  throw lastError ?? new Error('no display');
}

// Presses keys (xdotool key names, e.g. "ctrl+c", "F11") on the focused window.
export function key(display, ...keys) {
  x(display, 'xdotool', 'key', '--delay', '40', ...keys);
}

// Outer geometry of a top-level window in root coordinates, or null once it is gone.
export function geometry(display, id) {
  const out = xTry(display, 'xwininfo', '-id', id);
  if (out === null) return null;
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    viewable: /Map State: IsViewable/.test(out),
  };
}

// The X id of the client's main window, once it is mapped.
export async function mappedClientWindow(display) {
  const win = await clientWindowId(display);
  await waitFor(() => geometry(display, win)?.viewable, { what: 'the window mapped' });
  return win;
}

// The atoms of _NET_WM_STATE (e.g. "_NET_WM_STATE_FULLSCREEN").
export function netWmState(display, id) {
  const out = xTry(display, 'xprop', '-id', id, '_NET_WM_STATE') || '';
  const m = /=\s*(.*)$/.exec(out);
  return m ? m[1].split(',').map((s) => s.trim()).filter(Boolean) : [];
}

// The minimum size the window asks the window manager for (WM_NORMAL_HINTS).
export function minSizeHint(display, id) {
  const out = xTry(display, 'xprop', '-id', id, 'WM_NORMAL_HINTS') || '';
  const m = /minimum size: (\d+) by (\d+)/.exec(out);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// Direct children of the root window: id, name and geometry.
export function topLevels(display) {
  const out = x(display, 'xwininfo', '-root', '-children');
  const list = [];
  for (const line of out.split('\n')) {
    const m = /^\s+(0x[0-9a-f]+) (?:"(.*?)"|\(has no name\)).*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (m) {
      list.push({ id: String(parseInt(m[1], 16)), name: m[2] ?? '', width: +m[3], height: +m[4], x: +m[5], y: +m[6] });
    }
  }
  return list;
}

// The direct children of the root window that are mapped and viewable now
// (a menu's window stays after it closes, unmapped, and is shown again).
export function shownTopLevels(display) {
  return topLevels(display).filter((w) => w.width > 1 && w.height > 1 && geometry(display, w.id)?.viewable);
}

// Ids of the visible windows whose name matches `pattern` (xdotool regex).
export function findWindows(display, pattern) {
  const out = xTry(display, 'xdotool', 'search', '--onlyvisible', '--name', pattern);
  return out ? out.split('\n').filter(Boolean) : [];
}

// Saves a PNG of a window (or "root") with ImageMagick's import.
export function screenshot(display, id, file) {
  x(display, 'import', '-window', id, file);
  return file;
}

// Min and max grey level (0..1) of a rectangle of a PNG file.
export function greyRange(file, { x: left, y: top, width, height }) {
  const out = execFileSync('convert', [file, '-crop', `${width}x${height}+${left}+${top}`, '+repage',
    '-colorspace', 'Gray', '-format', '%[fx:minima] %[fx:maxima]', 'info:']).toString().trim();
  const [min, max] = out.split(/\s+/).map(Number);
  return { min, max };
}

// The text of the PRIMARY selection (what a focused, selectable label or a
// selection in a field holds), read with GTK through the system python.
export function primarySelection(display) {
  return xTry(display, '/usr/bin/python3', '-c',
    "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk, Gdk\n"
    + "t = Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY).wait_for_text()\nprint(t if t is not None else '')");
}
