// The bridge in the real program: calls made by a remote page through
// __VANTLE_INTERNALS__.invoke, on the "ipc" scheme and on the "ipc" message
// handler, answered (or refused) by the native side.
//
// The scheme transport is what every page uses first. The message transport
// is reached the way a page reaches it in the field: the page at /message
// forbids ipc: in its connect-src, so the first scheme fetch fails and the
// page scripts fall back to window.ipc.postMessage for the rest of the
// document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, startOrigin, switchableRoot, launch, waitFor, tempDir, ORIGIN, BLANK_PAGE, messageTransportPage } from './lib/harness.mjs';
import { realInvokeKey } from './lib/client_process.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const catalogue = JSON.parse(fs.readFileSync(path.join(here, '../../data/catalogue.json'), 'utf8'));
const capabilities = JSON.parse(fs.readFileSync(path.join(here, 'capabilities.json'), 'utf8')).capabilities;

const MiB = 1024 * 1024;
const NO_REPLY_WAIT_MS = 1500;

// ---- what the e2e capabilities grant to the test pages ------------------------

// Every module command of the catalogue as a page addresses it.
const allCommands = catalogue.modules
  .filter((m) => m.key.startsWith('core:'))
  .flatMap((m) => m.commands.map((c) => `plugin:${m.key.slice('core:'.length)}|${c}`));

