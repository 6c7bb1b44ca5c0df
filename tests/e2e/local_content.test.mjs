// The "vantle" scheme in the real engine: every path answers the fallback
// page, with the specified status and headers, and the page moves on to the
// remote origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, startOrigin, launch, waitFor, ORIGIN } from './lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fallback = fs.readFileSync(path.join(here, '../../assets/index.html'), 'utf8')
  .replace('@REMOTE_URL@', `${ORIGIN}/`);

let display, origin, client;

before(async () => {
  display = await startDisplay();
  // The remote page must not move on by itself while the test reads the local one.
  origin = await startOrigin();
  client = await launch({ display: display.display });
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

test('every local path answers the fallback page with its headers', async () => {
  const s = client.session;
  // A page on the local origin that does not refresh: an about:blank-like
  // state is not enough, so read the headers from the remote page with CORS.
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'remote page' });
  const paths = ['', '/', '/index.html', '/missing.css', '/docs/', '/%69ndex.html', '/index.html?x=1#top', '/a/../../etc/passwd'];
  const answers = await s.executeAsync(async (paths) => {
    const out = [];
    for (const p of paths) {
      const r = await fetch(`vantle://localhost${p}`);
      out.push({
        path: p,
        status: r.status,
        type: r.headers.get('content-type'),
        body: await r.text(),
      });
    }
    return out;
  }, paths);
  for (const a of answers) {
    assert.equal(a.status, 200, a.path);
    assert.equal(a.type, 'text/html', a.path);
    assert.equal(a.body, fallback, a.path);
  }
});

test('the top-level navigation shows the fallback page, which moves on to the origin', async () => {
  const s = client.session;
  await s.navigate('vantle://localhost/');
  await waitFor(async () => (await s.url()).startsWith(ORIGIN), { what: 'refresh to the origin' });
  assert.equal(await s.title(), 'test page');
});
