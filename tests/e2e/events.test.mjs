// Page events in the real program, with the e2e capabilities (event listen,
// window destroy, app exit granted to the test origin): window events
// reach page listeners with their payloads, a close-requested listener takes
// over the close button, and the app module's exit ends the process with
// its code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, ORIGIN, WAYLAND } from './lib/harness.mjs';
import {
  openDisplay, mappedClientWindow, x, key, geometry, activate, closeWindow, resizeWindow, otherWindow,
} from './lib/x11.mjs';
import { invoke, listen, received, waitEvent, pageFocused } from './lib/pages_util.mjs';

let display, origin;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({
    '/events': '<!DOCTYPE html><title>events</title><p>events</p>',
  });
});

after(async () => {
  await origin?.stop();
  await display?.stop();
});

// Starts the program on the events page and hands over the client and its
// window; stops the client at the end whatever happened.
async function withClient(body) {
  const client = await launch({ display: display.display });
  try {
    await client.session.navigate(`${ORIGIN}/events`);
    const win = await mappedClientWindow(display.display);
    await body(client, win);
  } finally {
    await client.stop();
  }
}

const isNumberPair = (o, a, b) => o && Number.isInteger(o[a]) && Number.isInteger(o[b]) && Object.keys(o).length === 2;

test('window events, unregisterListener, and a close-requested listener that keeps the window until destroy', async () => {
  await withClient(async (client, win) => {
    const s = client.session;
    const d = display.display;
    const ids = {};
    for (const e of ['resize', 'move', 'focus', 'blur', 'close-requested']) ids[e] = await listen(s, `vantle://${e}`);
    assert.equal(new Set(Object.values(ids)).size, 5, 'listener ids are unique');

    // Resize from outside (the window manager, or weston's resize binding):
    // the payload is the web view's new inner size in physical pixels.
    const before = geometry(d, win);
    await resizeWindow(d, win, 900, 700);
    const resize = await waitEvent(s, 'vantle://resize', (e) => e.payload.width === 900, 'resize to 900 wide');
    assert.equal(resize.event, 'vantle://resize');
    assert.equal(resize.id, ids.resize);
    assert.ok(isNumberPair(resize.payload, 'width', 'height'), JSON.stringify(resize.payload));
    // The page sees the same size once the resize has reached it; the
    // window is that plus the menu bar (and under Wayland the title bar GTK
    // draws above it).
    await waitFor(async () => {
      const inner = await s.execute(() => [window.innerWidth * devicePixelRatio, window.innerHeight * devicePixelRatio]);
      return inner[0] === resize.payload.width && inner[1] === resize.payload.height;
    }, { what: 'the page at the new size' });
    const bars = 700 - resize.payload.height;
    const menuBar = (await s.windowRect()).height - resize.payload.height;
    assert.equal(geometry(d, win).height, 700);
    assert.ok(menuBar > 0 && menuBar < 60, `menu bar height ${menuBar}`);
    assert.ok(WAYLAND ? bars - menuBar > 10 && bars - menuBar < 60 : bars === menuBar, `bars ${bars}, menu bar ${menuBar}`);

    // Move: the new position, as signed integers. A Wayland client is never
    // told where its window is, so there it hears of no move.
    if (!WAYLAND) {
      x(d, 'xdotool', 'windowmove', win, 137, 91);
      const moved = await waitFor(() => {
        const g = geometry(d, win);
        return g && g.x !== before.x ? g : null;
      }, { what: 'the window moved' });
      const move = await waitFor(async () => {
        const list = await received(s, 'vantle://move');
        const last = list[list.length - 1];
        return last && last.payload.x === moved.x ? last : null;
      }, { what: `a move event at x=${moved.x}` });
      assert.equal(move.id, ids.move);
      assert.ok(isNumberPair(move.payload, 'x', 'y'), JSON.stringify(move.payload));
      assert.equal(move.payload.y, moved.y);
    }

    // Focus: another window takes it (blur), then ours gets it back (focus).
    await activate(d, win);
    await pageFocused(s, { display: d, win });
    const blursBefore = (await received(s, 'vantle://blur')).length;
    const focusBefore = (await received(s, 'vantle://focus')).length;
    const other = await otherWindow(d);
    try {
      // The window manager gives the new window the focus; ask for it too.
      await activate(d, other.id);
      await waitFor(async () => (await received(s, 'vantle://blur')).length > blursBefore, { what: 'blur' });
      await activate(d, win);
      await waitFor(async () => (await received(s, 'vantle://focus')).length > focusBefore, { what: 'focus' });
      const [blur] = (await received(s, 'vantle://blur')).slice(-1);
      const [focus] = (await received(s, 'vantle://focus')).slice(-1);
      assert.deepEqual(blur, { event: 'vantle://blur', payload: null, id: ids.blur });
      assert.deepEqual(focus, { event: 'vantle://focus', payload: null, id: ids.focus });
    } finally {
      await other.stop();
    }

    // unregisterListener drops the page handler: a second resize listener
    // still hears the next resize, the first one no longer does.
    const second = await s.executeAsync(() => {
      const internals = window.__VANTLE_INTERNALS__;
      window.__second = [];
      const handler = internals.transformCallback((e) => window.__second.push(e.payload));
      return internals.invoke('plugin:event|listen', {
        event: 'vantle://resize', target: { kind: 'Window', label: 'main' }, handler,
      });
    });
    await s.execute((id) => window.__VANTLE_EVENT_PLUGIN_INTERNALS__.unregisterListener('vantle://resize', id), ids.resize);
    // For an event or id without an entry it does nothing, and throws nothing.
    await s.execute(() => {
      window.__VANTLE_EVENT_PLUGIN_INTERNALS__.unregisterListener('vantle://never', 1);
      window.__VANTLE_EVENT_PLUGIN_INTERNALS__.unregisterListener('vantle://resize', 987654);
    });
    const resizesBefore = (await received(s, 'vantle://resize')).length;
    await resizeWindow(d, win, 820, 640);
    const heard = await waitFor(async () => {
      const list = await s.execute(() => window.__second);
      return list.find((p) => p.width === 820);
    }, { what: 'the second listener hearing the resize' });
    assert.equal(heard.height, 640 - bars);
    assert.equal((await received(s, 'vantle://resize')).length, resizesBefore);
    assert.ok(Number.isInteger(second) && second !== ids.resize);

    // The close button (WM_DELETE_WINDOW from the window manager, or the
    // button in the title bar GTK draws under Wayland) and Ctrl+W each
    // reach the listener, and the window stays.
    await closeWindow(d, win);
    const close = await waitEvent(s, 'vantle://close-requested');
    assert.deepEqual(close, { event: 'vantle://close-requested', payload: null, id: ids['close-requested'] });
    assert.ok(geometry(d, win)?.viewable, 'the window stays open');
    await activate(d, win);
    await pageFocused(s, { display: d, win });
    key(d, 'ctrl+w');
    await waitFor(async () => (await received(s, 'vantle://close-requested')).length === 2, { what: 'the second close request' });
    assert.ok(geometry(d, win)?.viewable, 'the window stays open');
    assert.equal(client.exitStatus(), null);

    // The page lets the window go: it is destroyed and the program exits 0.
    // The web view goes with the window, so the reply may never be seen.
    s.executeAsync(() => {
      window.__VANTLE_INTERNALS__.invoke('plugin:window|destroy');
      return true;
    }).catch(() => {});
    await waitFor(() => geometry(d, win) === null, { what: 'the window destroyed' });
    assert.equal(await client.waitExit(), 0);
  });
});

