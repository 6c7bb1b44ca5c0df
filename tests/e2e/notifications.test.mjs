// Desktop notifications, with the real parts: the client started plainly
// (a WebDriver session may answer permission questions itself), a session
// bus of the test's own, dunst as the desktop's notification daemon, and
// dbus-monitor showing exactly what reached org.freedesktop.Notifications.
//
// The page is driven through the test origin: it fetches its next command
// from /next and posts the outcome to /result. Pages and frames post what
// they see to /report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startOrigin, launchPlain, trustTestCertificate, waitFor, tempDir, ORIGIN, ORIGIN_PORT, WAYLAND } from './lib/harness.mjs';
import { openDisplay, mappedClientWindow, geometry, findWindows, x } from './lib/x11.mjs';
import { startSessionBus, startNotificationDaemon, watchBus, startFileManager, defaultApplications } from './lib/notifications.mjs';

const OTHER_ORIGIN = `https://localhost:${ORIGIN_PORT}`;
const DRAG_SOURCE = process.env.PH_E2E_DRAG_SOURCE;
const MAX_SHOWN = 5;  // NotificationLimits::maxShown
const BURST = 5;  // NotificationLimits::burst, one more a second after it

// ---- the page and its command channel ----------------------------------------

const APP_PAGE = `<!DOCTYPE html><meta charset="utf-8"><title>notifications</title><script>
  const firstLine = Notification.permission;
  const report = (what, value) => fetch('/report', { method: 'POST', body: JSON.stringify({ what, value, origin: location.origin }) });
  report('permission at first line', firstLine);
  const made = {};
  const watch = (n, title) => {
    for (const type of ['show', 'click', 'close', 'error']) n.addEventListener(type, () => report(type, title));
    return n;
  };
  const ops = {
    permission: () => Notification.permission,
    request: () => Notification.requestPermission(),
    show: ({ title, body, tag }) => { made[title] = watch(new Notification(title, { body, tag }), title); return 'made'; },
    close: ({ title }) => { made[title].close(); return 'closed'; },
    loop: ({ count }) => { for (let i = 0; i < count; i++) new Notification('loop ' + i, { body: 'loop body ' + i }); return count; },
    frame: ({ src }) => { const f = document.createElement('iframe'); f.src = src; document.body.append(f); return 'framed'; },
    download: ({ href }) => { const a = document.createElement('a'); a.href = href; a.download = ''; document.body.append(a); a.click(); return 'clicked'; },
    reload: () => ({ result: 'reloading', after: () => location.reload() }),
    // The whole page becomes a button that opens a window of the application.
    cover: ({ href }) => {
      const b = document.createElement('button');
      b.style.cssText = 'position: fixed; inset: 0; width: 100%; height: 100%; z-index: 9';
      b.onclick = () => { b.remove(); window.open(href); };
      document.body.append(b);
      return 'covered';
    },
    // A service worker of the application tries thirty notifications of its
    // own, the page one through the worker's registration.
    worker: async () => {
      const registration = await navigator.serviceWorker.register('/worker.js');
      await navigator.serviceWorker.ready;
      const answer = new Promise((resolve) => navigator.serviceWorker.addEventListener('message', (e) => resolve(e.data), { once: true }));
      (registration.active || registration.waiting || registration.installing).postMessage(30);
      const fromPage = typeof registration.showNotification === 'function'
        ? await registration.showNotification('worker page <b>bold</b>').then(() => 'shown', (e) => 'refused ' + e.name)
        : 'no showNotification';
      return { worker: await answer, page: fromPage };
    },
  };
  (async () => {
    for (;;) {
      let command;
      try {
        command = await (await fetch('/next', { cache: 'no-store' })).json();
      } catch {
        continue;
      }
      let outcome;
      try {
        outcome = await ops[command.op](command);
      } catch (e) {
        outcome = 'threw ' + e.name;
      }
      const after = outcome && outcome.after;
      if (after) outcome = outcome.result;
      await fetch('/result', { method: 'POST', body: JSON.stringify({ id: command.id, outcome }) });
      if (after) after();
    }
  })();
</script><p>notifications</p>`;

