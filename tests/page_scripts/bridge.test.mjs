// Page-side bridge: globals, invoke over both transports, reply handling,
// callback registry and robustness against pages that replace builtins.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KEY, createPage, render, renderScripts, reply, settle } from './harness.mjs';

test('every script is injected in the main frame only, with no placeholder left', () => {
  for (const flags of [[], ['--zoom', '--freeze', '--https']]) {
    const scripts = renderScripts(KEY, 'linux', ...flags);
    assert.ok(scripts.length >= 9);
    for (const script of scripts) {
      assert.equal(script.mainFrameOnly, true);
      assert.doesNotMatch(script.source, /__TEMPLATE_|__RAW_/);
    }
  }
});

test('globals are defined and cannot be replaced by the page', () => {
  const page = createPage();
  assert.equal(page.run('isVantle'), true);
  assert.equal(page.run('__VANTLE_INTERNALS__.metadata.currentWindow.label'), 'main');
  assert.equal(page.run('__VANTLE_INTERNALS__.metadata.currentWebview.label'), 'main');
  assert.equal(page.run('__VANTLE_INTERNALS__.__VANTLE_PATTERN__.pattern'), 'brownfield');
  assert.equal(page.run('Object.isFrozen(__VANTLE_INTERNALS__.__VANTLE_PATTERN__)'), true);
  assert.equal(page.run('Object.isFrozen(window.ipc) && Object.isFrozen(__VANTLE_INTERNALS__.ipc)'), true);
  assert.equal(page.run('__VANTLE_INTERNALS__.plugins.path.sep'), '/');
  assert.equal(page.run('__VANTLE_INTERNALS__.plugins.path.delimiter'), ':');
  assert.equal(page.run('__VANTLE_INTERNALS__.callbacks instanceof Map'), true);
  assert.equal(page.run('typeof window.__VANTLE_EVENT_PLUGIN_INTERNALS__.unregisterListener'), 'function');

  // Sloppy assignments are ignored, strict ones throw.
  page.run('isVantle = false; __VANTLE_INTERNALS__.invoke = null; __VANTLE_INTERNALS__.__VANTLE_PATTERN__.pattern = "x"');
  assert.equal(page.run('isVantle'), true);
  assert.equal(page.run('typeof __VANTLE_INTERNALS__.invoke'), 'function');
  assert.equal(page.run('__VANTLE_INTERNALS__.__VANTLE_PATTERN__.pattern'), 'brownfield');
  assert.throws(() => page.run('"use strict"; window.isVantle = false'), { name: 'TypeError' });
  assert.throws(() => page.run('"use strict"; __VANTLE_INTERNALS__.invoke = null'), { name: 'TypeError' });
  for (const name of ['isVantle', '__VANTLE_INTERNALS__', 'ipc']) {
    const descriptor = page.run(`Object.getOwnPropertyDescriptor(window, '${name}')`);
    assert.equal(descriptor.writable, false, name);
    assert.equal(descriptor.enumerable, false, name);
    assert.equal(descriptor.configurable, false, name);
  }

  // print is an ordinary property the page may replace.
  page.run('window.print = () => "own print"');
  assert.equal(page.run('print()'), 'own print');
});

test('labels are written as JSON string literals', () => {
  const scripts = renderScripts(KEY, 'linux', '--window', "w'in\"dow\u2028", '--webview', 'v\\1');
  const page = createPage({ scripts });
  assert.equal(page.run('__VANTLE_INTERNALS__.metadata.currentWindow.label'), "w'in\"dow\u2028");
  assert.equal(page.run('__VANTLE_INTERNALS__.metadata.currentWebview.label'), 'v\\1');
});

test('an existing internals object is kept', () => {
  const scripts = renderScripts();
  const page = createPage({ withScripts: false });
  page.run('Object.defineProperty(window, "__VANTLE_INTERNALS__", { value: { plugins: {}, mine: 1 } })');
  for (const script of scripts) page.run(script.source);
  assert.equal(page.run('__VANTLE_INTERNALS__.mine'), 1);
  assert.equal(page.run('typeof __VANTLE_INTERNALS__.invoke'), 'function');
});

test('freezing Object.prototype only when asked', () => {
  assert.equal(createPage().run('Object.isFrozen(Object.prototype)'), false);
  assert.equal(createPage({ flags: ['--freeze'] }).run('Object.isFrozen(Object.prototype)'), true);
});