test('plugin:app|exit with code 7 ends the process with status 7', async () => {
  await withClient(async (client, win) => {
    const s = client.session;
    // The call may or may not see its reply before the page goes away.
    s.executeAsync(() => {
      window.__VANTLE_INTERNALS__.invoke('plugin:app|exit', { code: 7 });
      return true;
    }).catch(() => {});
    assert.equal(await client.waitExit(), 7);
    assert.equal(geometry(display.display, win), null);
  });
});

test('an event emitted by the page reaches its own listeners, with the emitted payload', async () => {
  await withClient(async (client) => {
    const s = client.session;
    const any = await listen(s, 'page-said', { kind: 'Any' });
    const main = await listen(s, 'page-said', { kind: 'Window', label: 'main' });
    assert.deepEqual(await invoke(s, 'plugin:event|emit', { event: 'page-said', payload: { n: 1 } }), { ok: true, value: null });
    await waitFor(async () => (await received(s, 'page-said')).length === 2, { what: 'both listeners' });
    const got = await received(s, 'page-said');
    assert.deepEqual(got.map((e) => e.id).sort(), [any, main].sort());
    for (const e of got) assert.deepEqual({ event: e.event, payload: e.payload }, { event: 'page-said', payload: { n: 1 } });
    // emit_to a window reaches only the listener whose target is that window.
    assert.deepEqual(await invoke(s, 'plugin:event|emit_to', {
      target: { kind: 'Window', label: 'main' }, event: 'page-said', payload: 'two',
    }), { ok: true, value: null });
    await waitFor(async () => (await received(s, 'page-said')).length === 3, { what: 'the targeted event' });
    const [third] = (await received(s, 'page-said')).slice(-1);
    assert.deepEqual(third, { event: 'page-said', payload: 'two', id: main });
    // The unlisten command stops native delivery: the next emit reaches only the other listener.
    assert.deepEqual(await invoke(s, 'plugin:event|unlisten', { event: 'page-said', eventId: main }), { ok: true, value: null });
    await invoke(s, 'plugin:event|emit', { event: 'page-said', payload: 3 });
    await waitFor(async () => (await received(s, 'page-said')).length === 4, { what: 'the fourth event' });
    const [fourth] = (await received(s, 'page-said')).slice(-1);
    assert.deepEqual(fourth, { event: 'page-said', payload: 3, id: any });
  });
});
