// When the application cannot be reached the client shows its own page
// (naming PelorinHall, with a Retry control) instead of the engine's error
// text, and loads the application by itself once the origin answers; a
// certificate failure explains itself and offers no way past it, and only a
// certificate failure speaks of certificates. A first document with the
// application's own error page (403) is shown as it came.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import net from 'node:net';
import { startOrigin, launch, waitFor, ORIGIN, ORIGIN_PORT } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';

let display;

before(async () => {
  display = await openDisplay();
});

after(async () => {
  await display?.stop();
});

// What the page in the window shows: its text and its controls.
function pageState(session) {
  return session.execute(() => ({
    text: document.body ? document.body.innerText : '',
    controls: [...document.querySelectorAll('a, button, input, form, [onclick]')].map((e) => ({
      tag: e.tagName.toLowerCase(), id: e.id, href: e.getAttribute('href'), text: e.textContent.trim(),
    })),
    appPage: document.getElementById('p')?.textContent === 'test page',
  }));
}

async function ownPage(client, what) {
  return client.explain(() => waitFor(async () => {
    const state = await pageState(client.session);
    return state.controls.some((c) => c.id === 'retry') ? state : null;
  }, { what }));
}

test('origin down at start: the client\'s own page, then the application by itself once the origin is up', async (t) => {
  const started = Date.now();
  const client = await launch({ display: display.display });
  let origin;
  try {
    const page = await ownPage(client, 'the client\'s page for an unreachable origin');
    assert.match(page.text, /PelorinHall/);
    assert.match(page.text, /无法连接到 PelorinHall/);
    assert.match(page.text, /拒绝了连接/);            // what happened, in plain words
    assert.match(page.text, /refused the connection/);
    assert.doesNotMatch(page.text, /^Could not connect/);  // not the engine's one line
    const retry = page.controls.find((c) => c.id === 'retry');
    assert.match(retry.text, /重试.*Retry/);
    assert.equal(retry.href, `${ORIGIN}/`);
    assert.equal(await client.session.url(), `${ORIGIN}/`);

    // The scenario: the origin comes up ten seconds after the start.
    await new Promise((r) => setTimeout(r, Math.max(0, started + 10000 - Date.now())));
    origin = await startOrigin();
    const up = Date.now();
    await client.explain(() => waitFor(async () => (await pageState(client.session)).appPage,
      { timeoutMs: 30000, intervalMs: 250, what: 'the application loaded by itself' }));
    t.diagnostic(`application loaded ${((Date.now() - up) / 1000).toFixed(1)} s after the origin came up`);
    assert.equal(client.exitStatus(), null);
  } finally {
    await client.stop();
    await origin?.stop();
  }
});

test('a certificate the program does not trust: the explanation, and no way past it', async () => {
  const origin = await startOrigin();
  // Without WebDriver's acceptance the self-signed test certificate reaches
  // the program's own checks.
  const client = await launch({ display: display.display, acceptInsecureCerts: false });
  try {
    const page = await ownPage(client, 'the certificate page');
    assert.match(page.text, /无法安全连接到 PelorinHall/);
    assert.match(page.text, /安全证书无法验证/);
    assert.match(page.text, /certificate .* could not be verified/);
    assert.match(page.text, /not trusted/);  // the technical detail
    // One control: Retry, to the same address. Nothing continues past.
    assert.deepEqual(page.controls.map((c) => [c.id, c.href]), [['retry', `${ORIGIN}/`]]);
    assert.doesNotMatch(page.text, /continue|proceed|继续访问/i);

    // Retry tries the same address again, and fails the same way: a new
    // document of the same page.
    await client.session.execute(() => { window.__before = true; });
    await client.session.click(await client.session.find('#retry'));
    const again = await client.explain(() => waitFor(async () => {
      const fresh = await client.session.execute(() => window.__before === undefined && !!document.getElementById('retry'));
      return fresh ? pageState(client.session) : null;
    }, { what: 'the certificate page after Retry' }));
    assert.match(again.text, /安全证书无法验证/);
    assert.equal(again.appPage, false);
  } finally {
    await client.stop();
    await origin.stop();
  }
});

// A server on the origin's port with which no TLS handshake completes:
// "cut" closes each connection once the client's hello has arrived (a
// server restarting, a proxy dropping it), "plain" answers in plain HTTP.
async function brokenTls(kind) {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    socket.once('data', () => {
      if (kind === 'cut') return socket.destroy();
      return socket.end('HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\ncontent-length: 2\r\n\r\nok');
    });
  });
  server.listen(ORIGIN_PORT, '127.0.0.1');
  await once(server, 'listening');
  let stopped = null;
  return {
    stop() {
      if (!stopped) {
        for (const socket of sockets) socket.destroy();
        stopped = new Promise((resolve) => server.close(() => resolve()));
      }
      return stopped;
    },
  };
}

test('a TLS handshake cut off, or a peer that does not speak TLS: "interrupted", not the certificate text, and retried', async (t) => {
  for (const kind of ['cut', 'plain']) {
    const broken = await brokenTls(kind);
    const client = await launch({ display: display.display });
    let origin;
    try {
      const page = await ownPage(client, `the client's page for the ${kind} handshake`);
      t.diagnostic(`${kind}: ${page.text.split('\n').filter(Boolean).at(-1)}`);
      assert.match(page.text, /与服务器 127\.0\.0\.1 的连接意外中断/, kind);
      assert.match(page.text, /connection to the server 127\.0\.0\.1 was interrupted/, kind);
      assert.doesNotMatch(page.text, /证书|certificate|intercept/i, kind);
      assert.match(page.text, /keeps trying/, kind);
      // Retried like a refused connection: the application comes by itself,
      // at the next try (at most 30 s away, when starting took long).
      await broken.stop();
      origin = await startOrigin();
      await client.explain(() => waitFor(async () => (await pageState(client.session)).appPage,
        { timeoutMs: 45000, intervalMs: 250, what: `the application after the ${kind} handshake` }));
    } finally {
      await client.stop();
      await broken.stop();
      await origin?.stop();
    }
  }
});

test('a first document with the application\'s own 403 page shows that page; a 503 gets the client\'s page', async () => {
  const cases = [
    { status: 403, clientsPage: false },
    { status: 503, clientsPage: true },
  ];
  for (const c of cases) {
    const origin = await startOrigin({
      '/': (req, res) => {
        res.writeHead(c.status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end(`<!DOCTYPE html><meta charset="utf-8"><title>denied</title><p id="answer">${c.status}: 请联系管理员 · ask your administrator</p>`);
      },
    });
    const client = await launch({ display: display.display });
    try {
      const page = await client.explain(() => waitFor(async () => {
        const state = await pageState(client.session);
        return state.controls.some((e) => e.id === 'retry') || /administrator/.test(state.text) ? state : null;
      }, { what: `the page for ${c.status}` }));
      const retry = page.controls.some((e) => e.id === 'retry');
      assert.equal(retry, c.clientsPage, String(c.status));
      if (c.clientsPage) {
        assert.match(page.text, /错误 503/);
        assert.doesNotMatch(page.text, /administrator/);
      } else {
        assert.match(page.text, /^403: 请联系管理员 · ask your administrator$/m);
        assert.equal(await client.session.url(), `${ORIGIN}/`);
      }
    } finally {
      await client.stop();
      await origin.stop();
    }
  }
});