test('convertFileSrc follows the operating-system name', () => {
  const cases = [
    ['linux', [], 'a b/c', undefined, 'asset://localhost/a%20b%2Fc'],
    ['linux', [], 'plugin:window|start_dragging', 'ipc', 'ipc://localhost/plugin%3Awindow%7Cstart_dragging'],
    ['macos', [], 'x?y#z', 'ipc', 'ipc://localhost/x%3Fy%23z'],
    ['windows', [], 'a b', undefined, 'http://asset.localhost/a%20b'],
    ['windows', ['--https'], 'a b', 'ipc', 'https://ipc.localhost/a%20b'],
    ['android', [], 'p', 'asset', 'http://asset.localhost/p'],
  ];
  for (const [os, flags, path, protocol, expected] of cases) {
    const page = createPage({ os, flags });
    const convert = page.internals.convertFileSrc;
    assert.equal(protocol === undefined ? convert(path) : convert(path, protocol), expected, `${os} ${path}`);
  }
});

test('invoke posts on the ipc scheme with the bridge headers', async () => {
  const page = createPage({ fetchReply: () => reply('{"answer":42}') });
  const result = await page.run('__VANTLE_INTERNALS__.invoke("plugin:app|version", { a: [1, "x"] })');
  assert.deepEqual({ ...result }, { answer: 42 });
  assert.equal(page.fetches.length, 1);
  const [request] = page.fetches;
  assert.equal(request.url, 'ipc://localhost/plugin%3Aapp%7Cversion');
  assert.equal(request.method, 'POST');
  assert.equal(request.body, '{"a":[1,"x"]}');
  assert.equal(request.headers['content-type'], 'application/json');
  assert.equal(request.headers['vantle-invoke-key'], KEY);
  for (const name of ['vantle-callback', 'vantle-error']) {
    assert.match(request.headers[name], /^\d+$/);
    assert.ok(Number(request.headers[name]) <= 0xffffffff);
  }
  assert.notEqual(request.headers['vantle-callback'], request.headers['vantle-error']);
  // Both once-callbacks are gone after the reply.
  assert.equal(page.internals.callbacks.size, 0);
  assert.equal(page.posted.length, 0);
});

test('invoke defaults the payload to an empty object and keeps an explicit null', async () => {
  const page = createPage();
  await page.internals.invoke('a');
  await page.internals.invoke('b', null);
  assert.deepEqual(page.fetches.map((request) => request.body), ['{}', 'null']);
});

test('option headers are sent, the bridge headers win', async () => {
  const page = createPage();
  await page.run(`__VANTLE_INTERNALS__.invoke('c', {}, { headers: {
      'Vantle-Channel-Id': '7', 'content-type': 'text/evil', 'vantle-invoke-key': 'forged' } })`);
  await page.run(`__VANTLE_INTERNALS__.invoke('d', {}, { headers: new Headers([['X-One', '1']]) })`);
  const [first, second] = page.fetches;
  assert.equal(first.headers['vantle-channel-id'], '7');
  assert.equal(first.headers['content-type'], 'application/json');
  assert.equal(first.headers['vantle-invoke-key'], KEY);
  assert.equal(second.headers['x-one'], '1');
});

test('binary payloads travel raw as octet-stream, Maps and typed arrays as JSON', async () => {
  const page = createPage();
  await page.run('__VANTLE_INTERNALS__.invoke("raw", new Uint8Array([0, 1, 255]).buffer)');
  await page.run('__VANTLE_INTERNALS__.invoke("view", new Uint8Array([9, 8]))');
  await page.run(`__VANTLE_INTERNALS__.invoke("json", {
      m: new Map([["k", 1]]), u: new Uint8Array([1, 2]), b: new Uint8Array([3]).buffer,
      own: { __VANTLE_TO_IPC_KEY__() { return "converted"; } } })`);
  const [raw, view, json] = page.fetches;
  assert.equal(raw.headers['content-type'], 'application/octet-stream');
  assert.deepEqual([...new Uint8Array(raw.body)], [0, 1, 255]);
  assert.equal(view.headers['content-type'], 'application/octet-stream');
  assert.deepEqual([...view.body], [9, 8]);
  assert.equal(json.headers['content-type'], 'application/json');
  assert.deepEqual(JSON.parse(json.body), { m: { k: 1 }, u: [1, 2], b: [3], own: 'converted' });
});