// Tries `count` notifications of its own and says how it went.
const WORKER = `self.addEventListener('message', async (e) => {
  let outcome;
  if (typeof self.registration.showNotification !== 'function') {
    outcome = 'no showNotification';
  } else {
    const tries = [];
    for (let i = 0; i < e.data; i++) tries.push(self.registration.showNotification('\\u202Egnp.exe worker ' + i, { body: '<b>markup</b>' }));
    const settled = await Promise.allSettled(tries);
    outcome = settled.filter((s) => s.status === 'fulfilled').length + ' shown';
  }
  e.source.postMessage(outcome);
});`;

// A window of the application that tries thirty notifications at once.
const FLOOD_PAGE = `<!DOCTYPE html><meta charset="utf-8"><title>flood</title><script>
  for (let i = 0; i < 30; i++) new Notification('flood <b>' + i + '</b> \\u202Egnp.exe', { body: '<i>flood</i> ' + i });
  fetch('/report', { method: 'POST', body: JSON.stringify({ what: 'flood', value: 'done', origin: location.origin }) })
    .then(() => setTimeout(() => window.close(), 3000));
</script>`;

const FRAME_PAGE = `<!DOCTYPE html><meta charset="utf-8"><script>
  const report = (what, value) => fetch('/report', { method: 'POST', body: JSON.stringify({ what, value, origin: location.origin }) });
  report('permission at first line', Notification.permission);
  Notification.requestPermission().then((p) => report('request', p + ', then ' + Notification.permission));
  const n = new Notification('from the frame', { body: 'frame body' });
  for (const type of ['show', 'error', 'close']) n.addEventListener(type, () => report('frame notification', type));
</script>`;

// Commands for the page, and what the pages report.
function pageChannel() {
  const queue = [];
  const waiting = [];
  const pending = new Map();
  const reports = [];
  let nextId = 1;
  const send = () => {
    while (queue.length && waiting.length) {
      const res = waiting.shift();
      if (res.destroyed || res.writableEnded) continue;
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(JSON.stringify(queue.shift()));
    }
  };
  const body = (req) => new Promise((resolve) => {
    let text = '';
    req.on('data', (c) => { text += c; });
    req.on('end', () => resolve(text));
  });
  return {
    routes: {
      '/next': (req, res) => {
        waiting.push(res);
        req.on('close', () => { const i = waiting.indexOf(res); if (i >= 0) waiting.splice(i, 1); });
        send();
      },
      '/result': async (req, res) => {
        const { id, outcome } = JSON.parse(await body(req));
        pending.get(id)?.(outcome);
        pending.delete(id);
        res.writeHead(204);
        res.end();
      },
      '/report': async (req, res) => {
        reports.push(JSON.parse(await body(req)));
        res.writeHead(204, { 'access-control-allow-origin': '*' });
        res.end();
      },
    },
    // Runs `op` in the page; resolves with its outcome.
    run(op, args = {}) {
      const id = nextId++;
      const done = new Promise((resolve) => pending.set(id, resolve));
      queue.push({ id, op, ...args });
      send();
      return waitFor(() => done.then((v) => ({ v })), { timeoutMs: 30000, what: `the page to run ${op}` })
        .then(({ v }) => v);
    },
    reports,
    reported: (what, origin = ORIGIN) => reports.filter((r) => r.what === what && r.origin === origin).map((r) => r.value),
  };
}

// Content-Disposition of an attachment named `name`.
const attachment = (name) => `attachment; filename="${name}"`;

// ---- fixtures ---------------------------------------------------------------------

let display, origin, channel, bus, daemon, monitor, home, apps, client, trusted;

before(async () => {
  trusted = trustTestCertificate();
  if (!trusted) return;
  display = await openDisplay({ windowManager: true });
  channel = pageChannel();
  origin = await startOrigin({
    '/': APP_PAGE,
    '/frame': FRAME_PAGE,
    '/flood': FLOOD_PAGE,
    '/worker.js': (req, res) => {
      res.writeHead(200, { 'content-type': 'text/javascript', 'cache-control': 'no-store' });
      res.end(WORKER);
    },
    '/file': (req, res, url) => {
      res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': attachment(url.searchParams.get('name')), 'cache-control': 'no-store' });
      res.end('the downloaded text\n');
    },
    // Says it sends a kilobyte, then drops the connection halfway.
    '/broken': (req, res, url) => {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': '1024', 'content-disposition': attachment(url.searchParams.get('name')) });
      res.write(Buffer.alloc(512, 1), () => res.socket.destroy());
    },
    ...channel.routes,
  });
  bus = await startSessionBus();
  daemon = await startNotificationDaemon({ bus, display: display.display });
  monitor = await watchBus(bus);
  home = tempDir('ph-home-');
  fs.mkdirSync(path.join(home, 'Downloads'));
  apps = defaultApplications(home);
  client = launchPlain({ display: display.display, home, env: bus.env });
  await client.explain(() => waitFor(() => channel.reported('permission at first line').length > 0,
    { timeoutMs: 30000, what: 'the application page' }));
});

