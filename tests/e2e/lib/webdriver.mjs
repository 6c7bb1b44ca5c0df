// A small W3C WebDriver client over fetch, for WebKitWebDriver.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${JSON.stringify(body?.value ?? body)}`);
    this.status = status;
    this.body = body;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async cmd(method, path, body, timeoutMs = 30000) {
    const url = `${this.base}/session/${this.id}${path}`;
    const res = await fetch(url, {
      method,
      headers: body ? { 'content-type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json().catch(() => ({}));
    if (!res.ok) throw new WebDriverError(res.status, json);
    return json.value;
  }

  navigate(url) { return this.cmd('POST', '/url', { url }); }
  url() { return this.cmd('GET', '/url'); }
  title() { return this.cmd('GET', '/title'); }
  // Runs `fn` (a function or its source) in the page with `args`.
  execute(fn, ...args) {
    const script = typeof fn === 'function' ? `return (${fn}).apply(null, arguments);` : fn;
    return this.cmd('POST', '/execute/sync', { script, args });
  }
  // `fn` receives the arguments and must return a promise.
  executeAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then(v => done({ ok: true, v }), e => done({ ok: false, e: String(e && e.message !== undefined ? e.message : e) }));`;
    return this.cmd('POST', '/execute/async', { script, args }, 120000).then((r) => {
      if (!r || !r.ok) throw new Error(`page script failed: ${r && r.e}`);
      return r.v;
    });
  }
  async find(css) {
    const el = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    if (!el || !el[ELEMENT]) throw new Error(`no element for ${css}: ${JSON.stringify(el)}`);
    return el[ELEMENT];
  }
  click(elementId) { return this.cmd('POST', `/element/${elementId}/click`, {}); }
  sendKeys(elementId, text) { return this.cmd('POST', `/element/${elementId}/value`, { text }); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  setWindowRect(rect) { return this.cmd('POST', '/window/rect', rect); }
  screenshot() { return this.cmd('GET', '/screenshot'); }
  windowHandles() { return this.cmd('GET', '/window/handles'); }
  windowHandle() { return this.cmd('GET', '/window'); }
  // Later commands go to the top-level browsing context `handle`.
  switchToWindow(handle) { return this.cmd('POST', '/window', { handle }); }
  // Later commands go to the frame of element `elementId` (null: the top).
  switchToFrame(elementId) { return this.cmd('POST', '/frame', { id: elementId === null ? null : { [ELEMENT]: elementId } }); }
  alertText() { return this.cmd('GET', '/alert/text'); }
  acceptAlert() { return this.cmd('POST', '/alert/accept', {}); }
  dismissAlert() { return this.cmd('POST', '/alert/dismiss', {}); }
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) });
    } catch {
      // the program may already be gone
    }
  }
}

// Creates a session whose browser is `binary`, which WebKitWebDriver starts;
// without a binary, the session attaches to the browser the driver was
// started for (--target). `acceptInsecureCerts` false lets certificate
// errors reach the browser.
export async function createSession(base, binary, args = [], { timeoutMs = 60000, acceptInsecureCerts = true, capabilities = {} } = {}) {
  const alwaysMatch = { acceptInsecureCerts, ...capabilities };
  if (binary) alwaysMatch['webkitgtk:browserOptions'] = { binary, args };
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch } }),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (!res.ok) throw new WebDriverError(res.status, json);
  return new Session(base, json.value.sessionId);
}