test('replies are read by their kind and content type', async () => {
  const cases = [
    [reply('{"v":1}'), 'resolve', (v) => assert.deepEqual({ ...v }, { v: 1 })],
    [reply('"refused"', { kind: 'error' }), 'reject', (v) => assert.equal(v, 'refused')],
    [reply('plain words', { type: 'text/plain' }), 'resolve', (v) => assert.equal(v, 'plain words')],
    [reply('oops', { status: 500, kind: null, type: 'text/plain' }), 'reject', (v) => assert.equal(v, 'oops')],
    [reply('\x01\x02', { type: 'application/octet-stream' }), 'resolve',
      (v) => assert.deepEqual([...new Uint8Array(v)], [1, 2])],
    [reply('{"v":1}', { type: 'application/json; charset=utf-8' }), 'resolve',
      (v) => assert.equal(v.constructor.name, 'ArrayBuffer')],
    [reply('[1]', { type: 'application/json,text/plain' }), 'resolve', (v) => assert.deepEqual([...v], [1])],
    [reply('bytes', { type: null }), 'resolve', (v) => assert.equal(v.byteLength, 5)],
  ];
  for (const [answer, outcome, check] of cases) {
    const page = createPage({ fetchReply: () => answer });
    const settled = await page.internals.invoke('x').then(
      (value) => ['resolve', value], (value) => ['reject', value]);
    assert.equal(settled[0], outcome, JSON.stringify(answer));
    check(settled[1]);
    assert.equal(page.internals.callbacks.size, 0);
  }
});

test('a failed scheme call falls back to the message handler for the rest of the document', async () => {
  const page = createPage({ fetchReply: () => new TypeError('Load failed') });
  const first = page.internals.invoke('plugin:a|b', { n: 1 }, { headers: { 'X-H': 'v' } });
  await settle(5);
  assert.equal(page.fetches.length, 1);
  assert.equal(page.posted.length, 1);
  assert.equal(page.warnings.length, 1);
  assert.equal(page.warnings[0][0], 'IPC custom protocol failed, Vantle will now use the postMessage interface instead');
  assert.equal(page.warnings[0][1].message, 'Load failed');

  const message = JSON.parse(page.posted[0]);
  assert.deepEqual(Object.keys(message), ['cmd', 'callback', 'error', 'options', 'payload', '__VANTLE_INVOKE_KEY__']);
  assert.equal(message.cmd, 'plugin:a|b');
  assert.deepEqual(message.payload, { n: 1 });
  assert.deepEqual(message.options, { headers: { 'X-H': 'v' }, customProtocolIpcBlocked: true });
  assert.equal(message.__VANTLE_INVOKE_KEY__, KEY);

  // The native side answers by evaluating runCallback.
  page.run(`__VANTLE_INTERNALS__.runCallback(${message.callback}, { done: true })`);
  assert.deepEqual({ ...(await first) }, { done: true });

  // Later calls skip the scheme.
  const second = page.internals.invoke('again', new Uint8Array([5]).buffer);
  assert.equal(page.fetches.length, 1);
  assert.equal(page.posted.length, 2);
  const again = JSON.parse(page.posted[1]);
  assert.equal(again.options.customProtocolIpcBlocked, true);
  page.run(`__VANTLE_INTERNALS__.runCallback(${again.error}, "no")`);
  await assert.rejects(second, (reason) => reason === 'no');
  assert.equal(page.internals.callbacks.size, 0);

  // A new document tries the scheme again.
  const reloaded = createPage();
  await reloaded.internals.invoke('x');
  assert.equal(reloaded.fetches.length, 1);
  assert.equal(reloaded.posted.length, 0);
});

test('a reply body that cannot be read sends the call again through the message handler', async () => {
  const page = createPage({ fetchReply: () => reply('{not json') });
  page.internals.invoke('x', { a: 1 });
  await settle(5);
  assert.equal(page.fetches.length, 1);
  assert.equal(page.posted.length, 1);
  assert.equal(JSON.parse(page.posted[0]).cmd, 'x');
});

test('the channel fetch command and android use their own transport rules', async () => {
  const android = createPage({ os: 'android' });
  android.internals.invoke('plugin:window|x');
  const message = JSON.parse(android.posted[0]);
  assert.equal(message.options.customProtocolIpcBlocked, false);
  assert.equal(android.fetches.length, 0);
  await android.internals.invoke('plugin:__VANTLE_CHANNEL__|fetch', null, { headers: { 'Vantle-Channel-Id': '3' } });
  assert.equal(android.fetches.length, 1);
  assert.equal(android.fetches[0].url, 'http://ipc.localhost/plugin%3A__VANTLE_CHANNEL__%7Cfetch');
  assert.equal(android.fetches[0].headers['vantle-channel-id'], '3');
});