// The capability patterns used by the e2e build are plain URLs with `*`
// wildcards; that much of URL Pattern is enough to tell which apply here.
function remoteApplies(capability, url) {
  return (capability.remote?.urls ?? []).some((p) => {
    const re = new RegExp(`^${p.split('*').map((s) => s.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
    return re.test(url);
  });
}

function windowApplies(capability, label) {
  return (capability.windows ?? []).some((p) => p === '*' || p === label);
}

function permissionCommands(reference) {
  // "core:window:allow-destroy", "core:event:default"
  const at = reference.lastIndexOf(':');
  const module = catalogue.modules.find((m) => m.key === reference.slice(0, at));
  const id = reference.slice(at + 1);
  const name = module.key.slice('core:'.length);
  const ids = id === 'default' ? module.defaultSet.members : [id];
  const allow = [];
  const deny = [];
  for (const pid of ids) {
    const p = module.permissions.find((x) => x.identifier === pid);
    allow.push(...p.allowCommands.map((c) => `plugin:${name}|${c}`));
    deny.push(...p.denyCommands.map((c) => `plugin:${name}|${c}`));
  }
  return { allow, deny };
}

// Commands that a page of the test origin in the window "main" may call.
function grantedFor(url, windowLabel) {
  const allowed = new Set();
  const denied = new Set();
  for (const cap of capabilities) {
    if (!remoteApplies(cap, url) || !windowApplies(cap, windowLabel)) continue;
    for (const ref of cap.permissions) {
      const { allow, deny } = permissionCommands(ref);
      allow.forEach((c) => allowed.add(c));
      deny.forEach((c) => denied.add(c));
    }
  }
  return new Set([...allowed].filter((c) => !denied.has(c)));
}

const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;

// ---- fixtures -------------------------------------------------------------------

const transports = [
  { name: 'scheme', path: '/scheme' },
  { name: 'message', path: '/message' },
];

let display, origin, client;
const root = switchableRoot();

before(async () => {
  display = await startDisplay();
  origin = await startOrigin({
    '/': root.route,
    '/scheme': BLANK_PAGE,
    '/message': messageTransportPage,
  });
  client = await launch({ display: display.display, home: tempDir('ph-bridge-') });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// Calls `invoke` for each [cmd, payload, options] at once and settles all:
// [{ ok: true, v } | { ok: false, e }] in call order.
function invokeAll(calls) {
  return client.session.executeAsync((calls) => {
    const I = window.__VANTLE_INTERNALS__;
    return Promise.all(calls.map(([cmd, payload, options]) => I.invoke(cmd, payload === null ? undefined : payload,
      options === null ? undefined : options).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }))));
  }, calls);
}

async function invoke(cmd, payload = null, options = null) {
  return (await invokeAll([[cmd, payload, options]]))[0];
}

// Which transport the document uses now. A payload nested 129 levels deep is
// refused by either decoder: by the scheme's with a 500 answer that carries
// its message, by the message handler's with "JSON error: " before it.
async function transportInUse() {
  return client.session.executeAsync((waitMs) => {
    let deep = 0;
    for (let i = 0; i < 129; i += 1) deep = [deep];
    const call = window.__VANTLE_INTERNALS__.invoke('plugin:app|version', { deep })
      .then(() => 'answered', (e) => {
        if (typeof e !== 'string' || e.length === 0) return `odd rejection ${e}`;
        return e.startsWith('JSON error: ') ? 'message' : 'scheme';
      });
    return Promise.race([call, new Promise((r) => setTimeout(() => r('no answer'), waitMs))]);
  }, NO_REPLY_WAIT_MS);
}

// Opens the transport's page and makes sure that transport is in use.
async function open(transport) {
  const s = client.session;
  await s.navigate(`${ORIGIN}${transport.path}`);
  await waitFor(() => s.execute(() => window.isVantle === true && document.readyState === 'complete'),
    { what: 'page scripts' });
  if (transport.name === 'message') {
    // The page's policy keeps it off the scheme ...
    const blocked = await s.executeAsync(() => fetch('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST' })
      .then(() => false, () => true));
    assert.equal(blocked, true, 'connect-src must forbid ipc: on the message page');
    // ... so its first call fails over the scheme and is sent again as a message.
    assert.deepEqual(await invoke('plugin:app|version'), { ok: true, v: '1.0.0' });
  }
  assert.equal(await transportInUse(), transport.name);
}

// ---- tests ------------------------------------------------------------------------

for (const transport of transports) {
  test(`${transport.name}: plugin:window|close is refused by the ACL`, async () => {
    await open(transport);
    assert.deepEqual(await invoke('plugin:window|close'), { ok: false, e: refusal('plugin:window|close') });
  });

  test(`${transport.name}: every catalogue command is refused unless the e2e capabilities grant it`, async () => {
    await open(transport);
    assert.equal(allCommands.length, 165);
    const granted = grantedFor(`${ORIGIN}${transport.path}`, 'main');
    // Granted commands are called only when they change nothing: the others
    // (exit, destroy, dragging ...) belong to the tests of what they do.
    const harmless = new Set(['plugin:app|version', 'plugin:app|name', 'plugin:app|vantle_version',
      'plugin:app|identifier', 'plugin:app|bundle_type', 'plugin:event|listen', 'plugin:event|unlisten',
      'plugin:event|emit', 'plugin:event|emit_to', 'plugin:window|title', 'plugin:window|inner_size',
      'plugin:window|scale_factor', 'plugin:window|is_maximized', 'plugin:window|is_focused']);
    const called = allCommands.filter((c) => !granted.has(c) || harmless.has(c));
    const replies = await invokeAll(called.map((c) => [c, null, null]));
    let refused = 0;
    for (const [i, cmd] of called.entries()) {
      if (granted.has(cmd)) {
        assert.notDeepEqual(replies[i], { ok: false, e: refusal(cmd) }, `${cmd} is granted`);
      } else {
        assert.deepEqual(replies[i], { ok: false, e: refusal(cmd) }, cmd);
        refused += 1;
      }
    }
    assert.equal(refused, 165 - granted.size);
  });

  test(`${transport.name}: the channel fetch answers missing header and data not found`, async () => {
    await open(transport);
    const fetchCmd = 'plugin:__VANTLE_CHANNEL__|fetch';
    const replies = await invokeAll([
      [fetchCmd, null, null],
      [fetchCmd, null, { headers: { 'Vantle-Channel-Id': 'x7' } }],
      [fetchCmd, null, { headers: { 'Vantle-Channel-Id': '4294967296' } }],
      [fetchCmd, null, { headers: { 'Vantle-Channel-Id': '0' } }],
      [fetchCmd, null, { headers: { 'Vantle-Channel-Id': '4294967295' } }],
      [`${fetchCmd}|more`, null, { headers: { 'Vantle-Channel-Id': '0' } }],
    ]);
    assert.deepEqual(replies, [
      { ok: false, e: 'missing channel id header' },
      { ok: false, e: 'missing channel id header' },
      { ok: false, e: 'missing channel id header' },
      { ok: false, e: 'data not found' },
      { ok: false, e: 'data not found' },
      { ok: false, e: refusal(`${fetchCmd}|more`) },
    ]);
  });

  test(`${transport.name}: granted commands run, a denial beats a grant, a foreign remote pattern refuses`, async () => {
    await open(transport);
    const s = client.session;
    const titleBefore = await s.title();
    const replies = await invokeAll([
      ['plugin:app|version', null, null],
      ['plugin:app|name', null, null],
      // granted and denied by the same capability
      ['plugin:window|set_title', { title: 'set by page' }, null],
      // granted only to https://other.example/*
      ['plugin:window|is_fullscreen', null, null],
      // grants are keyed by the exact name
      ['plugin:app|version|x', null, null],
      ['version', null, null],
    ]);
    assert.deepEqual(replies, [
      { ok: true, v: '1.0.0' },
      { ok: true, v: 'PelorinHall' },
      { ok: false, e: refusal('plugin:window|set_title') },
      { ok: false, e: refusal('plugin:window|is_fullscreen') },
      { ok: false, e: refusal('plugin:app|version|x') },
      { ok: false, e: refusal('version') },
    ]);
    assert.equal(await s.title(), titleBefore);
  });

  test(`${transport.name}: a 10 MiB JSON payload and a large binary payload are answered`, async () => {
    await open(transport);
    // JSON: an event emitted with a 10 MiB payload comes back to the page's
    // own listener unchanged (event listen and emit are granted).
    const json = await client.session.executeAsync(async (size) => {
      const I = window.__VANTLE_INTERNALS__;
      const piece = 'quote " backslash \\ apostrophe \' line\n tab\t unicode é 统一 ✓ ';
      let text = '';
      while (text.length < size) text += piece;
      const data = { text, numbers: [1, -2.5, 1e300, null, true] };
      let received;
      const arrived = new Promise((resolve) => { received = resolve; });
      const handler = I.transformCallback((event) => received(event));
      const listenerId = await I.invoke('plugin:event|listen', { event: 'big-echo', target: { kind: 'Any' }, handler });
      const emitted = await I.invoke('plugin:event|emit', { event: 'big-echo', payload: data });
      const event = await arrived;
      await I.invoke('plugin:event|unlisten', { event: 'big-echo', eventId: listenerId });
      // Object members may come back in another order; values must not change.
      const same = event.payload.text === data.text
        && JSON.stringify(event.payload.numbers) === JSON.stringify(data.numbers)
        && Object.keys(event.payload).length === 2;
      return { textLength: text.length, emitted, event: event.event, same };
    }, 10 * MiB);
    assert.ok(json.textLength >= 10 * MiB, `text of ${json.textLength} characters`);
    assert.deepEqual([json.emitted, json.event, json.same], [null, 'big-echo', true]);

    // Bytes: an ArrayBuffer payload travels as an octet-stream body on the
    // scheme. On the message handler it becomes a JSON array of numbers
    // (about 3.6 bytes of text per byte, one JSON value per byte to read),
    // so 1 MiB is sent there: 10 MiB would take most of a minute on a
    // loaded machine without adding anything the 10 MiB JSON call does not
    // show. The command does not read the payload, so its normal answer
    // shows the whole body was taken and decoded.
    const byteCount = transport.name === 'scheme' ? 10 * MiB : MiB;
    const bytes = await client.session.executeAsync((size) => {
      const b = new Uint8Array(size);
      for (let i = 0; i < size; i += 1) b[i] = (i * 31 + 7) & 0xff;
      return window.__VANTLE_INTERNALS__.invoke('plugin:app|version', b.buffer)
        .then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
    }, byteCount);
    assert.deepEqual(bytes, { ok: true, v: '1.0.0' });
    // Neither body made the document give up its transport.
    assert.equal(await transportInUse(), transport.name);
  });

  test(`${transport.name}: 1,000 calls in flight are each answered exactly once`, async () => {
    await open(transport);
    const result = await client.session.executeAsync(async (n) => {
      const I = window.__VANTLE_INTERNALS__;
      const answers = Array.from({ length: n }, () => []);
      let answered = 0;
      let done;
      const all = new Promise((resolve) => { done = resolve; });
      const record = (i, kind) => (value) => {
        answers[i].push([kind, value]);
        if (answers[i].length === 1 && (answered += 1) === n) done();
      };
      // Callbacks that stay registered, so that a second answer would be seen.
      const ids = [];
      for (let i = 0; i < n; i += 1) {
        const callback = I.transformCallback(record(i, 'ok'));
        const error = I.transformCallback(record(i, 'error'));
        ids.push(callback, error);
        const cmd = i % 2 === 0 ? 'plugin:app|version' : `plugin:window|call_${i}`;
        I.ipc({ cmd, callback, error, payload: { i }, options: undefined });
      }
      await all;
      // One more round trip after the last answer, for late duplicates.
      await I.invoke('plugin:app|version');
      ids.forEach((id) => I.unregisterCallback(id));
      const wrong = [];
      for (let i = 0; i < n; i += 1) {
        const expected = i % 2 === 0 ? ['ok', '1.0.0'] : ['error', `Command plugin:window|call_${i} not allowed by ACL`];
        if (JSON.stringify(answers[i]) !== JSON.stringify([expected])) wrong.push([i, answers[i]]);
      }
      return { answered, wrong: wrong.slice(0, 5) };
    }, 1000);
    assert.deepEqual(result, { answered: 1000, wrong: [] });
  });
}

test('a wrong invoke key gets no reply on either transport, and standard error never shows the real key', async (t) => {
  const s = client.session;
  const key = realInvokeKey(client);
  assert.match(key ?? '', /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/, 'the real key, read from the client');
  const wrongKey = (key.startsWith('0') ? '1' : '0') + key.slice(1);
  const messageKey = 'WrongKey.Message.0001';

  // Scheme: a page that sends the bridge's request itself with the wrong key.
  // The native side never answers it; the platform may leave the load
  // pending or end it as failed (no HTTP response either way).
  await open(transports[0]);
  const scheme = await s.executeAsync((rightKey, wrongKey, waitMs) => {
    const send = (key) => fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
      method: 'POST',
      body: '{}',
      headers: { 'Content-Type': 'application/json', 'Vantle-Callback': '1', 'Vantle-Error': '2', 'Vantle-Invoke-Key': key },
    }).then(async (r) => ({ status: r.status, response: r.headers.get('Vantle-Response'), body: await r.text() }),
      () => 'no response: load failed');
    const timeout = new Promise((r) => setTimeout(() => r('no response: pending'), waitMs));
    return Promise.all([send(rightKey), Promise.race([send(wrongKey), timeout])]);
  }, key, wrongKey, NO_REPLY_WAIT_MS);
  assert.deepEqual(scheme[0], { status: 200, response: 'ok', body: '"1.0.0"' });
  assert.match(String(scheme[1]), /^no response/, JSON.stringify(scheme[1]));
  t.diagnostic(`scheme call with the wrong key: ${scheme[1]}`);

  // Message handler: the same call as a posted message.
  const message = await s.executeAsync((rightKey, wrongKey, waitMs) => {
    const I = window.__VANTLE_INTERNALS__;
    const send = (key) => new Promise((resolve) => {
      const callback = I.transformCallback((v) => resolve({ ok: v }), true);
      const error = I.transformCallback((e) => resolve({ error: e }), true);
      window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback, error, payload: {}, __VANTLE_INVOKE_KEY__: key }));
    });
    const timeout = new Promise((r) => setTimeout(() => r('no reply'), waitMs));
    return Promise.all([send(rightKey), Promise.race([send(wrongKey), timeout])]);
  }, key, messageKey, NO_REPLY_WAIT_MS);
  assert.deepEqual(message, [{ ok: '1.0.0' }, 'no reply']);

  // One line per refused call, naming the key's field and the key received;
  // the scheme call's key differs from the real one in its first character
  // only, so it is withheld whole.
  const lines = () => client.stderr().split('\n').filter((l) => l.includes('__VANTLE_INVOKE_KEY__'));
  await waitFor(() => lines().some((l) => l.includes(messageKey)), { what: 'the wrong-key line' });
  assert.equal(lines().filter((l) => l.includes('20 bytes withheld: too close to the expected key')).length, 1);
  assert.equal(lines().filter((l) => l.includes(messageKey)).length, 1);
  for (let i = 0; i + 4 <= key.length; i += 1) {
    assert.ok(!client.stderr().includes(key.slice(i, i + 4)), `no four characters of the key are written (${i})`);
  }
});

test('scheme requests as the engine sends them: methods, headers and bodies decode or fail with their messages', async () => {
  const s = client.session;
  const key = realInvokeKey(client);
  assert.ok(key, 'the real key, read from the client');
  await open(transports[0]);
  const version = 'plugin%3Aapp%7Cversion';
  const good = { 'Content-Type': 'application/json', 'Vantle-Callback': '1', 'Vantle-Error': '2', 'Vantle-Invoke-Key': key };
  const without = (name, extra = {}) => {
    const h = { ...good, ...extra };
    delete h[name];
    return h;
  };
  // [what, path, init, expected { status, type, response, body }]
  const cases = [
    ['OPTIONS', version, { method: 'OPTIONS' }, { status: 200, body: '' }],
    ['GET', version, { method: 'GET' }, { status: 405, type: 'text/plain', body: 'only POST and OPTIONS are allowed' }],
    ['ok', version, { body: '{}', headers: good }, { status: 200, type: 'application/json', response: 'ok', body: '"1.0.0"' }],
    ['query ignored', `${version}?x=1`, { body: '{}', headers: good }, { status: 200, response: 'ok', body: '"1.0.0"' }],
    ['refusal', 'plugin%3Awindow%7Cclose', { body: '{}', headers: good },
      { status: 200, type: 'application/json', response: 'error', body: '"Command plugin:window|close not allowed by ACL"' }],
    ['empty JSON body', version, { body: '', headers: good }, { status: 200, response: 'ok', body: '"1.0.0"' }],
    ['capital JSON type', version, { body: '{}', headers: { ...good, 'Content-Type': 'APPLICATION/JSON' } },
      { status: 200, response: 'ok', body: '"1.0.0"' }],
    ['no content type, binary body', version, { body: { bytes: [0, 1, 255] }, headers: without('Content-Type') },
      { status: 200, response: 'ok', body: '"1.0.0"' }],
    ['callback +7', version, { body: '{}', headers: { ...good, 'Vantle-Callback': '+7' } }, { status: 200, response: 'ok', body: '"1.0.0"' }],
    ['unparsable type and no key', version, { body: '{}', headers: without('Vantle-Invoke-Key', { 'Content-Type': 'a b' }) },
      { status: 500, type: 'text/plain', body: 'unknown content type' }],
    ['no key', version, { body: '{}', headers: without('Vantle-Invoke-Key') },
      { status: 500, type: 'text/plain', body: 'missing Vantle-Invoke-Key header' }],
    ['no callback', version, { body: '{}', headers: without('Vantle-Callback') },
      { status: 500, body: 'missing Vantle-Callback header' }],
    ['negative callback', version, { body: '{}', headers: { ...good, 'Vantle-Callback': '-1' } },
      { status: 500, body: 'Vantle callback header value must be a numeric string' }],
    ['callback above u32', version, { body: '{}', headers: { ...good, 'Vantle-Callback': '4294967296' } },
      { status: 500, body: 'Vantle callback header value must be a numeric string' }],
    ['callback with a byte above 0x7E', version, { body: '{}', headers: { ...good, 'Vantle-Callback': '7\u00e9' } },
      { status: 500, body: 'Vantle callback header value must be a string' }],
    ['no error id', version, { body: '{}', headers: without('Vantle-Error') }, { status: 500, body: 'missing Vantle-Error header' }],
    ['fraction error id', version, { body: '{}', headers: { ...good, 'Vantle-Error': '1.5' } },
      { status: 500, body: 'Vantle error header value must be a numeric string' }],
    ['JSON with a charset', version, { body: '{}', headers: { ...good, 'Content-Type': 'application/json; charset=utf-8' } },
      { status: 500, body: 'content type application/json; charset=utf-8 is not implemented' }],
    ['text body', version, { body: '{}', headers: { ...good, 'Content-Type': 'text/plain' } },
      { status: 500, body: 'content type text/plain is not implemented' }],
  ];
  const answers = await s.executeAsync((cases) => Promise.all(cases.map(async ([what, p, init]) => {
    const body = init.body && init.body.bytes ? new Uint8Array(init.body.bytes).buffer : init.body;
    const r = await fetch(`ipc://localhost/${p}`, { method: 'POST', ...init, body });
    return {
      what,
      status: r.status,
      type: r.headers.get('Content-Type'),
      response: r.headers.get('Vantle-Response'),
      body: await r.text(),
    };
  })), cases.map(([what, p, init]) => [what, p, init]));
  for (const [i, [what, , , expected]] of cases.entries()) {
    const got = answers[i];
    assert.equal(got.what, what);
    for (const [field, value] of Object.entries(expected)) assert.equal(got[field], value, `${what}: ${field}`);
  }
  // The reader's own message for a JSON body that does not parse.
  const bad = await s.executeAsync((headers) => fetch('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST', body: '{', headers })
    .then(async (r) => [r.status, r.headers.get('Content-Type'), await r.text()]), good);
  assert.equal(bad[0], 500);
  assert.equal(bad[1], 'text/plain');
  assert.ok(bad[2].length > 0);
});

