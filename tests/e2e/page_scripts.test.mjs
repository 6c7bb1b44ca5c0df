// The page scripts in the real web view: the globals every main-frame
// document gets before its own scripts run (and no frame gets), and
// `invoke` over the "ipc" scheme and, where a page's policy forbids the
// scheme, over the message handler, with the same results.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, switchableRoot, launch, waitFor, ORIGIN, ORIGIN_PORT } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';
import { invoke, goto } from './lib/pages_util.mjs';

// The same server under another host name: another origin for the frames.
const OTHER_ORIGIN = `https://localhost:${ORIGIN_PORT}`;

// Records, in the page's first inline script, what exists before any script
// of the page has run.
const EARLY_PROBE = `<script>
window.__early = {
  isVantle: window.isVantle,
  internals: typeof window.__VANTLE_INTERNALS__,
  invoke: typeof (window.__VANTLE_INTERNALS__ || {}).invoke,
  label: ((window.__VANTLE_INTERNALS__ || {}).metadata || { currentWindow: {} }).currentWindow.label,
  dispatch: typeof window.__internal_unstable_listeners_function_id__,
  unregisterListener: typeof (window.__VANTLE_EVENT_PLUGIN_INTERNALS__ || {}).unregisterListener,
  path: JSON.stringify((window.__VANTLE_INTERNALS__ || { plugins: {} }).plugins.path),
  print: String(window.print).includes('plugin:webview|print'),
  scripts: document.scripts.length,
};
</script>`;

// What a frame reports about itself to its parent.
const FRAME_PROBE = `<script>
parent.postMessage({
  from: self.origin,
  isVantle: typeof window.isVantle,
  internals: typeof window.__VANTLE_INTERNALS__,
  dispatch: typeof window.__internal_unstable_listeners_function_id__,
  events: typeof window.__VANTLE_EVENT_PLUGIN_INTERNALS__,
}, '*');
</script>`;

let display, origin, client;
const root = switchableRoot('<!DOCTYPE html><title>test page</title><p>root</p>');

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({
    '/': root.route,
    '/early': `<!DOCTYPE html><html><head>${EARLY_PROBE}<title>early</title></head><body>early</body></html>`,
    '/frame-child': `<!DOCTYPE html><html><head>${FRAME_PROBE}</head><body>child</body></html>`,
    '/frames': `<!DOCTYPE html><html><head><title>frames</title><script>
      window.__frames = [];
      addEventListener('message', (e) => window.__frames.push(e.data));
      </script></head><body>
      <iframe id="same" srcdoc="${FRAME_PROBE.replace(/"/g, '&quot;')}"></iframe>
      <iframe id="cross" src="${OTHER_ORIGIN}/frame-child"></iframe>
      </body></html>`,
    // connect-src 'self' forbids fetches to ipc:, so the transport has to
    // fall back to the message handler.
    '/csp': (req, res) => {
      res.writeHead(200, {
        'content-type': 'text/html; charset=utf-8',
        'cache-control': 'no-store',
        'content-security-policy': "connect-src 'self'",
      });
      res.end(`<!DOCTYPE html><title>csp</title><script>
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.blockedURI));
        </script><p>csp</p>`);
    },
    '/plain': '<!DOCTYPE html><title>plain</title><script>window.__violations = [];'
      + "document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.blockedURI));</script><p>plain</p>",
  });
  client = await launch({ display: display.display });
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

const globals = () => ({
  href: location.href,
  isVantle: window.isVantle,
  windowLabel: window.__VANTLE_INTERNALS__ && window.__VANTLE_INTERNALS__.metadata.currentWindow.label,
  webviewLabel: window.__VANTLE_INTERNALS__ && window.__VANTLE_INTERNALS__.metadata.currentWebview.label,
  invoke: typeof (window.__VANTLE_INTERNALS__ || {}).invoke,
});

test('the main frame has isVantle and the internals with the window label "main"', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/plain`);
  const g = await s.execute(globals);
  assert.deepEqual(g, {
    href: `${ORIGIN}/plain`, isVantle: true, windowLabel: 'main', webviewLabel: 'main', invoke: 'function',
  });
  // The flag and invoke keep their values when a page assigns to them.
  const after = await s.execute(() => {
    window.isVantle = false;
    const invoke = window.__VANTLE_INTERNALS__.invoke;
    window.__VANTLE_INTERNALS__.invoke = null;
    let strictError = null;
    try {
      (function () { 'use strict'; window.isVantle = 0; })();
    } catch (e) {
      strictError = e.constructor.name;
    }
    return { isVantle: window.isVantle, same: window.__VANTLE_INTERNALS__.invoke === invoke, strictError };
  });
  assert.deepEqual(after, { isVantle: true, same: true, strictError: 'TypeError' });
});

test('the globals exist before the first inline script of a page runs', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/early`);
  const early = await s.execute(() => window.__early);
  assert.deepEqual(early, {
    isVantle: true,
    internals: 'object',
    invoke: 'function',
    label: 'main',
    dispatch: 'function',
    unregisterListener: 'function',
    path: JSON.stringify({ sep: '/', delimiter: ':' }),
    print: true,
    scripts: 1, // the probe itself is the first script of the document
  });
});