test('an unencodable payload rejects the call without sending it', async () => {
  const page = createPage();
  await assert.rejects(page.run('const o = {}; o.self = o; __VANTLE_INTERNALS__.invoke("x", o)'), { name: 'TypeError' });
  assert.equal(page.fetches.length + page.posted.length, 0);
  assert.equal(page.internals.callbacks.size, 0);
});

test('headers that no transport can send reject the call at once; the scheme stays in use', async () => {
  for (const [headers, message] of [
    [{ 'bad name': 'x' }, 'invalid header name `bad name`'],
    [[['', 'x']], 'invalid header name ``'],
    [{ 'X-Line': 'a\r\nInjected: 1' }, 'invalid header value for `X-Line`'],
    [{ 'X-Wide': '\u4e2d' }, 'invalid header value for `X-Wide`'],
  ]) {
    for (const os of ['linux', 'android']) {
      const page = createPage({ os });
      await assert.rejects(page.internals.invoke('x', {}, { headers }), (e) => e.name === 'TypeError' && e.message === message,
        `${os}: ${JSON.stringify(headers)}`);
      assert.equal(page.fetches.length + page.posted.length, 0);
      assert.equal(page.internals.callbacks.size, 0);
    }
  }
  const page = createPage();
  await page.internals.invoke('x', {}, { headers: { 'bad name': 'x' } }).catch(() => {});
  await page.internals.invoke('x', {}, { headers: { 'X-Tab': 'a\tb', 'X-Latin': '\u00e9' } });
  assert.equal(page.fetches.length, 1);
  assert.equal(page.fetches[0].headers['x-tab'], 'a\tb');
  assert.equal(page.posted.length, 0);
});

test('the message transport holds the payload to the limit of a scheme body, counted in UTF-8', async () => {
  const limit = 32 * 1024 * 1024;
  const sent = (page) => page.posted.map((text) => text.length);
  const page = createPage({ os: 'android' });  // every call over the message handler
  const outcome = (payload) => {
    const before = page.posted.length;
    const call = page.internals.invoke('x', payload);
    return page.posted.length > before ? 'posted' : call.then(() => 'resolved', (reason) => reason);
  };
  const tooLarge = `request body is larger than ${limit} bytes`;
  // The JSON text of the payload is what counts, as on the scheme: two
  // quotes around a string, each quote inside it escaped once.
  assert.equal(await outcome('a'.repeat(limit - 2)), 'posted');
  assert.equal(await outcome('a'.repeat(limit - 1)), tooLarge);
  assert.equal(await outcome('"'.repeat(limit / 2 - 1)), 'posted');
  assert.equal(await outcome('"'.repeat(limit / 2)), tooLarge);
  // Two bytes a character for é, four for a surrogate pair.
  assert.equal(await outcome('\u00e9'.repeat(limit / 2 - 1)), 'posted');
  assert.equal(await outcome('\u00e9'.repeat(limit / 2)), tooLarge);
  assert.equal(await outcome('\u{1F600}'.repeat(limit / 4 - 1)), 'posted');
  assert.equal(await outcome('\u{1F600}'.repeat(limit / 4)), tooLarge);
  assert.ok(sent(page).every((length) => length <= limit + 1024 * 1024), 'within the posted-text limit');
  assert.equal(page.internals.callbacks.size, 2 * 4, 'the posted calls wait for their answers');

  // What JSON leaves out of a message travels as the empty object.
  const other = createPage({ os: 'android' });
  other.internals.invoke('x', () => {});
  assert.deepEqual(JSON.parse(other.posted[0]).payload, {});
  // A command name and options that take the message past the posted-text
  // limit are refused.
  await assert.rejects(other.internals.invoke('c'.repeat(1024 * 1024), 'a'.repeat(limit - 2)), { name: 'TypeError' });
  assert.equal(other.posted.length, 1);
});

test('callback registry: once-callbacks, unregister and unknown ids', () => {
  const page = createPage();
  const seen = [];
  const once = page.internals.transformCallback((data) => { seen.push(['once', data]); return 'r'; }, true);
  const many = page.internals.transformCallback((data) => seen.push(['many', data]));
  const empty = page.internals.transformCallback();
  for (const id of [once, many, empty]) {
    assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xffffffff);
  }
  assert.equal(page.internals.callbacks.get(once)(1), 'r');
  page.internals.runCallback(many, 2);
  page.internals.runCallback(many, 3);
  page.internals.runCallback(empty, 4);
  assert.equal(page.internals.callbacks.has(once), false);
  page.internals.unregisterCallback(many);
  page.internals.runCallback(many, 5);
  page.internals.runCallback(once, 6);
  assert.deepEqual(seen, [['once', 1], ['many', 2], ['many', 3]]);
  assert.equal(page.warnings.length, 2);
  assert.match(page.warnings[0][0], new RegExp(`callback id ${many}\\b.*reloaded`));
});

