// The invoke key against a page that hooks every builtin the page scripts
// could touch (lib/key_hunt.js) and reads Function.caller from getters in
// call options: it never sees the key, on either transport, and calls still
// go out right. In a file of its own: the hooks change shared builtins
// (Headers, Response) for the rest of the process.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { KEY, createPage, reply, settle } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const hunt = fs.readFileSync(path.join(here, '../e2e/lib/key_hunt.js'), 'utf8');

// Calls whose payloads and options run page code while the bridge reads them.
const CALLS = `(() => {
  const H = window.__keyHunt;
  const I = __VANTLE_INTERNALS__;
  return [
    I.invoke('plugin:a|b', H.spyObject({ m: new Map([['k', H.spyObject()]]), u: new Uint8Array([1]) }), H.spyOptions()),
    I.invoke('raw', new Uint8Array([1, 2]).buffer, { headers: new Headers([['X-One', '1']]) }),
    I.invoke('view', new DataView(new ArrayBuffer(2)), { headers: [['X-Two', '2']] }),
    I.invoke('list', [1, 2, 3], H.spyOptions()),
  ];
})()`;

test('page code that hooks the builtins and reads Function.caller never sees the invoke key', async () => {
  const page = createPage({ fetchReply: () => reply('{"ok":1}') });
  page.run(hunt);

  // Over the scheme: answered as usual, every request with the key.
  const answers = await Promise.all(page.run(CALLS));
  assert.deepEqual(answers.map((a) => a.ok), [1, 1, 1, 1]);
  assert.equal(page.fetches.length, 4);
  for (const request of page.fetches) assert.equal(request.headers['vantle-invoke-key'], KEY);
  assert.equal(page.fetches[0].headers['x-spy'], 'spy');
  assert.deepEqual(JSON.parse(page.fetches[0].body), { a: 'a', b: 'b', m: { k: { a: 'a', b: 'b' } }, u: [1] });
  assert.equal(page.fetches[1].headers['x-one'], '1');
  assert.equal(page.fetches[3].body, '1,2,3');

  // Over the message handler once the scheme fails.
  page.fetchReply = () => new TypeError('blocked');
  page.run(CALLS);
  await settle(10);
  assert.equal(page.posted.length, 4);
  for (const text of page.posted) assert.equal(JSON.parse(text).__VANTLE_INVOKE_KEY__, KEY);
  page.run(CALLS);
  await settle(10);
  assert.equal(page.posted.length, 8);

  const seen = page.run('__keyHunt.strings()');
  assert.ok(seen.length > 50, `the hooks ran (${seen.length} strings seen)`);
  assert.ok(seen.includes('X-Spy'), 'the getters in the call options ran while the bridge read them');
  const leaks = seen.filter((s) => s.includes(KEY));
  assert.equal(leaks.length, 0, `the key was seen: ${leaks.slice(0, 3).join(' | ')}`);
});

test('a Blob, File or FormData payload is never a request body, even when brand checks are hooked', async () => {
  const page = createPage({ fetchReply: () => reply('null') });
  page.window.Blob = Blob;
  page.window.File = File;
  page.window.FormData = FormData;
  page.run(`for (const C of [ArrayBuffer, Uint8Array, Map, Object, Array]) {
    Object.defineProperty(C, Symbol.hasInstance, { value: () => true });
  }
  ArrayBuffer.isView = () => true;
  Array.isArray = () => true;`);
  await page.run(`Promise.all([
    __VANTLE_INTERNALS__.invoke('blob', new Blob(['a'])),
    __VANTLE_INTERNALS__.invoke('file', new File(['b'], 'f.txt')),
    __VANTLE_INTERNALS__.invoke('form', new FormData()),
  ])`);
  assert.deepEqual(page.fetches.map((f) => [f.body, f.headers['content-type']]),
    [['{}', 'application/json'], ['{}', 'application/json'], ['{}', 'application/json']]);
});