after(async () => {
  await client?.stop();
  await monitor?.stop();
  await daemon?.stop();
  await bus?.stop();
  await origin?.stop();
  await display?.stop();
});

const skipUntrusted = (t) => {
  if (trusted) return false;
  t.skip('needs root and the mount namespace of run-isolated.sh');
  return true;
};

// The Notify calls whose summary is `title`.
const notifiesOf = (title) => monitor.notifies().filter((n) => n.summary === title);

// Shows a notification from the page and waits until the daemon has it. A
// notification beyond the client's rate is refused (the page sees it close
// at once): it is made again until one is let through.
// `arrived` tells its Notify (by default: the summary is the title).
async function showFromPage(title, body = `${title} body`, tag = undefined, arrived = (n) => n.summary === title) {
  const closes = () => channel.reported('close').filter((t) => t === title).length;
  for (;;) {
    const closedBefore = closes();
    const before = monitor.notifies().length;
    assert.equal(await channel.run('show', { title, body, tag }), 'made');
    const outcome = await waitFor(() => monitor.notifies().slice(before).find((n) => n.id !== null && arrived(n))
      ?? (closes() > closedBefore && 'refused'), { what: `Notify of "${title}"` });
    if (outcome !== 'refused') return outcome;
  }
}

// Starts a download of `name` from the page and waits for its notice (the
// one with `summary` whose body starts with the name the file got). A notice
// beyond the rate never comes: the download is made again.
async function downloadNotice(route, stem, ext, summary) {
  const name = new RegExp(`^${stem}( \\(\\d+\\))?\\${ext}(\n|$)`);
  return waitFor(async () => {
    const before = monitor.notifies().length;
    assert.equal(await channel.run('download', { href: `${route}?name=${encodeURIComponent(stem + ext)}` }), 'clicked');
    return waitFor(() => monitor.notifies().slice(before).find((n) => n.summary === summary && name.test(n.body) && n.id !== null),
      { timeoutMs: 5000, what: `the notice of ${stem}${ext}` }).catch(() => null);
  }, { timeoutMs: 60000, intervalMs: 0, what: `a notice of ${stem}${ext}` });
}

// ---- tests ----------------------------------------------------------------------

test('the application reads "granted" from its first line, and its notification reaches the daemon', async (t) => {
  if (skipUntrusted(t)) return;
  assert.deepEqual(channel.reported('permission at first line'), ['granted']);
  assert.equal(await channel.run('permission'), 'granted');
  assert.equal(await channel.run('request'), 'granted');

  const n = await showFromPage('Hello', 'You have a message', 'greeting');
  assert.equal(n.app, 'PelorinHall');
  assert.equal(n.body, 'You have a message');
  assert.equal(n.hints['desktop-entry'], 'com.varnel.hall');
  assert.equal(n.hints['image-path'], 'com.varnel.hall');
  assert.deepEqual(n.actions, [['default', '']]);
  await waitFor(() => channel.reported('show').includes('Hello'), { what: 'the page told it showed' });
  assert.equal(daemon.displayed(), 1);
  // The engine shows nothing by itself beside it.
  assert.equal(monitor.notifies().length, 1);
  await channel.run('close', { title: 'Hello' });
  await waitFor(() => daemon.displayed() === 0, { what: 'Hello withdrawn' });
});