test('a page that replaces builtins after load neither breaks nor observes the bridge', async () => {
  const page = createPage({ fetchReply: () => reply('"fine"') });
  page.run(`
    window.seen = [];
    window.fetch = (...args) => { seen.push('fetch'); return new Promise(() => {}); };
    JSON.stringify = () => { seen.push('stringify'); return '"tampered"'; };
    Promise.prototype.then = function () { seen.push('then'); };
    window.Promise = function () { seen.push('Promise'); };
    Map.prototype.set = function () { seen.push('Map.set'); return this; };
    Map.prototype.get = function () { seen.push('Map.get'); };
    Headers.prototype.set = function () { seen.push('Headers.set'); };
    crypto.getRandomValues = () => { seen.push('random'); return [1]; };
    window.webkit = { messageHandlers: { ipc: { postMessage: () => seen.push('webkit') } } };
    var ipc = { postMessage: () => seen.push('ipc') };
    window.isVantle = false;
  `);
  const settled = await new Promise((resolve) => {
    const promise = page.internals.invoke('plugin:x|y', { a: 1 });
    Reflect.apply(Object.getPrototypeOf(Promise.resolve()).then, promise, [resolve]);
  });
  assert.equal(settled, 'fine');
  assert.equal(page.fetches.at(-1).body, '{"a":1}');
  assert.equal(page.fetches.at(-1).headers['vantle-invoke-key'], KEY);
  assert.deepEqual([...page.run('seen')], []);
  assert.equal(page.run('isVantle'), true);

  // The fallback transport still reaches the real message handler.
  page.fetchReply = () => new TypeError('blocked');
  page.internals.invoke('z');
  await settle(5);
  assert.equal(page.posted.length, 1);
  assert.equal(JSON.parse(page.posted[0]).__VANTLE_INVOKE_KEY__, KEY);
  assert.deepEqual([...page.run('seen')], []);
});

test('a page cannot read the invoke key through Object.prototype', async () => {
  const page = createPage({ fetchReply: () => reply('1') });
  page.run(`
    window.leaks = [];
    const look = (value) => { try { leaks.push(JSON.parse(JSON.stringify(value))); } catch (e) {} };
    Object.defineProperty(Object.prototype, 'signal', { configurable: true, get() {
      look(this);
      if (this.headers && typeof this.headers.get === 'function') leaks.push(this.headers.get('Vantle-Invoke-Key'));
    } });
    Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, writable: true,
      value: function () { if (this && this.__VANTLE_INVOKE_KEY__ !== undefined) leaks.push('key'); return this; } });
    Object.prototype.__VANTLE_TO_IPC_KEY__ = function () { look(this); return this; };
  `);
  await page.internals.invoke('x', { a: 1 });
  page.fetchReply = () => new TypeError('blocked');
  page.internals.invoke('y', { b: 2 });
  await settle(5);
  assert.equal(page.fetches.length, 2);
  assert.equal(page.posted.length, 1);
  assert.equal(JSON.parse(page.posted[0]).__VANTLE_INVOKE_KEY__, KEY);
  const leaks = JSON.stringify(page.run('leaks'));
  assert.ok(!leaks.includes(KEY) && !leaks.includes('"key"'), leaks);
});

test('invoke queues sends until the call router exists', async () => {
  const page = createPage({ withScripts: false });
  page.run('Object.defineProperty(window, "__VANTLE_INTERNALS__", { value: { plugins: {} } })');
  page.run(render('core', 'linux', 'http'));
  page.internals = page.window.__VANTLE_INTERNALS__;
  const sent = [];
  page.internals.invoke('first');
  page.internals.invoke('second');
  await settle(60);
  assert.deepEqual(sent, []);
  page.run('Object.defineProperty(__VANTLE_INTERNALS__, "ipc", { value: (m) => window.sent.push(m.cmd) })');
  page.window.sent = sent;
  await settle(120);
  assert.deepEqual(sent, ['first', 'second']);
  page.internals.invoke('third');
  assert.deepEqual(sent, ['first', 'second', 'third']);
});