test('posted messages as the engine delivers them: both message forms answer, malformed keyed ones are told why, the rest get no reply', async () => {
  const s = client.session;
  const key = realInvokeKey(client);
  assert.ok(key, 'the real key, read from the client');
  await open(transports[1]);
  const results = await s.executeAsync((key, waitMs) => {
    const I = window.__VANTLE_INTERNALS__;
    // Each entry builds the posted value from the two callback ids.
    const forms = {
      object: (cb, err) => JSON.stringify({ cmd: 'plugin:app|version', callback: cb, error: err, payload: {}, __VANTLE_INVOKE_KEY__: key }),
      array: (cb, err) => JSON.stringify(['plugin:app|version', cb, err, null, null, key]),
      'options.headers': (cb, err) => JSON.stringify({ cmd: 'plugin:__VANTLE_CHANNEL__|fetch', callback: cb, error: err, payload: null,
        options: { headers: { 'Vantle-Channel-Id': '5' } }, __VANTLE_INVOKE_KEY__: key }),
      'no cmd': (cb, err) => JSON.stringify({ callback: cb, error: err, payload: {}, __VANTLE_INVOKE_KEY__: key }),
      'repeated member': (cb, err) => `{"cmd":"plugin:app|version","cmd":"plugin:app|name","callback":${cb},"error":${err},"payload":{},"__VANTLE_INVOKE_KEY__":"${key}"}`,
      'text after the value': (cb, err) => `${forms.object(cb, err)} x`,
      'callback above u32': (cb, err) => JSON.stringify({ cmd: 'plugin:app|version', callback: 4294967296, error: err, payload: {}, __VANTLE_INVOKE_KEY__: key }),
      'bad header name': (cb, err) => JSON.stringify({ cmd: 'plugin:app|version', callback: cb, error: err, payload: {},
        options: { headers: { 'a b': '1' } }, __VANTLE_INVOKE_KEY__: key }),
      'a JSON number': () => '5',
      'not a string': (cb, err) => ({ cmd: 'plugin:app|version', callback: cb, error: err, payload: {}, __VANTLE_INVOKE_KEY__: key }),
    };
    const timeout = () => new Promise((r) => setTimeout(() => r('no reply'), waitMs));
    return Promise.all(Object.entries(forms).map(([name, build]) => {
      const answer = new Promise((resolve) => {
        const callback = I.transformCallback((v) => resolve({ ok: v }), true);
        const error = I.transformCallback((e) => resolve({ error: e }), true);
        window.ipc.postMessage(build(callback, error));
      });
      return Promise.race([answer, timeout()]).then((r) => [name, r]);
    })).then(Object.fromEntries);
  }, key, NO_REPLY_WAIT_MS);
  assert.deepEqual(results, {
    object: { ok: '1.0.0' },
    array: { ok: '1.0.0' },
    'options.headers': { error: 'data not found' },
    // Keyed but not decodable: the decoder's message reaches the error
    // callback (and the console), so the call settles.
    'no cmd': { error: 'JSON error: missing field `cmd`' },
    'repeated member': { error: 'JSON error: repeated member `cmd`' },
    'callback above u32': { error: 'JSON error: invalid value: integer 4294967296 for `callback`, expected a u32' },
    'bad header name': { error: 'JSON error: invalid header name `a b`' },
    // Text after the key member, or no key member: not where the page
    // scripts put the key, so never read.
    'text after the value': 'no reply',
    'a JSON number': 'no reply',
    'not a string': 'no reply',
  });
});