test('a cross-origin frame reads "denied", is refused, and nothing of it reaches the daemon', async (t) => {
  if (skipUntrusted(t)) return;
  assert.equal(await channel.run('frame', { src: `${OTHER_ORIGIN}/frame` }), 'framed');
  await waitFor(() => channel.reported('frame notification', OTHER_ORIGIN).length > 0 && channel.reported('request', OTHER_ORIGIN).length > 0,
    { what: `the frame's reports (${JSON.stringify(channel.reports)})` });
  assert.deepEqual(channel.reported('permission at first line', OTHER_ORIGIN), ['denied']);
  assert.deepEqual(channel.reported('request', OTHER_ORIGIN), ['denied, then denied']);
  assert.deepEqual(channel.reported('frame notification', OTHER_ORIGIN), ['error']);
  // A notification of the application after the frame's: once it arrived,
  // the frame's would have too.
  await showFromPage('After the frame');
  assert.deepEqual(notifiesOf('from the frame'), []);
  assert.ok(monitor.notifies().every((n) => n.body !== 'frame body'));
  await channel.run('close', { title: 'After the frame' });
});

test('the same tag replaces in place, and close() withdraws', async (t) => {
  if (skipUntrusted(t)) return;
  const first = await showFromPage('Chat', 'one new message', 'chat');
  const second = await showFromPage('Chat again', 'two new messages', 'chat');
  assert.equal(second.replaces, first.id);
  assert.equal(second.id, first.id);
  await waitFor(() => daemon.displayed() === 1, { what: 'one notification shown' });
  await channel.run('close', { title: 'Chat again' });
  await waitFor(() => monitor.closes().includes(first.id), { what: 'CloseNotification' });
  await waitFor(() => daemon.displayed() === 0, { what: 'nothing shown' });
});

test('markup and control characters in the texts reach the daemon as plain text', async (t) => {
  if (skipUntrusted(t)) return;
  const n = await showFromPage('Tom & <i>Jerry</i>\u0007', '<b>x</b><a href="https://example.invalid">y</a>', undefined,
    (m) => m.summary.startsWith('Tom'));
  assert.equal(n.summary, 'Tom & <i>Jerry</i>');
  assert.equal(n.body, '&lt;b&gt;x&lt;/b&gt;&lt;a href=&quot;https://example.invalid&quot;&gt;y&lt;/a&gt;');
  await channel.run('close', { title: 'Tom & <i>Jerry</i>\u0007' });
  const long = await showFromPage(`Long ${'x'.repeat(300)}`, 'y'.repeat(5000), undefined, (m) => m.summary.startsWith('Long'));
  assert.equal([...long.summary].length, 100);
  assert.ok(long.summary.endsWith('\u2026'));
  assert.equal([...long.body].length, 400);
  await channel.run('close', { title: `Long ${'x'.repeat(300)}` });
  await waitFor(() => daemon.displayed() === 0, { what: 'both withdrawn' });
});

test('a reload withdraws the page\'s notifications', async (t) => {
  if (skipUntrusted(t)) return;
  daemon.closeAll();
  const a = await showFromPage('Before reload A');
  const b = await showFromPage('Before reload B');
  await waitFor(() => daemon.displayed() === 2, { what: 'two shown' });
  const loads = channel.reported('permission at first line').length;
  assert.equal(await channel.run('reload'), 'reloading');
  await waitFor(() => channel.reported('permission at first line').length > loads, { what: 'the page back' });
  await waitFor(() => monitor.closes().includes(a.id) && monitor.closes().includes(b.id), { what: 'both withdrawn' });
  await waitFor(() => daemon.displayed() === 0, { what: 'nothing shown' });
  assert.equal(channel.reported('permission at first line').at(-1), 'granted');
});

