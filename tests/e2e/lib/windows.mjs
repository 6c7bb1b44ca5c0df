// The client's windows as WebDriver sees them (top-level browsing contexts):
// the one other than the main window, and closing the others.
import { waitFor } from './harness.mjs';

// The one window other than `main`, once there is exactly one.
export async function otherWindow(session, main) {
  let handle;
  await waitFor(async () => {
    const handles = (await session.windowHandles()).filter((h) => h !== main);
    handle = handles.length === 1 ? handles[0] : undefined;
    return handle !== undefined;
  }, { what: 'a second window' });
  return handle;
}

// Closes every window but `main` from its own page and goes back to `main`.
export async function closeOtherWindows(session, main) {
  for (const handle of await session.windowHandles()) {
    if (handle === main) continue;
    await session.switchToWindow(handle);
    // The window may go before the engine answers the script.
    await session.execute(() => { setTimeout(() => window.close()); }).catch(() => {});
  }
  await session.switchToWindow(main);
  await waitFor(async () => (await session.windowHandles()).length === 1, { what: 'the main window alone' });
}

// A session on the attached client `client` (launchAttached) showing a page
// for which `check` holds: a session ends with its web process, so a new
// one is opened as often as needed.
export function attachedUntil(client, check, what) {
  return client.explain(() => waitFor(async () => {
    await client.reconnect();
    return check();
  }, { timeoutMs: 30000, intervalMs: 500, what }));
}
