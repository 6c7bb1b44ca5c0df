// The desktop as a user meets it, for the window, menu, drag and exit tests:
// a display that does not reset under the tests, an optional window
// manager, keys and the pointer, window geometry and state, screenshots and
// selected text. On an X display these are X11 tools (xdotool, xprop,
// xwininfo, wmctrl). Under Wayland the same helpers answer from the
// compositor's own view of its windows (lib/wayland.mjs), and keys and the
// pointer go through its canvas to its seat; a window is then named by the
// id of its view ("pid:surface") instead of an X id.
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, onDisplay, waitFor, clientWindowId, stopChild, programEnv, WAYLAND } from './harness.mjs';
import * as wayland from './wayland.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// Runs `cmd` on the display and returns its trimmed standard output.
export function x(display, cmd, ...args) {
  return onDisplay(display, cmd, args.map(String)).trim();
}

// Like `x`, but null instead of an exception when the command fails.
export function xTry(display, cmd, ...args) {
  try {
    return execFileSync(cmd, args.map(String), {
      env: { ...process.env, DISPLAY: wayland.inputDisplay(display) },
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
// Under Wayland: the compositor of startDisplay, its own window manager.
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

// Outer geometry of a top-level window in root coordinates, or null once it
// is gone. On X the client's own window (the window manager's frame around
// it not included); under Wayland the window GTK draws, its title bar
// included, or null while the compositor does not show it (minimized).
export function geometry(display, id) {
  if (WAYLAND) {
    const w = wayland.windowView(display, id)?.window;
    return w ? { ...w, viewable: true } : null;
  }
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

// The atoms of _NET_WM_STATE (e.g. "_NET_WM_STATE_FULLSCREEN"). Under
// Wayland the same names for what the compositor shows: full screen when the
// window covers the output with weston's black background behind it (which
// weston keeps for full screen windows only), maximized when it covers the
// output without one, hidden while it is not shown at all.
export function netWmState(display, id) {
  if (WAYLAND) return compositorState(display, id);
  const out = xTry(display, 'xprop', '-id', id, '_NET_WM_STATE') || '';
  const m = /=\s*(.*)$/.exec(out);
  return m ? m[1].split(',').map((s) => s.trim()).filter(Boolean) : [];
}

function compositorState(display, id) {
  const { output, views } = wayland.sceneGraph(display);
  const view = views.find((v) => v.id === String(id));
  if (!view) return ['_NET_WM_STATE_HIDDEN'];
  const w = view.window;
  if (w.x !== output.x || w.y !== output.y || w.width !== output.width || w.height !== output.height) return [];
  const backed = views.some((v) => v.label === `black background surface for ${view.label}`);
  return backed ? ['_NET_WM_STATE_FULLSCREEN'] : ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'];
}

// The minimum size the window asks the window manager for (WM_NORMAL_HINTS).
export function minSizeHint(display, id) {
  const out = xTry(display, 'xprop', '-id', id, 'WM_NORMAL_HINTS') || '';
  const m = /minimum size: (\d+) by (\d+)/.exec(out);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// Direct children of the root window: id, name and geometry. Under Wayland
// the windows the compositor shows, menus included; a menu's geometry there
// is its whole surface, GTK's shadow of a few pixels included.
export function topLevels(display) {
  if (WAYLAND) return wayland.windows(display).map((v) => ({ id: v.id, name: v.title ?? '', ...v.window }));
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
  if (WAYLAND) {
    const re = new RegExp(pattern);
    return wayland.windows(display).filter((v) => v.title !== null && re.test(v.title)).map((v) => v.id);
  }
  const out = xTry(display, 'xdotool', 'search', '--onlyvisible', '--name', pattern);
  return out ? out.split('\n').filter(Boolean) : [];
}

// Saves a PNG of a window (or "root") with ImageMagick's import. Under
// Wayland the output as the canvas shows it, cut to the window.
export function screenshot(display, id, file) {
  if (!WAYLAND) {
    x(display, 'import', '-window', id, file);
    return file;
  }
  wayland.screenshot(display, file);
  if (id !== 'root') {
    const w = wayland.windowView(display, id)?.window;
    if (!w) throw new Error(`no window ${id} to take a picture of`);
    execFileSync('convert', [file, '-crop', `${w.width}x${w.height}+${w.x}+${w.y}`, '+repage', file]);
  }
  return file;
}

// Min, max and mean grey level (0..1) of a rectangle of a PNG file.
export function greyRange(file, { x: left, y: top, width, height }) {
  const out = execFileSync('convert', [file, '-crop', `${width}x${height}+${left}+${top}`, '+repage',
    '-colorspace', 'Gray', '-format', '%[fx:minima] %[fx:maxima] %[fx:mean]', 'info:']).toString().trim();
  const [min, max, mean] = out.split(/\s+/).map(Number);
  return { min, max, mean };
}

// The text of the PRIMARY selection (what a focused, selectable label or a
// selection in a field holds), read with GTK through the system python.
// X11 only: weston 10 has no primary selection between clients.
export function primarySelection(display) {
  return xTry(display, '/usr/bin/python3', '-c',
    "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk, Gdk\n"
    + "t = Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY).wait_for_text()\nprint(t if t is not None else '')");
}

// The text selected in the focused window `win` (a selectable label that
// has the focus selects its text). On X the PRIMARY selection; under
// Wayland, where a client learns the clipboard only while it has the
// keyboard, the selection is copied (Ctrl+C), read by a small window of its
// own (tools/clipboard_text.py), and `win` is given the keyboard back.
export async function selectedText(display, win) {
  if (!WAYLAND) return primarySelection(display);
  key(display, 'ctrl+c');
  const text = execFileSync('/usr/bin/python3', [path.join(here, '../tools/clipboard_text.py')],
    { env: programEnv(display), timeout: 15000 }).toString().replace(/\n$/, '');
  await activate(display, win);
  return text;
}

// ---- what a user does to a window ------------------------------------------------
// Under Wayland these go through the window GTK draws: a title bar of its
// own (37 pixels high) with the close button at its right end.

const TITLE_BAR_MIDDLE = 18;
let clicks = 0;

// Whether `win` has the keyboard as the display server sees it: under
// Wayland the compositor's last keyboard enter went to its surface (and no
// leave since); on X the window manager's active window.
export function hasKeyboard(display, win) {
  if (WAYLAND) return wayland.windowProtocol(display, win)?.keyboard === true;
  const active = /window id # (0x[0-9a-f]+)/.exec(xTry(display, 'xprop', '-root', '_NET_ACTIVE_WINDOW') || '');
  if (active) return Number(active[1]) === Number(win);
  return xTry(display, 'xdotool', 'getwindowfocus') === String(win);
}

// Gives `win` the keyboard: on X the window manager activates it; under
// Wayland a click on its title bar does, each time a few pixels further
// along, so that two clicks never make a double click (which maximizes),
// and again while the compositor has not handed it the keyboard.
export async function activate(display, win) {
  if (!WAYLAND) {
    x(display, 'xdotool', 'windowactivate', '--sync', win);
    return;
  }
  for (let attempt = 1; ; attempt++) {
    const w = geometry(display, win);
    if (!w) throw new Error(`no window ${win} to activate`);
    clicks = (clicks + 1) % 10;
    x(display, 'xdotool', 'mousemove', w.x + 30 + clicks * 8, w.y + 8, 'click', 1);
    const given = await waitFor(() => hasKeyboard(display, win), { timeoutMs: 5000, what: `the keyboard for ${win}` })
      .catch((e) => {
        if (attempt >= 3) throw e;
        return false;
      });
    if (given) return;
  }
}

// Closes `win` as its close button does: on X the window manager's close
// (WM_DELETE_WINDOW, through openbox); under Wayland one click on the close
// button at the right end of the title bar, once the client knows the
// pointer is over its window.
export async function closeWindow(display, win) {
  if (!WAYLAND) {
    x(display, 'wmctrl', '-i', '-c', win);
    return;
  }
  const w = geometry(display, win);
  if (!w) throw new Error(`no window ${win} to close`);
  x(display, 'xdotool', 'mousemove', w.x + w.width - 19, w.y + TITLE_BAR_MIDDLE);
  await waitFor(() => wayland.windowProtocol(display, win)?.pointer, { what: `the pointer over ${win}'s close button` });
  x(display, 'xdotool', 'click', 1);
}

// Moves the pointer where it covers none of `rect` (a window's rectangle),
// so that a picture of the rectangle shows no pointer: to whichever corner
// of the screen lies farthest from it. Under Wayland it waits until the
// compositor draws the cursor there.
export async function movePointerAway(display, rect) {
  const corners = [[2, 2], [1597, 2], [2, 997], [1597, 997]];
  const distance = ([cx, cy]) => Math.max(rect.x - cx, cx - (rect.x + rect.width), 0) + Math.max(rect.y - cy, cy - (rect.y + rect.height), 0);
  const [px, py] = corners.sort((a, b) => distance(b) - distance(a))[0];
  x(display, 'xdotool', 'mousemove', px, py);
  if (!WAYLAND) return;
  const outside = (c) => c.x >= rect.x + rect.width || c.x + c.width <= rect.x || c.y >= rect.y + rect.height || c.y + c.height <= rect.y;
  await waitFor(() => {
    const c = wayland.cursor(display);
    return c === null || outside(c);
  }, { what: `the pointer away from ${JSON.stringify(rect)}`, seen: () => JSON.stringify(wayland.cursor(display)) });
}

// Puts the top left corner of `win` at `px`, `py`: on X through the window
// manager; under Wayland dragged there with weston's move binding.
export async function moveWindow(display, win, px, py) {
  if (WAYLAND) return wayland.dragWindow(display, win, px, py);
  x(display, 'xdotool', 'windowmove', '--sync', win, px, py);
  return undefined;
}

// Resizes `win` from outside the client, to `width` x `height` as geometry()
// measures it: on X by setting the X window's size, as a window manager
// does; under Wayland with weston's resize binding (Super and the right
// button, pressed near the bottom right corner and dragged), where the
// compositor asks the client to take the size the pointer makes: the
// button is released once the client has acknowledged that configure, and
// the resize is over once it has acknowledged the last. The client may keep
// a larger size (its minimum): the caller waits for what it expects.
export async function resizeWindow(display, win, width, height) {
  if (!WAYLAND) {
    x(display, 'xdotool', 'windowsize', '--sync', win, width, height);
    return;
  }
  const w = geometry(display, win);
  if (!w) throw new Error(`no window ${win} to resize`);
  const settled = (step) => waitFor(() => wayland.windowSettled(display, win),
    { what: `${win} answering the compositor's configure (${step})`, seen: () => JSON.stringify(wayland.windowProtocol(display, win)) });
  await settled('before the resize');
  const before = wayland.windowProtocol(display, win);
  const [px, py] = [w.x + w.width - 20, w.y + w.height - 20];
  x(display, 'xdotool', 'mousemove', px, py, 'keydown', 'super', 'mousedown', 3);
  try {
    x(display, 'xdotool', 'mousemove', px + width - w.width, py + height - w.height);
    // The size the pointer makes, asked for while the button is held: once
    // the client has taken it, the release ends the resize there.
    const seen = () => JSON.stringify(wayland.windowProtocol(display, win));
    const asked = await waitFor(() => {
      const p = wayland.windowProtocol(display, win);
      return p && p.configured > before.configured && p.size && p.size[0] !== 0
        && (p.size[0] !== before.size?.[0] || p.size[1] !== before.size?.[1]) ? p : null;
    }, { what: `the compositor asking ${win} for a new size`, seen });
    await waitFor(() => wayland.windowProtocol(display, win)?.acked >= asked.configured,
      { what: `${win} taking the size ${asked.size}`, seen });
  } finally {
    x(display, 'xdotool', 'mouseup', 3, 'keyup', 'super');
  }
  await settled('after the resize');
}

// Brings a minimized `win` back: on X through the window manager; under
// Wayland with weston's window switcher (Super+Tab), the one way back for a
// window weston has minimized.
export function unminimize(display, win) {
  if (WAYLAND) {
    key(display, 'super+Tab');
  } else {
    x(display, 'wmctrl', '-i', '-a', win);
  }
}

// A second top-level window on the display (a GTK window of the drag source
// tool) that takes the focus from the client, as a newly shown window does.
// Returns { id, stop() }.
export async function otherWindow(display, title = 'ph-other-window') {
  const tool = process.env.PH_E2E_DRAG_SOURCE;
  if (!tool) throw new Error('PH_E2E_DRAG_SOURCE names the drag source tool');
  const child = spawn(tool, ['--title', title, '--geometry', '300x100+20+20', '--text', 'other window'],
    { env: programEnv(display), stdio: 'ignore' });
  const [id] = await waitFor(() => {
    const ids = findWindows(display, `^${title}$`);
    return ids.length ? ids : null;
  }, { what: 'the other window' }).catch(async (e) => {
    await stopChild(child);
    throw e;
  });
  return { id, stop: () => stopChild(child) };
}
