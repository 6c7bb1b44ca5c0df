// "Sign in with ...": a real OpenID Connect popup sign-in, the provider on
// another origin of this machine (lib/sign_in.mjs). The popup is a window
// of the client of its own, titled by its document; the provider's pages
// keep the opener; the callback page on the application's origin hands the
// result back and the library closes the popup; the page shows the user.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startOrigin, launch, waitFor, tempDir, ORIGIN } from './lib/harness.mjs';
import { openDisplay, findWindows } from './lib/x11.mjs';
import { startIdentityProvider, signInRoutes } from './lib/sign_in.mjs';

let display, provider, origin, client;

before(async () => {
  display = await openDisplay({ windowManager: true });
  provider = await startIdentityProvider();
  origin = await startOrigin(signInRoutes(provider.issuer));
  client = await launch({ display: display.display, home: tempDir('ph-sign-in-') });
  await client.explain(() => waitFor(async () => (await client.session.url()).startsWith(ORIGIN), { what: 'remote page' }));
});

after(async () => {
  await client?.stop();
  await origin?.stop();
  await provider?.stop();
  await display?.stop();
});

async function elementExists(session, css) {
  return session.execute((css) => document.querySelector(css) !== null, css).catch(() => false);
}

test('signing in through a popup completes: the popup shows the provider, closes itself, the page has the user', async () => {
  const { session } = client;
  await session.navigate(`${ORIGIN}/signin`);
  const main = await session.windowHandle();
  await session.click(await session.find('#signin'));

  // The popup: a window of the client of its own, at the provider.
  let popup;
  await client.explain(() => waitFor(async () => {
    popup = (await session.windowHandles()).find((h) => h !== main);
    return popup !== undefined;
  }, { what: 'the popup window' }));
  await session.switchToWindow(popup);
  await waitFor(async () => (await session.url()).startsWith(`${provider.issuer}/interaction/`), { what: 'the provider\'s login page' });
  await waitFor(() => findWindows(display.display, '^Sign-in · PelorinHall$').length === 1, { what: 'the popup shown, titled by its page' });
  assert.equal(await session.execute(() => window.opener !== null), true);

  // Its login and consent pages, as a user fills them in.
  await waitFor(() => elementExists(session, 'input[name=login]'), { what: 'the login form' });
  await session.sendKeys(await session.find('input[name=login]'), 'alice');
  await session.sendKeys(await session.find('input[name=password]'), 'wonderland');
  await session.click(await session.find('button[type=submit]'));
  await waitFor(async () => !(await elementExists(session, 'input[name=login]')), { what: 'the login sent' });
  await waitFor(() => elementExists(session, 'button[type=submit]'), { what: 'the consent page' });
  await session.click(await session.find('button[type=submit]'));

  // Back on the application's origin the popup hands over and goes.
  await client.explain(() => waitFor(async () => (await session.windowHandles()).length === 1, { what: 'the popup closed' }));
  await session.switchToWindow(main);
  await client.explain(() => waitFor(async () => (await session.execute(() => document.getElementById('user').textContent)) === 'alice',
    { what: 'the signed-in user on the page' }));
  assert.equal(findWindows(display.display, 'Sign-in').length, 0);
  assert.equal(await session.url(), `${ORIGIN}/signin`);
});
