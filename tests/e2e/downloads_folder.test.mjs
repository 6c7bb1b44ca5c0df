// Downloads go to the desktop's download folder: with ~/.config/user-dirs.dirs
// naming ~/下载 (as a Chinese-language desktop does) the file lands there
// and no ~/Downloads is made.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startOrigin, launch, waitFor, tempDir, ORIGIN } from './lib/harness.mjs';
import { openDisplay } from './lib/x11.mjs';

let display, origin, client, home;

before(async () => {
  display = await openDisplay();
  origin = await startOrigin({
    '/report': (req, res) => {
      res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': 'attachment; filename="report.txt"' });
      res.end('the report');
    },
  });
  home = tempDir('ph-xdg-dl-');
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/user-dirs.dirs'),
    '# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR="$HOME/桌面"\nXDG_DOWNLOAD_DIR="$HOME/下载"\n');
  client = await launch({ display: display.display, home });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await display?.stop();
});

test('a download lands in the folder user-dirs.dirs names, and no ~/Downloads appears', async () => {
  await client.session.execute(() => { location.href = '/report'; });
  const saved = path.join(home, '下载', 'report.txt');
  await waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === 'the report', { what: saved });
  assert.ok(!fs.existsSync(path.join(home, 'Downloads')));
});