test('no frame gets the globals: neither a same-origin srcdoc frame nor a cross-origin one', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/frames`);
  const frames = await waitFor(async () => {
    const list = await s.execute(() => window.__frames);
    return list.length === 2 ? list : null;
  }, { what: 'both frames reporting' });
  const byOrigin = Object.fromEntries(frames.map((f) => [f.from, f]));
  const absent = { isVantle: 'undefined', internals: 'undefined', dispatch: 'undefined', events: 'undefined' };
  // A srcdoc document shares its parent's origin.
  assert.deepEqual({ ...byOrigin[ORIGIN], from: undefined }, { ...absent, from: undefined });
  assert.deepEqual({ ...byOrigin[OTHER_ORIGIN], from: undefined }, { ...absent, from: undefined });
  // The parent still has them, and can see directly that its srcdoc frame has none.
  const direct = await s.execute(() => {
    const w = document.getElementById('same').contentWindow;
    return { parent: window.isVantle, frame: 'isVantle' in w, frameInternals: '__VANTLE_INTERNALS__' in w };
  });
  assert.deepEqual(direct, { parent: true, frame: false, frameInternals: false });
});

test('every navigation gets the globals again, the local fallback page included', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/plain`);
  await s.execute(() => { window.__marker = 1; });
  await goto(s, `${ORIGIN}/plain?again`);
  const again = await s.execute(() => ({ marker: 'marker' in window, isVantle: window.isVantle }));
  assert.deepEqual(again, { marker: false, isVantle: true });

  await root.whileLocal(async () => {
    await goto(s, 'vantle://localhost/');
    // The refresh to the origin is answered with 204, so the local page stays.
    const g = await s.execute(globals);
    assert.deepEqual(g, {
      href: 'vantle://localhost/', isVantle: true, windowLabel: 'main', webviewLabel: 'main', invoke: 'function',
    });
  });
});

// Calls made from the remote page, compared between the two transports.
const CALLS = [
  // Granted to the test origin by the e2e capabilities.
  { cmd: 'plugin:app|version', expect: (r) => r.ok && typeof r.value === 'string' && r.value.length > 0 },
  // Not granted: the ACL refusal.
  { cmd: 'plugin:window|close', expect: (r) => !r.ok && r.error === 'Command plugin:window|close not allowed by ACL' },
  // Denied explicitly while also allowed.
  { cmd: 'plugin:window|set_title', payload: { title: 'x' }, expect: (r) => !r.ok && r.error === 'Command plugin:window|set_title not allowed by ACL' },
  // The print replacement's command.
  { cmd: 'plugin:webview|print', expect: (r) => !r.ok && r.error === 'Command plugin:webview|print not allowed by ACL' },
  // A granted command with a bad argument.
  { cmd: 'plugin:event|listen', payload: { event: 'bad name!', target: { kind: 'Any' }, handler: 1 },
    expect: (r) => !r.ok && r.error === 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.' },
];

async function runCalls(s) {
  const results = [];
  for (const c of CALLS) results.push(await invoke(s, c.cmd, c.payload));
  return results;
}

test('invoke over the ipc scheme: granted calls answer, the others are refused with the fixed messages', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/plain`);
  const results = await runCalls(s);
  CALLS.forEach((c, i) => assert.ok(c.expect(results[i]), `${c.cmd}: ${JSON.stringify(results[i])}`));
  // Nothing was blocked: the scheme carried every call.
  assert.deepEqual(await s.execute(() => window.__violations), []);
});

test('with the scheme blocked by the page policy, invoke falls back to the message handler with the same results', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/plain`);
  const viaScheme = await runCalls(s);
  await goto(s, `${ORIGIN}/csp`);
  const viaMessages = await runCalls(s);
  CALLS.forEach((c, i) => assert.ok(c.expect(viaMessages[i]), `${c.cmd}: ${JSON.stringify(viaMessages[i])}`));
  assert.deepEqual(viaMessages, viaScheme);
  // Only the first call tried the scheme; the document stayed on the message handler.
  const blocked = await s.execute(() => window.__violations);
  assert.equal(blocked.length, 1, JSON.stringify(blocked));
  assert.match(blocked[0], /^ipc/);
  // A new document tries the scheme again (and is blocked again once).
  await goto(s, `${ORIGIN}/csp?again`);
  assert.deepEqual(await invoke(s, 'plugin:window|close'), viaScheme[1]);
  assert.equal((await s.execute(() => window.__violations)).length, 1);
});

test('window.print calls the print command, which the program refuses', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/plain`);
  const r = await s.executeAsync(() => {
    const p = window.print();
    return p.then((v) => ({ settled: 'resolved', v }), (e) => ({ settled: 'rejected', e, isPromise: p instanceof Promise }));
  });
  assert.deepEqual(r, { settled: 'rejected', e: 'Command plugin:webview|print not allowed by ACL', isPromise: true });
  // print is an ordinary property: a page may replace it.
  assert.equal(await s.execute(() => { window.print = () => 'mine'; return window.print(); }), 'mine');
});
