// A real OpenID Connect sign-in on two origins of this machine: an identity
// provider (the npm package oidc-provider, with its own login and consent
// pages) at https://127.0.0.2:<port>, and the application's pages on the
// test origin, which sign in with the browser library oidc-client-ts in a
// popup, as "Sign in with ..." buttons do. Both packages are installed from
// the npm registry by scripts/install-deps (tests/e2e/sign_in/).
import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';
import { once } from 'node:events';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import { ORIGIN, tempDir } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, '..', 'sign_in', 'node_modules');

export const CLIENT_ID = 'hall-e2e';

// A certificate of the provider's own host.
function providerCertificate(host) {
  const dir = tempDir('ph-idp-cert-');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${dir}/key.pem`,
    '-out', `${dir}/cert.pem`, '-days', '2', '-subj', `/CN=${host}`, '-addext', `subjectAltName=IP:${host}`],
  { stdio: 'ignore' });
  return { key: fs.readFileSync(`${dir}/key.pem`), cert: fs.readFileSync(`${dir}/cert.pem`) };
}

// Starts the provider; `issuer` is its origin. Any login name signs in, as
// that name (the package's development login pages).
export async function startIdentityProvider({ host = '127.0.0.2', port = 9443 } = {}) {
  const { default: Provider } = await import(pathToFileURL(path.join(modules, 'oidc-provider', 'lib', 'index.js')));
  const issuer = `https://${host}:${port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: CLIENT_ID,
      token_endpoint_auth_method: 'none',
      redirect_uris: [`${ORIGIN}/callback`],
      grant_types: ['authorization_code'],
      response_types: ['code'],
    }],
    pkce: { required: () => true },
    clientBasedCORS: () => true,
    cookies: { keys: ['ph-e2e-cookie-key'] },
    findAccount: (ctx, id) => ({ accountId: id, claims: () => ({ sub: id }) }),
  });
  const server = https.createServer(providerCertificate(host), provider.callback());
  server.listen(port, host);
  await once(server, 'listening');
  return {
    issuer,
    async stop() {
      server.closeAllConnections?.();
      server.close();
    },
  };
}

// The application's pages: /signin with its "Sign in" button (the signed-in
// user's name in #user, or "error: ..."), /callback where the provider
// sends the popup back, and the library itself.
export function signInRoutes(issuer) {
  const settings = JSON.stringify({
    authority: issuer,
    client_id: CLIENT_ID,
    redirect_uri: `${ORIGIN}/callback`,
    popup_redirect_uri: `${ORIGIN}/callback`,
    response_type: 'code',
    scope: 'openid',
    popupWindowFeatures: { width: 520, height: 620 },
  });
  const page = (title, script) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${title}</title>
<script src="/oidc-client-ts.min.js"></script></head><body>${script}</body></html>`;
  const library = fs.readFileSync(path.join(modules, 'oidc-client-ts', 'dist', 'browser', 'oidc-client-ts.min.js'));
  return {
    '/oidc-client-ts.min.js': (req, res) => {
      res.writeHead(200, { 'content-type': 'text/javascript; charset=utf-8' });
      res.end(library);
    },
    '/signin': page('Hall sign-in', `<button id="signin">Sign in with Example ID</button><p id="user"></p>
<script>
  const manager = new oidc.UserManager(${settings});
  document.getElementById('signin').addEventListener('click', () => {
    manager.signinPopup().then(
      (user) => { document.getElementById('user').textContent = user.profile.sub; },
      (e) => { document.getElementById('user').textContent = 'error: ' + e.message; });
  });
</script>`),
    '/callback': page('Signing in', `<script>
  new oidc.UserManager(${settings}).signinPopupCallback().catch((e) => { document.body.textContent = 'error: ' + e.message; });
</script>`),
  };
}
