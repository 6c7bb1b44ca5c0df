// The remote application's cookies and storage survive a restart: the
// program is started twice with the same HOME.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startOrigin, launch, waitFor, tempDir, ORIGIN } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';

const MARK = `run-${process.pid}-${Date.now()}`;

let display, origin, home;
const cookieHeaders = [];

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({
    '/set-cookie': (req, res) => {
      res.writeHead(200, {
        'content-type': 'text/html; charset=utf-8',
        'cache-control': 'no-store',
        'set-cookie': [`server=${MARK}; Max-Age=86400; Path=/; Secure; HttpOnly; SameSite=Lax`],
      });
      res.end('<!DOCTYPE html><title>cookie set</title><p>set</p>');
    },
    '/check': (req, res) => {
      cookieHeaders.push(req.headers.cookie ?? '');
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end('<!DOCTYPE html><title>check</title><p>check</p>');
    },
  });
  home = tempDir('ph-persist-');
});

after(async () => {
  await origin?.stop();
  await display?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

// Runs the program once with `home`, hands the session to `body`, then
// ends the run through the window's own close and waits for the exit.
async function run(body) {
  const client = await launch({ display: display.display, home });
  try {
    await waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' });
    await body(client.session);
    await client.session.close();
    assert.equal(await client.waitExit(), 0);
  } finally {
    await client.stop();
  }
}

function idb(op, value) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('e2e-db', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('kv', op === 'put' ? 'readwrite' : 'readonly');
      const store = tx.objectStore('kv');
      const req = op === 'put' ? store.put(value, 'mark') : store.get('mark');
      let result;
      req.onsuccess = () => { result = req.result; };
      tx.oncomplete = () => { db.close(); resolve(result ?? null); };
      tx.onerror = () => reject(tx.error);
    };
  });
}

test('cookies, localStorage and IndexedDB survive a restart with the same HOME', async () => {
  await run(async (s) => {
    await s.navigate(`${ORIGIN}/set-cookie`);
    await s.execute((mark) => {
      document.cookie = `script=${mark}; max-age=86400; path=/; secure`;
      localStorage.setItem('mark', mark);
    }, MARK);
    await s.executeAsync(idb, 'put', MARK);
    // Read back in this run, so that a failure below is about the restart.
    assert.equal(await s.executeAsync(idb, 'get'), MARK);
  });

  await run(async (s) => {
    await s.navigate(`${ORIGIN}/check`);
    const seen = await s.execute(() => ({ cookie: document.cookie, local: localStorage.getItem('mark') }));
    assert.equal(seen.local, MARK, 'localStorage');
    assert.match(seen.cookie, new RegExp(`(^|; )script=${MARK}(;|$)`), 'script cookie');
    assert.doesNotMatch(seen.cookie, /server=/, 'the HttpOnly cookie stays hidden from scripts');
    assert.equal(await s.executeAsync(idb, 'get'), MARK, 'IndexedDB');
  });
  // The server saw both cookies on the request after the restart.
  const last = cookieHeaders.at(-1);
  assert.match(last, new RegExp(`(^|; )server=${MARK}(;|$)`), `Cookie header: ${last}`);
  assert.match(last, new RegExp(`(^|; )script=${MARK}(;|$)`), `Cookie header: ${last}`);
});