test('calls from the local fallback page are local: local grants apply and an application command is not found', async () => {
  const s = client.session;
  const key = realInvokeKey(client);
  assert.ok(key, 'the real key, read from the client');
  await root.whileLocal(async () => {
    await s.navigate('vantle://localhost/');
    await waitFor(() => s.execute(() => window.isVantle === true && location.href === 'vantle://localhost/'
      && document.readyState === 'complete'), { what: 'the local page' });
    const results = await s.executeAsync((key, waitMs) => {
      const I = window.__VANTLE_INTERNALS__;
      const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: e }));
      // The same calls once more as posted messages, whose sender is the
      // web view's local address.
      const post = (cmd, payload) => new Promise((resolve) => {
        const callback = I.transformCallback((v) => resolve({ ok: v }), true);
        const error = I.transformCallback((e) => resolve({ error: e }), true);
        window.ipc.postMessage(JSON.stringify({ cmd, callback, error, payload, __VANTLE_INVOKE_KEY__: key }));
        setTimeout(() => resolve('no reply'), waitMs);
      });
      const calls = [['version', {}], ['plugin:app|version', {}], ['plugin:window|set_title', { title: 'local' }],
        ['plugin:window|is_fullscreen', {}], ['plugin:window|close', {}]];
      return Promise.all([
        Promise.all(calls.map(([cmd, payload]) => settle(I.invoke(cmd, payload)))),
        Promise.all(calls.map(([cmd, payload]) => post(cmd, payload))),
      ]);
    }, key, NO_REPLY_WAIT_MS);
    const expected = [
      { error: 'Command version not found' },
      { ok: '1.0.0' },
      { error: refusal('plugin:window|set_title') },
      // granted to a remote origin only
      { error: refusal('plugin:window|is_fullscreen') },
      { error: refusal('plugin:window|close') },
    ];
    assert.deepEqual(results, [expected, expected]);
    // invoke itself used the scheme (with the local Origin) throughout.
    assert.equal(await transportInUse(), 'scheme');
  });
});