test('a click brings the window forward and fires the page\'s click event', async (t) => {
  if (skipUntrusted(t)) return;
  await waitFor(() => daemon.displayed() === 0, { what: 'nothing shown' });
  let other = null;
  let win = null;
  if (!WAYLAND) {
    // The client's window minimised behind another one.
    win = Number(await mappedClientWindow(display.display));
    other = spawn(DRAG_SOURCE, ['--title', 'ph-other-window', '--geometry', '300x200+100+100', '--text', 'x'],
      { env: { ...process.env, DISPLAY: display.display }, stdio: 'ignore' });
    await waitFor(() => findWindows(display.display, 'ph-other-window').length === 1, { what: 'the other window' });
    x(display.display, 'xdotool', 'windowminimize', '--sync', win);
    await waitFor(() => !geometry(display.display, win)?.viewable, { what: 'the client minimised' });
  }
  try {
    await showFromPage('Click me');
    daemon.defaultAction(0);
    await waitFor(() => channel.reported('click').includes('Click me'), { what: 'the page\'s click event' });
    if (!WAYLAND) {
      const active = () => Number(/window id # (0x[0-9a-f]+)/.exec(x(display.display, 'xprop', '-root', '_NET_ACTIVE_WINDOW'))?.[1]);
      await waitFor(() => geometry(display.display, win)?.viewable && active() === win, { what: 'the window shown and active' });
    }
    await waitFor(() => channel.reported('close').includes('Click me'), { what: 'the page told it closed' });
  } finally {
    other?.kill();
  }
});

test('a finished download shows the file\'s name; Open and Show in folder reach the desktop', async (t) => {
  if (skipUntrusted(t)) return;
  const downloads = path.join(home, 'Downloads');
  const finished = (stem) => downloadNotice('/file', stem, '.txt', '下载完成 / Download finished');
  const fm = await startFileManager(bus);
  try {
    const n = await finished('report');
    assert.deepEqual(n.actions.map(([, label]) => label), ['', '打开 / Open', '在文件夹中显示 / Show in folder']);
    daemon.chooseAction('Show in folder', `[${n.id},`);
    await waitFor(() => fm.shown().length === 1, { what: 'ShowItems' });
    assert.deepEqual(fm.shown()[0].uris, [`file://${downloads}/${encodeURIComponent(n.body)}`]);
  } finally {
    await fm.stop();
  }
  // No file manager on the bus: the folder opens with its default application.
  const second = await finished('notes');
  daemon.chooseAction('Show in folder', `[${second.id},`);
  await waitFor(() => apps.opened().length === 1, { what: 'the folder opened' });
  assert.deepEqual(apps.opened(), [`ph-folder ${downloads}`]);
  // Open: the file's default application.
  const third = await finished('plan');
  daemon.chooseAction('打开 / Open', `[${third.id},`);
  await waitFor(() => apps.opened().length === 2, { what: 'the file opened' });
  assert.equal(apps.opened()[1], `ph-open ${downloads}/${third.body}`);
  assert.equal(fs.readFileSync(path.join(downloads, third.body), 'utf8'), 'the downloaded text\n');
});

test('a failed download says so, with the name and the reason', async (t) => {
  if (skipUntrusted(t)) return;
  const n = await downloadNotice('/broken', 'broken', '.bin', '下载失败 / Download failed');
  assert.match(n.body, /^broken( \(\d+\))?\.bin\n网络连接中断 \/ The connection failed$/);
  assert.deepEqual(n.actions, [['default', '']]);
  t.diagnostic(`Downloads after the failure: ${JSON.stringify(fs.readdirSync(path.join(home, 'Downloads')))}`);
  // Nothing changed for the page.
  assert.equal(await channel.run('permission'), 'granted');
});

test(`1,000 notifications in a loop leave at most ${MAX_SHOWN} shown`, async (t) => {
  if (skipUntrusted(t)) return;
  daemon.closeAll();
  // The page's rate is whole again once a burst's worth of its intervals
  // has passed since its last notification (the download notices of the
  // tests before have a rate of their own).
  const lastOfPage = Math.max(...monitor.notifies().filter((n) => !n.summary.startsWith('下载')).map((n) => n.at));
  await waitFor(() => Date.now() - lastOfPage > BURST * 1000 + 200, { what: 'the page\'s rate whole again' });
  const before = monitor.notifies().length;
  assert.equal(await channel.run('loop', { count: 1000 }), 1000);
  // The page goes on working; what reached the daemon is the rate's burst.
  assert.equal(await channel.run('permission'), 'granted');
  await waitFor(() => monitor.notifies().length > before, { what: 'the first of the loop' });
  await showFromPage('After the loop');  // refused until the rate allows one more
  const sent = monitor.notifies().length - before;
  assert.ok(sent <= MAX_SHOWN + 3, `${sent} of 1,000 reached the daemon`);
  assert.ok(daemon.displayed() <= MAX_SHOWN, `${daemon.displayed()} shown`);
  daemon.closeAll();
});

test('a window a page opened notifies through the same bounded, escaped path', async (t) => {
  if (skipUntrusted(t)) return;
  daemon.closeAll();
  const lastOfPage = Math.max(0, ...monitor.notifies().filter((n) => !n.summary.startsWith('下载')).map((n) => n.at));
  await waitFor(() => Date.now() - lastOfPage > BURST * 1000 + 200, { what: 'the pages\' rate whole again' });
  assert.equal(await channel.run('cover', { href: '/flood' }), 'covered');
  const win = await mappedClientWindow(display.display);
  const g = geometry(display.display, win);
  x(display.display, 'xdotool', 'mousemove', g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 2), 'click', 1);
  await waitFor(() => channel.reported('flood').length > 0, { what: 'the window\'s flood' });
  const started = Date.now();
  const flood = () => monitor.notifies().filter((n) => n.summary.startsWith('flood'));
  await waitFor(() => Date.now() - started > 3000, { what: 'three seconds', intervalMs: 100 });
  assert.ok(flood().length >= 1 && flood().length <= BURST + 3, `${flood().length} of 30 reached the daemon`);
  for (const n of flood()) {
    assert.match(n.summary, /^flood <b>\d+<\/b> gnp\.exe$/);  // plain text, and in the order it is read
    assert.ok(!n.body.includes('<i>'), n.body);  // escaped for a daemon that reads markup
  }
  await waitFor(() => findWindows(display.display, '^flood · PelorinHall$').length === 0, { what: 'the window closed' });
  daemon.closeAll();
});

