// Page-side helpers for the page-script and page-event tests: calls through
// the bridge with their outcome, page listeners that record what they
// receive, whether the page has the keyboard, and a page drawn in
// compositing layers.
import { waitFor } from './harness.mjs';
import { activate, hasKeyboard } from './x11.mjs';

// Waits until the page has the keyboard (its window is the focused one):
// keys sent before then go to whichever window had it. Given the `display`
// and the window `win`, a window the display server has not given the
// keyboard to (a new window is not always focused at once, and a dialog
// that closed leaves the keyboard nowhere under weston) is activated, as a
// user would click it.
export async function pageFocused(session, { display, win } = {}) {
  const focused = () => session.execute(() => document.hasFocus());
  if (!display) return waitFor(focused, { what: 'the page focused' });
  for (let attempt = 1; ; attempt++) {
    if (!hasKeyboard(display, win)) await activate(display, win);
    const done = await waitFor(focused, { timeoutMs: 5000, what: 'the page focused', seen: () => `the window has the keyboard: ${hasKeyboard(display, win)}` })
      .catch((e) => {
        if (attempt >= 3) throw e;
        return false;
      });
    if (done) return true;
  }
}

// Dark, with no text, and drawn in compositing layers (a fixed bar, a
// transformed box), as the pages of real applications are: an area of it
// that is not drawn shows the window's light background.
export const LAYERS_PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>layers</title><style>
  html, body { margin: 0; height: 100%; background: #1e3a8a; }
  header { position: fixed; top: 0; left: 0; right: 0; height: 40px; background: #065f46; will-change: transform; }
  #box { position: absolute; left: 60px; top: 90px; width: 300px; height: 200px; background: #7c2d12; transform: translateZ(0); }
</style></head><body><header></header><div id="box"></div></body></html>`;

// Navigates and waits until the page's own location is `url`: a
// navigation right after start-up, or to a custom scheme, can return before
// the new document is there.
export async function goto(session, url) {
  await session.navigate(url);
  await waitFor(async () => (await session.execute(() => location.href)) === url, { what: `the page at ${url}` });
}

// Calls `invoke` in the page and reports how it settled:
// { ok: true, value } or { ok: false, error }.
export function invoke(session, cmd, payload, options) {
  return session.executeAsync((cmd, payload, options) => {
    const args = [cmd];
    if (payload !== null) args.push(payload);
    if (options !== null) {
      if (payload === null) args.push(undefined);
      args.push(options);
    }
    return window.__VANTLE_INTERNALS__.invoke(...args).then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error: error instanceof Error ? `Error: ${error.message}` : error }),
    );
  }, cmd, payload ?? null, options ?? null);
}

// Registers a page listener for `event` through the event module; every
// event it receives is kept (as JSON text, so later changes of the shared
// event object do not show) in window.__received[event]. Returns the
// listener id the native side gave.
export async function listen(session, event, target = { kind: 'Window', label: 'main' }) {
  const r = await session.executeAsync((event, target) => {
    const internals = window.__VANTLE_INTERNALS__;
    window.__received = window.__received || {};
    window.__received[event] = window.__received[event] || [];
    const handler = internals.transformCallback((e) => {
      window.__received[event].push(JSON.stringify(e));
    });
    return internals.invoke('plugin:event|listen', { event, target, handler }).then(
      (id) => ({ ok: true, id, handler }),
      (error) => ({ ok: false, error }),
    );
  }, event, target);
  if (!r.ok) throw new Error(`listen ${event} refused: ${JSON.stringify(r.error)}`);
  return r.id;
}

// The events the page listeners recorded for `event`, parsed.
export async function received(session, event) {
  const list = await session.execute((event) => (window.__received && window.__received[event]) || [], event);
  return list.map((text) => JSON.parse(text));
}

// Waits until a recorded event for `event` satisfies `match` and returns it.
export async function waitEvent(session, event, match = () => true, what = event) {
  return waitFor(async () => (await received(session, event)).find(match), { what });
}
