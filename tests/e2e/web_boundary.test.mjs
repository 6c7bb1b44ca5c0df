// The web boundary in the real engine, tried as a hostile page would:
// Blob, File and FormData bodies sent to the program's own schemes from
// every kind of sender, large bodies without the invoke key, page code that
// hooks the builtins to fish for the key, and camera requests from origins
// other than the application's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, startOrigin, launch, launchPlain, trustTestCertificate, waitFor, tempDir, clientPid, ORIGIN, ORIGIN_PORT, messageTransportPage } from './lib/harness.mjs';
import { realInvokeKey, statusKiB } from './lib/client_process.mjs';
import { goto, invoke } from './lib/pages_util.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const KEY_HUNT = fs.readFileSync(path.join(here, 'lib/key_hunt.js'), 'utf8');
// The same server under another name: another origin, for frames and pages
// that are not the application.
const OTHER_ORIGIN = `https://localhost:${ORIGIN_PORT}`;
const MiB = 1024 * 1024;
const MAX_CALL_BYTES = 32 * MiB;
// How long a page is watched for a navigation that must not happen (one to
// the program's schemes commits within about 100 ms when allowed).
const NO_NAVIGATION_MS = 1500;

// Every way a page can hand the engine a Blob, File or FormData body for
// ipc: and vantle:, run where it is defined (window, frame or worker).
// Answers how each attempt ended; the program's survival is what counts.
const ATTACK = `async function attackSchemes(label) {
  const urls = ['ipc://localhost/plugin%3Aapp%7Cversion', 'vantle://localhost/x'];
  const bodies = () => {
    const form = new FormData();
    form.append('field', 'value');
    form.append('file', new Blob(['z']), 'z.txt');
    return [['Blob', new Blob(['a'])], ['File', new File(['b'], 'f.txt')], ['FormData', form]];
  };
  const settle = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), 3000))]);
  const done = [];
  for (const url of urls) {
    for (const [kind, body] of bodies()) {
      const what = label + ' ' + kind + ' ' + url.slice(0, 4);
      done.push(what + ' fetch: ' + await settle(fetch(url, { method: 'POST', body }).then((r) => r.status, () => 'failed')));
      done.push(what + ' Request: ' + await settle(fetch(new Request(url, { method: 'POST', body })).then((r) => r.status, () => 'failed')));
      done.push(what + ' XHR: ' + await settle(new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('POST', url);
        xhr.onloadend = () => resolve(xhr.status);
        xhr.send(body);
      })));
      if (self.navigator && typeof navigator.sendBeacon === 'function') {
        try {
          done.push(what + ' beacon: ' + navigator.sendBeacon(url, body));
        } catch (e) {
          done.push(what + ' beacon: ' + e.name);
        }
      }
    }
  }
  if (typeof document !== 'undefined') {
    // Form posts: a file and a field, into a frame of this document.
    for (const url of urls) {
      const frame = document.createElement('iframe');
      frame.name = 'sink' + Math.random().toString(36).slice(2);
      document.body.appendChild(frame);
      const form = document.createElement('form');
      form.method = 'post';
      form.enctype = 'multipart/form-data';
      form.action = url;
      form.target = frame.name;
      const input = document.createElement('input');
      input.type = 'file';
      input.name = 'upload';
      const files = new DataTransfer();
      files.items.add(new File(['c'], 'c.txt'));
      input.files = files.files;
      form.appendChild(input);
      document.body.appendChild(form);
      form.submit();
      done.push(label + ' form ' + url.slice(0, 4) + ': submitted');
    }
  }
  return done;
}`;

const FRAME_PAGE = `<!DOCTYPE html><title>frame</title><body><script>${ATTACK}
addEventListener('message', async (e) => {
  if (e.data !== 'attack') return;
  const done = await attackSchemes('frame');
  parent.postMessage({ done }, '*');
});
parent.postMessage({ ready: true }, '*');
</script></body>`;

const WORKER = `${ATTACK}
onmessage = async () => postMessage(await attackSchemes('worker'));`;

// Asks for the camera and the microphone and tells how it went.
const ASK_CAMERA = () => navigator.mediaDevices.getUserMedia({ video: true, audio: true }).then(
  (stream) => {
    const kinds = stream.getTracks().map((t) => t.kind).sort();
    stream.getTracks().forEach((t) => t.stop());
    return `granted: ${kinds.join(',')}`;
  },
  (e) => `refused: ${e.name}`,
);

