// Downloads land in $HOME/Downloads under free names, never outside it and
// never over an existing file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startOrigin, launch, waitFor, tempDir, ORIGIN } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';

// Content-Disposition with the name in both forms: the plain one with
// anything outside printable ASCII replaced, and the RFC 5987 one exact.
function attachment(name) {
  const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
  const exact = encodeURIComponent(name).replace(/['()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return `attachment; filename="${ascii}"; filename*=UTF-8''${exact}`;
}

function serveAttachment(req, res, url) {
  res.writeHead(200, {
    'content-type': 'text/plain; charset=utf-8',
    'content-disposition': attachment(url.searchParams.get('name')),
    'cache-control': 'no-store',
  });
  res.end(url.searchParams.get('body'));
}

const ROUTES = {
  '/attachment': serveAttachment,
  '/plain-a': (req, res) => {
    res.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
    res.end('second a.txt, from a download link');
  },
  '/files/data.xyz': (req, res) => {
    res.writeHead(200, { 'content-type': 'application/x-something', 'cache-control': 'no-store' });
    res.end('bytes of an undisplayable type');
  },
  '/links': '<!DOCTYPE html><meta charset="utf-8"><a id="dl" href="/plain-a" download="a.txt">a.txt</a>',
};

let display, origin, client, base, home, downloads;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin(ROUTES);
  // HOME two levels below a folder of the test's own, so that a name that
  // climbed out of Downloads would still land somewhere the test looks.
  base = tempDir('ph-dl-');
  home = path.join(base, 'outer', 'home');
  downloads = path.join(home, 'Downloads');
  fs.mkdirSync(downloads, { recursive: true });
  fs.writeFileSync(path.join(downloads, 'a.txt'), 'the original a.txt');
  client = await launch({ display: display.display, home });
  await waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' });
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
  if (base) fs.rmSync(base, { recursive: true, force: true });
});

const read = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null);

// Starts a download from the page without leaving it (a main-frame
// navigation to an attachment stays a download and the page remains).
async function download(query) {
  const href = `/attachment?${new URLSearchParams(query)}`;
  await client.session.execute((h) => { location.href = h; }, href);
}

// Every regular file below `dir` whose content is `body`.
function filesWithContent(dir, body) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    if (entry.isFile() && fs.statSync(full).size === Buffer.byteLength(body) && read(full) === body) found.push(full);
  }
  return found;
}

test('two downloads of a.txt next to an existing a.txt become "a (1).txt" and "a (2).txt"', async () => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/links`);
  await download({ name: 'a.txt', body: 'first a.txt, an attachment' });
  await waitFor(() => read(path.join(downloads, 'a (1).txt')) === 'first a.txt, an attachment', { what: 'a (1).txt' });

  // A click from the page: WebDriver's own click waits for a navigation
  // that a download never finishes.
  await s.execute(() => document.getElementById('dl').click());
  await waitFor(() => read(path.join(downloads, 'a (2).txt')) === 'second a.txt, from a download link', { what: 'a (2).txt' });

  assert.equal(read(path.join(downloads, 'a.txt')), 'the original a.txt');
  // (read from the page: WebDriver's own URL command waits out the download)
  assert.equal(await s.execute(() => location.href), `${ORIGIN}/links`, 'the page stays where it was');
  // Nothing else was made: no "a (3).txt", no stray partial files.
  assert.deepEqual(fs.readdirSync(downloads).sort(), ['a (1).txt', 'a (2).txt', 'a.txt']);
});

test('simultaneous downloads of one name each get their own file', async () => {
  const s = client.session;
  const bodies = ['b one', 'b two', 'b three', 'b four'];
  // Frames load side by side; each attachment becomes its own download.
  await s.execute((list) => {
    for (const body of list) {
      const frame = document.createElement('iframe');
      frame.src = `/attachment?name=b.txt&body=${encodeURIComponent(body)}`;
      document.body.append(frame);
    }
  }, bodies);
  const names = ['b.txt', 'b (1).txt', 'b (2).txt', 'b (3).txt'];
  await waitFor(() => names.every((n) => bodies.includes(read(path.join(downloads, n)))), { what: 'four b files' });
  const contents = names.map((n) => read(path.join(downloads, n))).sort();
  assert.deepEqual(contents, [...bodies].sort());
  assert.ok(!fs.existsSync(path.join(downloads, 'b (4).txt')));
});

test('hostile suggested names stay plain file names inside Downloads', async (t) => {
  const passwd = crypto.createHash('sha256').update(fs.readFileSync('/etc/passwd')).digest('hex');
  const cases = [
    '../../x',
    '../../../escaped.txt',
    '/etc/passwd',
    `${base}/absolute.txt`,
    '.bashrc',
    '..',
    'bell\x07tab\tnew\nline\x7f.txt',
    'sub/dir\\name.txt',
    `${'long-'.repeat(80)}.txt`,
  ];
  for (const [i, name] of cases.entries()) {
    const body = `hostile download ${i}`;
    await download({ name, body });
    const found = await waitFor(() => {
      const f = filesWithContent(base, body);
      return f.length ? f : null;
    }, { what: `download of ${JSON.stringify(name)}` });
    assert.equal(found.length, 1, `one file for ${JSON.stringify(name)}: ${found}`);
    assert.equal(path.dirname(found[0]), downloads, `${JSON.stringify(name)} saved as ${found[0]}`);
    const saved = path.basename(found[0]);
    t.diagnostic(`${JSON.stringify(name)} -> ${JSON.stringify(saved)}`);
    assert.doesNotMatch(saved, /[\x00-\x1f\x7f/]/, `control characters or a slash in ${JSON.stringify(saved)}`);
    assert.ok(!['', '.', '..'].includes(saved));
    assert.ok(Buffer.byteLength(saved) <= 255, `name too long: ${saved.length}`);
  }
  assert.equal(crypto.createHash('sha256').update(fs.readFileSync('/etc/passwd')).digest('hex'), passwd);
  assert.ok(!fs.existsSync(path.join(home, '.bashrc')));
  assert.ok(!fs.existsSync(path.join(base, 'x')) && !fs.existsSync(path.join(base, 'outer', 'x')));
});

test('a response of an undisplayable media type becomes a download', async () => {
  const s = client.session;
  await s.navigate(`${ORIGIN}/links`);
  await s.execute(() => { location.href = '/files/data.xyz'; });
  await waitFor(() => read(path.join(downloads, 'data.xyz')) === 'bytes of an undisplayable type', { what: 'data.xyz' });
  assert.equal(await s.execute(() => location.href), `${ORIGIN}/links`);
});

test('a missing Downloads folder is created', async () => {
  fs.rmSync(downloads, { recursive: true });
  await download({ name: 'fresh.txt', body: 'into a new folder' });
  await waitFor(() => read(path.join(downloads, 'fresh.txt')) === 'into a new folder', { what: 'Downloads/fresh.txt' });
  assert.ok(fs.statSync(downloads).isDirectory());
  assert.deepEqual(fs.readdirSync(downloads), ['fresh.txt']);
});
