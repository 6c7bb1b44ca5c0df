// Whether the page is drawn again where a menu of the menu bar was, in the
// engine alone (bare_menu_webview.c: GTK 3, a menu bar and one WebKitGTK web
// view, nothing else) and in the client, one after the other on the same X
// display without a compositor (Xvfb with openbox), with the same page: dark,
// without text, drawn in compositing layers. Prints, for each program and
// each round (F10 opens the first menu, Escape closes it), the lightest grey
// of the area the menu covered 0.3 s and 2 s after it closed, with the
// pointer kept still: about 0.3 where the page was drawn again, about 0.96
// (the window's own background) where it was left blank.
//
//   cd build && ../tests/e2e/run-isolated.sh env \
//     PELORINHALL_E2E_BINARY=$PWD/src/pelorinhall-e2e \
//     PH_E2E_BARE_MENU_WEBVIEW=$PWD/tests/e2e/ph_e2e_bare_menu_webview \
//     node ../tests/e2e/tools/menu_repaint_compare.mjs [rounds] [shots folder]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startOrigin, launch, waitFor, tempDir, stopChild, ORIGIN } from '../lib/harness.mjs';
import { openDisplay, key, x, geometry, shownTopLevels, findWindows, screenshot, greyRange } from '../lib/x11.mjs';
import { LAYERS_PAGE } from '../lib/pages_util.mjs';

const rounds = Number(process.argv[2] || 4);
const shots = process.argv[3] || tempDir('ph-repaint-');
fs.mkdirSync(shots, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function measure(display, name, title) {
  const d = display.display;
  const [win] = findWindows(d, title);
  x(d, 'wmctrl', '-i', '-a', win);
  x(d, 'xdotool', 'mousemove', 5, 5);  // away from the window, and kept there
  await sleep(1000);
  const lines = [];
  for (let round = 1; round <= rounds; round++) {
    const shown = new Set(shownTopLevels(d).map((w) => w.id));
    key(d, 'F10');
    const menu = await waitFor(() => shownTopLevels(d).find((w) => !shown.has(w.id) && w.width > 50 && w.height > 20), { what: 'a menu' });
    await sleep(300);
    screenshot(d, 'root', path.join(shots, `${name}-${round}-open.png`));
    key(d, 'Escape', 'Escape');
    await waitFor(() => !geometry(d, menu.id)?.viewable, { what: 'the menu closed' });
    const area = { x: menu.x + 4, y: menu.y + 4, width: menu.width - 8, height: menu.height - 8 };
    const greys = [];
    for (const [label, wait] of [['0.3s', 300], ['2s', 1700]]) {
      await sleep(wait);
      const file = screenshot(d, 'root', path.join(shots, `${name}-${round}-closed-${label}.png`));
      greys.push(`${label} ${greyRange(file, area).max.toFixed(2)}`);
    }
    lines.push(`${name} round ${round}: lightest grey under the closed menu ${greys.join(', ')}`);
  }
  return lines;
}

const display = await openDisplay({ windowManager: true });
const out = [];
try {
  // The engine alone.
  const page = path.join(shots, 'layers.html');
  fs.writeFileSync(page, LAYERS_PAGE);
  const bareBinary = process.env.PH_E2E_BARE_MENU_WEBVIEW;
  if (!bareBinary) throw new Error('PH_E2E_BARE_MENU_WEBVIEW is not set');
  const bare = spawn(bareBinary, ['--title', 'bare-menu-webview', page], {
    env: { ...process.env, DISPLAY: display.display }, stdio: ['ignore', 'pipe', 'ignore'],
  });
  let said = '';
  bare.stdout.on('data', (b) => { said += b; });
  await waitFor(() => said.includes('loaded') && findWindows(display.display, '^bare-menu-webview$').length, { what: 'the bare program' });
  out.push(...await measure(display, 'bare', '^bare-menu-webview$'));
  await stopChild(bare);

  // The client, with the same page from the test origin.
  const origin = await startOrigin({ '/': LAYERS_PAGE });
  const client = await launch({ display: display.display });
  try {
    await waitFor(async () => (await client.session.url()) === `${ORIGIN}/`, { what: 'the client\'s page' });
    await client.session.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    out.push(...await measure(display, 'client', '^PelorinHall'));
  } finally {
    await client.stop();
    await origin.stop();
  }
} finally {
  await display.stop();
}
console.log(out.join('\n'));
console.log(`screenshots: ${shots}`);