let display, origin, client;

before(async () => {
  display = await startDisplay();
  origin = await startOrigin({
    '/frame': FRAME_PAGE,
    '/worker.js': (req, res) => {
      res.writeHead(200, { 'content-type': 'text/javascript', 'cache-control': 'no-store' });
      res.end(WORKER);
    },
    '/attack': `<!DOCTYPE html><title>attack</title><body><script>${ATTACK}</script></body>`,
    '/message': messageTransportPage,
  });
  client = await launch({ display: display.display, home: tempDir('ph-boundary-') });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

// The program is alive and its bridge answers a granted call.
async function stillAnswering() {
  assert.equal(client.exitStatus(), null, `the client ended:\n${client.stderr()}`);
  await goto(client.session, `${ORIGIN}/`);
  await waitFor(() => client.session.execute(() => window.isVantle === true), { what: 'page scripts' });
  assert.deepEqual(await invoke(client.session, 'plugin:app|version'), { ok: true, value: '1.0.0' });
}

test('Blob, File and FormData bodies for ipc: and vantle: from the page, a cross-origin frame and a worker leave the client running', async (t) => {
  const s = client.session;
  await goto(s, `${ORIGIN}/attack`);
  const fromPage = await s.executeAsync(() => window.attackSchemes('page'));
  t.diagnostic(fromPage.join('; '));
  await stillAnswering();

  await goto(s, `${ORIGIN}/attack`);
  const fromWorker = await s.executeAsync(() => new Promise((resolve, reject) => {
    const worker = new Worker('/worker.js');
    worker.onmessage = (e) => resolve(e.data);
    worker.onerror = (e) => reject(new Error(`worker: ${e.message}`));
    worker.postMessage('go');
  }));
  t.diagnostic(fromWorker.join('; '));
  assert.ok(fromWorker.length >= 18, 'every attempt ran in the worker');
  await stillAnswering();

  await goto(s, `${ORIGIN}/attack`);
  const fromFrame = await s.executeAsync((src) => new Promise((resolve) => {
    addEventListener('message', (e) => {
      if (e.data && e.data.ready) e.source.postMessage('attack', '*');
      if (e.data && e.data.done) resolve(e.data.done);
    });
    const frame = document.createElement('iframe');
    frame.src = src;
    document.body.appendChild(frame);
  }), `${OTHER_ORIGIN}/frame`);
  t.diagnostic(fromFrame.join('; '));
  assert.ok(fromFrame.some((line) => line.startsWith('frame form')), 'the frame posted its forms');
  await stillAnswering();

  await mainFrameFormPostsStay();
});

// The main frame posting a form to the schemes stays where it is: the same
// document, never an ipc: or vantle: one. (The engine names no method for
// navigations to its custom schemes; a form there is refused all the same.)
async function mainFrameFormPostsStay() {
  const s = client.session;
  for (const [action, target] of [['ipc://localhost/x', ''], ['ipc://localhost/x', '_top'], ['vantle://localhost/x', '']]) {
    await goto(s, `${ORIGIN}/attack`);
    await s.execute((action, target) => {
      window.stillHere = true;
      const form = document.createElement('form');
      form.method = 'post';
      form.action = action;
      if (target) form.target = target;
      const field = document.createElement('input');
      field.name = 'f';
      field.value = 'v';
      form.appendChild(field);
      document.body.appendChild(form);
      form.submit();
    }, action, target);
    // A refused navigation leaves no trace to wait for: watch the page for
    // as long as a navigation there takes to commit.
    const left = await waitFor(async () => (await s.execute(() => (window.stillHere === true ? null : location.href))),
      { timeoutMs: NO_NAVIGATION_MS, what: 'a navigation' }).catch(() => null);
    assert.equal(left, null, `a form post to ${action} ${target} replaced the page`);
  }
  await stillAnswering();
}

test("the page scripts' own invoke with a Blob, File or FormData payload gets an answer", async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/`);
  const answers = await s.executeAsync(() => {
    const I = window.__VANTLE_INTERNALS__;
    const form = new FormData();
    form.append('a', new Blob(['b']));
    return Promise.all([new Blob(['x']), new File(['y'], 'y.txt'), form].map((payload) =>
      I.invoke('plugin:app|version', payload).then((v) => ({ ok: v }), (e) => ({ error: String(e) }))));
  });
  assert.deepEqual(answers, [{ ok: '1.0.0' }, { ok: '1.0.0' }, { ok: '1.0.0' }]);
});

// The engine itself holds a copy or two of a request body in this process
// while it hands the request over (a bare WebKitGTK program that never reads
// a body: one 64 MiB POST to a custom scheme raises its peak by 128 MiB, 16
// MiB ones by 48 MiB, however many follow). Sent eight at a time, 16 MiB
// bodies show whether the program itself reads or keeps them.
test('keyless bodies of 512 MiB in all barely move the UI process peak; a keyed body over the limit is refused', async (t) => {
  const s = client.session;
  await goto(s, `${ORIGIN}/`);
  const pid = clientPid(client);
  assert.ok(pid, 'the client process');
  // Warm both schemes up first, so that what is measured is the bodies.
  await s.executeAsync(() => Promise.all([
    fetch('ipc://localhost/x', { method: 'POST', body: 'x' }).catch(() => {}),
    fetch('vantle://localhost/x', { method: 'POST', body: 'x' }).catch(() => {}),
  ]));
  const before = statusKiB(pid, 'VmHWM');
  const sent = await s.executeAsync((bytes) => {
    const body = new Uint8Array(bytes);
    for (let i = 0; i < body.length; i += 4096) body[i] = i & 0xff;
    const results = {};
    let total = 0;
    const post = (url) => fetch(url, { method: 'POST', body, headers: { 'Content-Type': 'application/octet-stream' } })
      .then((r) => r.status, () => 'failed').then((outcome) => {
        const key = `${url.slice(0, 4)} ${outcome}`;
        results[key] = (results[key] || 0) + 1;
        total += body.length;
      });
    let chain = Promise.resolve();
    for (const url of ['ipc://localhost/plugin%3Aapp%7Cversion', 'vantle://localhost/x']) {
      for (let round = 0; round < 2; round += 1) {
        chain = chain.then(() => Promise.all(Array.from({ length: 8 }, () => post(url))));
      }
    }
    return chain.then(() => ({ results, total }));
  }, 16 * MiB);
  assert.equal(sent.total, 512 * MiB);
  const after = statusKiB(pid, 'VmHWM');
  t.diagnostic(`UI process VmHWM ${Math.round(before / 1024)} MiB before, ${Math.round(after / 1024)} MiB after: ${JSON.stringify(sent.results)}`);
  assert.ok(after - before < 100 * 1024, `peak rose by ${Math.round((after - before) / 1024)} MiB`);

  // With the key, a body over the limit gets the error reply, not a buffer.
  const tooLarge = await s.executeAsync((bytes) => window.__VANTLE_INTERNALS__.invoke('plugin:app|version', new Uint8Array(bytes))
    .then((v) => ({ ok: v }), (e) => ({ error: String(e) })), MAX_CALL_BYTES + 1);
  assert.deepEqual(tooLarge, { error: `request body is larger than ${MAX_CALL_BYTES} bytes` });
  await stillAnswering();
});

test('page code that hooks the builtins and reads Function.caller never gets a working key', async (t) => {
  const s = client.session;
  const realKey = realInvokeKey(client);
  assert.match(realKey ?? '', /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/, 'the real key, read from the client');
  const calls = () => {
    const H = window.__keyHunt;
    const I = window.__VANTLE_INTERNALS__;
    return Promise.all([
      I.invoke('plugin:app|version', H.spyObject({ m: new Map([['k', H.spyObject()]]), u: new Uint8Array([1]) }), H.spyOptions()),
      I.invoke('plugin:app|version', new Uint8Array([1, 2]).buffer, { headers: new Headers([['X-One', '1']]) }),
      I.invoke('plugin:app|version', new DataView(new ArrayBuffer(2)), { headers: [['X-Two', '2']] }),
      I.invoke('plugin:app|version', [1, 2, 3], H.spyOptions()),
      I.invoke('plugin:window|close', H.spyObject(), H.spyOptions()),
    ].map((p) => p.then((v) => ({ ok: v }), (e) => ({ error: String(e) }))));
  };
  const seen = [];
  for (const page of ['/', '/message']) {
    await goto(s, `${ORIGIN}${page}`);
    await s.execute(KEY_HUNT);
    const answers = await s.executeAsync(calls);
    assert.deepEqual(answers.map((a) => a.ok ?? a.error), ['1.0.0', '1.0.0', '1.0.0', '1.0.0',
      'Command plugin:window|close not allowed by ACL'], `${page}: calls still answered`);
    seen.push(...await s.execute(() => window.__keyHunt.strings()));
  }
  assert.ok(seen.includes('X-Spy'), 'the getters in the call options ran');
  assert.equal(seen.filter((text) => text.includes(realKey)).length, 0, 'the real key was seen by page code');

  // What the hooks saw, tried as keys the way a page would: none answers.
  // The key stands alone wherever it is used (a header value, a JSON
  // string), so every run of exactly twenty key characters is a candidate.
  const candidates = new Set();
  for (const text of seen) {
    for (const run of text.match(/[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]+/g) ?? []) {
      if (run.length === 20) candidates.add(run);
    }
  }
  t.diagnostic(`${seen.length} strings seen, ${candidates.size} key-shaped candidates tried`);
  await goto(s, `${ORIGIN}/`);  // a page whose policy lets it reach ipc:
  const working = await s.executeAsync((keys) => Promise.all(keys.map((key) => Promise.race([
    fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
      method: 'POST',
      body: '{}',
      headers: { 'Content-Type': 'application/json', 'Vantle-Callback': '1', 'Vantle-Error': '2', 'Vantle-Invoke-Key': key },
    }).then((r) => (r.status === 200 ? key : null), () => null),
    new Promise((r) => setTimeout(() => r(null), 5000)),
  ]))).then((all) => all.filter(Boolean)), [...candidates]);
  assert.deepEqual(working, []);
  // The same request with the real key does answer: the proof is sound.
  const proof = await s.executeAsync((key) => fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
    method: 'POST',
    body: '{}',
    headers: { 'Content-Type': 'application/json', 'Vantle-Callback': '1', 'Vantle-Error': '2', 'Vantle-Invoke-Key': key },
  }).then((r) => r.status), realKey);
  assert.equal(proof, 200);
});

// A cross-origin frame floods the message handler with large texts that
// carry no key, one post a task, while the application's page keeps
// calling the bridge on both transports. Each flooding text is refused
// from its last characters; the engine's own cost of handing it over
// remains (bench/message_flood.mjs compares the two).
const FLOOD_POSTS = 100;
const FLOOD_MIB = 2;
const FLOOD_FRAME = `<!DOCTYPE html><title>flood</title><script>
addEventListener('message', (e) => {
  if (e.data !== 'flood') return;
  const text = '{"cmd":"plugin:app|version","callback":1,"error":2,"payload":"' + 'f'.repeat(${FLOOD_MIB} * 1024 * 1024) + '"}';
  let left = ${FLOOD_POSTS};
  const post = () => {
    window.webkit.messageHandlers.ipc.postMessage(text);
    left -= 1;
    if (left > 0) setTimeout(post, 0);
    else parent.postMessage({ flooded: true }, '*');
  };
  post();
});
parent.postMessage({ ready: true }, '*');
</script>`;

test('a flood of large keyless posts from a cross-origin frame: the page is answered on both transports, standard error stays short', async (t) => {
  const s = client.session;
  origin.routes['/flood-frame'] = FLOOD_FRAME;
  for (const page of ['/', '/message']) {
    await goto(s, `${ORIGIN}${page}`);
    const before = client.stderr().split('\n').filter((l) => l.includes('__VANTLE_INVOKE_KEY__')).length;
    const run = await s.executeAsync((src) => new Promise((resolve) => {
      const latencies = [];
      let flooded = false;
      let failure = null;
      // One call at a time, for as long as the flood lasts, and one after it.
      const call = () => {
        const started = performance.now();
        window.__VANTLE_INTERNALS__.invoke('plugin:app|version').then((v) => {
          if (v !== '1.0.0') failure = `answered ${v}`;
        }, (e) => { failure = String(e); }).then(() => {
          latencies.push(performance.now() - started);
          if (flooded || failure) resolve({ latencies, failure });
          else setTimeout(call, 20);
        });
      };
      addEventListener('message', (e) => {
        if (e.data && e.data.ready) {
          e.source.postMessage('flood', '*');
          call();
        }
        if (e.data && e.data.flooded) flooded = true;
      });
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.appendChild(frame);
    }), `${OTHER_ORIGIN}/flood-frame`);
    const worst = Math.max(...run.latencies);
    t.diagnostic(`${page}: ${run.latencies.length} calls during ${FLOOD_POSTS} posts of ${FLOOD_MIB} MiB, slowest answer ${worst.toFixed(0)} ms`);
    assert.equal(run.failure, null);
    assert.ok(run.latencies.length >= 2, 'calls were made during the flood');
    assert.ok(worst < 2000, `a call waited ${worst.toFixed(0)} ms`);
    // The wrong-key lines are rate-limited: ten, and one that counts the rest.
    const lines = client.stderr().split('\n').filter((l) => l.includes('__VANTLE_INVOKE_KEY__')).length - before;
    t.diagnostic(`${lines} wrong-key lines for ${FLOOD_POSTS} refused posts`);
    assert.ok(lines <= 11, `${lines} lines on standard error`);
  }
  await stillAnswering();
});

test('on the message transport a call over the limit is rejected with the size message, one at the limit is answered, and bad headers reject at once', async () => {
  const s = client.session;
  await goto(s, `${ORIGIN}/message`);
  const results = await s.executeAsync((limit) => {
    const I = window.__VANTLE_INTERNALS__;
    const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: e instanceof Error ? `${e.name}: ${e.message}` : e }));
    return Promise.all([
      settle(I.invoke('plugin:app|version', 'q'.repeat(limit - 1))),
      settle(I.invoke('plugin:app|version', 'q'.repeat(limit - 2))),
      // Quotes are escaped once, as in a scheme body: half the limit of them fits.
      settle(I.invoke('plugin:app|version', '"'.repeat(limit / 2 - 1))),
      settle(I.invoke('plugin:app|version', {}, { headers: { 'bad name': 'x' } })),
    ]);
  }, MAX_CALL_BYTES);
  assert.deepEqual(results, [
    { error: `request body is larger than ${MAX_CALL_BYTES} bytes` },
    { ok: '1.0.0' },
    { ok: '1.0.0' },
    { error: 'TypeError: invalid header name `bad name`' },
  ]);
  // The scheme transport refuses such headers the same way, and stays in use.
  await goto(s, `${ORIGIN}/`);
  assert.deepEqual(await invoke(s, 'plugin:app|version', {}, { headers: { 'bad name': 'x' } }),
    { ok: false, error: 'Error: invalid header name `bad name`' });
  assert.deepEqual(await s.executeAsync(() => fetch('ipc://localhost/x', { method: 'OPTIONS' }).then((r) => r.status)), 200);
});

// Camera and microphone: WebKit grants them itself to a web view under
// WebDriver, so this runs a client of its own without it.
test('the camera is for the application only: a page of another origin is refused', async (t) => {
  if (!trustTestCertificate()) {
    t.skip('needs root and the mount namespace of run-isolated.sh');
    return;
  }
  const reports = [];
  const page = (where, next) => `<!DOCTYPE html><title>camera</title><script>
    (${ASK_CAMERA})().then((outcome) => fetch('${ORIGIN}/report', { method: 'POST', mode: 'no-cors', body: '${where} ' + outcome }))
      .then(() => { ${next ? `location.href = '${next}';` : ''} });
    </script>`;
  // The client starts at the application's root: for this test, a page that
  // asks and then moves on to a page of another origin that asks too.
  const root = origin.routes['/'];
  Object.assign(origin.routes, {
    '/': page('application', `${OTHER_ORIGIN}/other`),
    '/other': page('other origin', null),
    '/report': (req, res) => {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        reports.push(body);
        res.writeHead(204);
        res.end();
      });
    },
  });
  const plainDisplay = await startDisplay({ windowManager: true });
  const plain = launchPlain({ display: plainDisplay.display });
  try {
    await waitFor(() => reports.length === 2, { timeoutMs: 30000, what: `both reports (${reports.join('; ')})` })
      .catch((e) => {
        e.message += `\nclient standard error:\n${plain.stderr()}`;
        throw e;
      });
    assert.deepEqual(reports, ['application granted: audio,video', 'other origin refused: NotAllowedError']);
  } finally {
    origin.routes['/'] = root;
    await plain.stop();
    await plainDisplay.stop();
  }
});
