// The desktop services a user's input and assistive technology come
// through, made of Debian's real parts on a session bus of the test's own
// (lib/notifications.mjs, startSessionBus): fcitx5 with pinyin, and the
// AT-SPI accessibility bus with its registry. Each runs in a process group
// of its own, which stop() ends.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { tempDir, waitFor, pinnedEnv, programEnv, WAYLAND } from './harness.mjs';
import { nameHasOwner } from './notifications.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function startGroup(cmd, args, env) {
  const child = spawn(cmd, args, { env, stdio: 'ignore', detached: true });
  return {
    child,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // gone meanwhile
      }
      await once(child, 'exit').catch(() => {});
    },
  };
}

// fcitx5 on `bus` with pinyin active in every new input context (its own
// configuration in a folder of its own; the cloud addon, which would go to
// the network, off). On an X display it draws its candidate window there.
// Under weston it gets no display: weston 10 gives its input-method
// protocol only to the input method it starts itself, and disconnects
// fcitx5 when its Wayland addon asks for it, whereupon fcitx5, left without
// a display, exits. Without one it serves GTK's module over the bus alone
// (no candidate window; the composition shows in the page's field).
// Resolves once it owns its name on the bus.
export async function startInputMethod({ bus, display }) {
  const home = tempDir('ph-fcitx-');
  const config = path.join(home, '.config/fcitx5');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'profile'), ['[Groups/0]', 'Name=Default', 'Default Layout=us', 'DefaultIM=pinyin', '',
    '[Groups/0/Items/0]', 'Name=keyboard-us', 'Layout=', '', '[Groups/0/Items/1]', 'Name=pinyin', 'Layout=', '',
    '[GroupOrder]', '0=Default', ''].join('\n'));
  fs.writeFileSync(path.join(config, 'config'), ['[Behavior]', 'ActiveByDefault=True', 'ShareInputState=No', ''].join('\n'));
  const env = {
    ...(WAYLAND ? pinnedEnv() : programEnv(display)),
    ...bus.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  if (WAYLAND) {
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
  }
  const im = startGroup('fcitx5', ['--disable=cloudpinyin,notificationitem,kimpanel'], env);
  await waitFor(() => {
    if (im.child.exitCode !== null) throw new Error(`fcitx5 exited with ${im.child.exitCode}`);
    return nameHasOwner(bus, 'org.fcitx.Fcitx5');
  }, { what: 'fcitx5 on the session bus' }).catch(async (e) => {
    await im.stop();
    throw e;
  });
  return {
    async stop() {
      await im.stop();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// The accessibility bus on `bus` (at-spi-bus-launcher, which starts the
// bus's own dbus-daemon and, on demand, the registry), with a runtime
// folder of its own for its socket. Resolves once org.a11y.Bus has an owner.
export async function startAccessibilityBus({ bus }) {
  const runtime = tempDir('ph-a11y-');
  fs.chmodSync(runtime, 0o700);
  const env = { ...pinnedEnv(), ...bus.env, XDG_RUNTIME_DIR: runtime };
  delete env.DISPLAY;
  const launcher = startGroup('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], env);
  await waitFor(() => {
    if (launcher.child.exitCode !== null) throw new Error(`at-spi-bus-launcher exited with ${launcher.child.exitCode}`);
    return nameHasOwner(bus, 'org.a11y.Bus');
  }, { what: 'the accessibility bus' }).catch(async (e) => {
    await launcher.stop();
    throw e;
  });
  return {
    async stop() {
      await launcher.stop();
      fs.rmSync(runtime, { recursive: true, force: true });
    },
  };
}

// What an assistive technology finds of the process `pid`
// (tools/atspi_tree.py): [{ role, name, depth }], or null while the process
// has no application on the accessibility bus.
export function accessibleTree(bus, pid) {
  const env = { ...pinnedEnv(), ...bus.env };
  const out = execFileSync('/usr/bin/python3', [path.join(here, '../tools/atspi_tree.py'), String(pid)],
    { env, timeout: 60000 }).toString();
  return JSON.parse(out);
}