test('a service worker\'s notifications never bypass the client: the engine offers it none', async (t) => {
  if (skipUntrusted(t)) return;
  daemon.closeAll();
  const before = monitor.notifies().length;
  assert.deepEqual(await channel.run('worker'), { worker: 'no showNotification', page: 'no showNotification' });
  // The page's own notifications still go the client's way.
  await showFromPage('After the worker');
  assert.deepEqual(monitor.notifies().slice(before).map((n) => n.summary), ['After the worker']);
  await channel.run('close', { title: 'After the worker' });
});

test('a title never shows in another order than it is read: bidi controls go', async (t) => {
  if (skipUntrusted(t)) return;
  const n = await showFromPage('invoice \u202Egnp.exe', 'see \u2067fdp.exe\u2069 attached', undefined, (n) => n.summary.startsWith('invoice'));
  assert.equal(n.summary, 'invoice gnp.exe');
  assert.equal(n.body, 'see fdp.exe attached');
  await channel.run('close', { title: 'invoice \u202Egnp.exe' });
});

// What the test machines make GTK and the engine write whatever the client
// does: they find no accessibility bus (a line each from the client and its
// web process, with or without a session bus), and there is no desktop
// portal (the web process under Wayland asks one for its settings, on the
// bus or without one). Nothing else may be written.
const ENVIRONMENT_LINES = [/a11y|AT-SPI/, /[Pp]ortal settings|Settings portal/];
const beyondEnvironment = (text) => text.split('\n')
  .filter((l) => l.trim() && !ENVIRONMENT_LINES.some((re) => re.test(l))).join('\n');

test('the client wrote nothing to standard error', (t) => {
  if (skipUntrusted(t)) return;
  assert.equal(beyondEnvironment(client.stderr()), '');
});

// Clients of their own: without a session bus, and with a bus where nobody
// offers notifications.
for (const withBus of [false, true]) {
  test(`${withBus ? 'with nobody offering notifications on the bus' : 'without a session bus'} the page works and standard error stays empty`, async (t) => {
    if (skipUntrusted(t)) return;
    await client?.stop();
    client = null;
    const lonely = withBus ? await startSessionBus() : null;
    const watched = lonely ? await watchBus(lonely) : null;
    const loads = channel.reported('permission at first line').length;
    const plain = launchPlain({ display: display.display, env: lonely ? lonely.env : {} });
    try {
      await plain.explain(() => waitFor(() => channel.reported('permission at first line').length > loads,
        { timeoutMs: 30000, what: 'the application page' }));
      assert.equal(channel.reported('permission at first line').at(-1), 'granted');
      assert.equal(await channel.run('request'), 'granted');
      assert.equal(await channel.run('show', { title: 'Nobody sees this' }), 'made');
      assert.equal(await channel.run('loop', { count: 50 }), 50);
      assert.equal(await channel.run('permission'), 'granted');
      if (watched) assert.deepEqual(watched.notifies(), []);
      assert.equal(beyondEnvironment(plain.stderr()), '');
    } finally {
      await plain.stop();
      await watched?.stop();
      await lonely?.stop();
    }
  });
}
