// Chinese input through a real input method: fcitx5 with pinyin on the
// test's own session bus, and GTK's fcitx module in the client (as a
// Chinese desktop sets GTK_IM_MODULE). Typed pinyin reaches the page as a
// composition, and the space key commits the first candidate into the
// page's field.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, openBridgePage, waitFor, clientWindowId, ORIGIN } from './lib/harness.mjs';
import { openDisplay, x, key, geometry } from './lib/x11.mjs';
import { pageFocused } from './lib/pages_util.mjs';
import { startSessionBus } from './lib/notifications.mjs';
import { startInputMethod } from './lib/assistive.mjs';

// The field fills the top of the page; the page keeps its composition
// events.
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>input</title>
<style>body { margin: 0 } #field { position: fixed; left: 20px; top: 20px; width: 600px; height: 60px; font: 24px sans-serif }</style>
</head><body><input id="field"><script>
  window.compositions = [];
  for (const type of ['compositionstart', 'compositionupdate', 'compositionend']) {
    document.getElementById('field').addEventListener(type, (e) => window.compositions.push({ type, data: e.data }));
  }
</script></body></html>`;

let display, origin, bus, im, client, win;

before(async () => {
  display = await openDisplay({ windowManager: true });
  origin = await startOrigin({ '/input': PAGE });
  bus = await startSessionBus();
  im = await startInputMethod({ bus, display: display.display });
  client = await launch({ display: display.display, env: { ...bus.env, GTK_IM_MODULE: 'fcitx' } });
  await client.explain(() => openBridgePage(client.session, `${ORIGIN}/input`));
  win = await clientWindowId(display.display);
});

after(async () => {
  await client?.stop();
  await im?.stop();
  await bus?.stop();
  await origin?.stop();
  await display?.stop();
});

test('typed pinyin and space commit Chinese characters into the page\'s field, with the composition events', async (t) => {
  const s = client.session;
  await pageFocused(s, { display: display.display, win });
  // A click into the field, as a user gives it the keyboard.
  const g = geometry(display.display, win);
  const innerHeight = await s.execute(() => window.innerHeight);
  x(display.display, 'xdotool', 'mousemove', g.x + 200, g.y + g.height - innerHeight + 50, 'click', 1);
  await waitFor(() => s.execute(() => document.activeElement?.id === 'field'), { what: 'the field focused' });
  key(display.display, 'n', 'i', 'h', 'a', 'o');
  // The pinyin is composed in the field, not yet committed.
  await waitFor(async () => (await s.execute(() => window.compositions)).some((c) => c.type === 'compositionupdate'),
    { what: 'the composition', seen: () => s.execute(() => JSON.stringify([window.compositions, document.getElementById('field').value])) });
  key(display.display, 'space');
  const value = await waitFor(async () => {
    const v = await s.execute(() => document.getElementById('field').value);
    return /^[\u4e00-\u9fff]+$/.test(v) ? v : null;
  }, { what: 'Chinese characters in the field', seen: () => s.execute(() => JSON.stringify([window.compositions, document.getElementById('field').value])) });
  const events = await s.execute(() => window.compositions);
  t.diagnostic(`committed ${value}; ${JSON.stringify(events)}`);
  assert.equal(value, '你好');
  assert.equal(events[0].type, 'compositionstart');
  assert.ok(events.some((e) => e.type === 'compositionupdate' && /n.*i.*h.*a.*o/.test(e.data)), JSON.stringify(events));
  assert.deepEqual(events.at(-1), { type: 'compositionend', data: '你好' });
});
