// Loads the rendered page scripts into a node `vm` context that stands in for
// a page: window is the global object, with fake fetch, message handler,
// document and console, so the scripts' own logic can be checked.
import { execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import vm from 'node:vm';

const tool = process.env.PH_RENDER_PAGE_SCRIPTS;
if (!tool) {
  throw new Error('PH_RENDER_PAGE_SCRIPTS must name the render_page_scripts executable (ctest sets it)');
}

// Builtins the fake engine below uses, taken before any page script can
// replace them: a page's hooks must see only what a real engine's native
// code would hand them, which is nothing.
const ownKeys = Reflect.ownKeys;
const applyNative = Reflect.apply;
const headersForEach = Headers.prototype.forEach;
const lowerCase = String.prototype.toLowerCase;
const prototypeOf = Object.getPrototypeOf;

// Request headers as fetch reads them: a Headers object, or a record's own
// members (pairs are not used by the page scripts).
function headerRecord(given) {
  const out = {};
  // Node's Headers checks its brand with instanceof, which a page can hook;
  // a record (what the page scripts pass) is read without asking it.
  if (given !== undefined && given !== null && prototypeOf(given) !== null) {
    applyNative(headersForEach, given, [(value, name) => { out[name] = value; }]);
    return out;
  }
  for (const name of ownKeys(given ?? {})) {
    const key = applyNative(lowerCase, name, []);
    out[key] = out[key] === undefined ? String(given[name]) : `${out[key]}, ${given[name]}`;
  }
  return out;
}

export const KEY = 'Hx4{=kZ!0b.-:+^/*?&(';

export function render(...args) {
  return execFileSync(tool, args.map(String), { encoding: 'utf8' });
}

export function renderScripts(key = KEY, os = 'linux', ...flags) {
  return JSON.parse(render('scripts', key, os, ...flags));
}

const cache = new Map();
function cachedScripts(os, flags) {
  const id = [os, ...flags].join(' ');
  if (!cache.has(id)) cache.set(id, renderScripts(KEY, os, ...flags));
  return cache.get(id);
}

// A scripted reply of the fake fetch.
export function reply(body, { status = 200, kind = 'ok', type = 'application/json' } = {}) {
  return { body, status, kind, type };
}

export function createPage({ os = 'linux', flags = [], scripts, fetchReply, withScripts = true } = {}) {
  const page = {
    fetches: [],
    posted: [],
    warnings: [],
    errors: [],
    documentListeners: new Map(),
    fetchReply: fetchReply ?? (() => reply('null')),
  };
  const sandbox = {
    console: {
      warn: (...args) => page.warnings.push(args),
      error: (...args) => page.errors.push(args),
      log: () => {},
    },
    // Each page gets its own object: pages may replace its members.
    crypto: { getRandomValues: (array) => webcrypto.getRandomValues(array) },
    Headers,
    Response,
    TextEncoder,
    setTimeout,
    clearTimeout,
    setInterval,
    clearInterval,
    fetch: async (url, init) => {
      // Reads every member of the request options, as the WebIDL conversion does.
      for (const name of ['body', 'cache', 'credentials', 'headers', 'integrity', 'keepalive', 'method',
        'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window']) {
        void init[name];
      }
      const request = {
        url,
        method: init.method,
        headers: headerRecord(init.headers),
        body: init.body,
      };
      page.fetches.push(request);
      const answer = await page.fetchReply(request);
      if (answer instanceof Error) throw answer;
      const headers = { 'Access-Control-Allow-Origin': '*' };
      if (answer.type !== null) headers['Content-Type'] = answer.type;
      if (answer.kind !== null) headers['vantle-response'] = answer.kind;
      return new Response(answer.body, { status: answer.status, headers });
    },
    webkit: {
      messageHandlers: {
        ipc: { postMessage: (text) => page.posted.push(text) },
      },
    },
    document: {
      addEventListener(type, listener) {
        if (!page.documentListeners.has(type)) page.documentListeners.set(type, []);
        page.documentListeners.get(type).push(listener);
      },
    },
  };
  const context = vm.createContext(sandbox);
  page.context = context;
  page.run = (code) => vm.runInContext(code, context);
  page.run(`
    globalThis.window = globalThis;
    globalThis.HTMLElement = class HTMLElement {
      constructor(tagName, attributes = {}, parent = null) {
        this.tagName = tagName;
        this.attributes = attributes;
        this.parent = parent;
      }
      hasAttribute(name) { return Object.prototype.hasOwnProperty.call(this.attributes, name); }
      getAttribute(name) { return this.hasAttribute(name) ? this.attributes[name] : null; }
    };
  `);
  page.window = page.run('window');
  page.scripts = scripts ?? (withScripts ? cachedScripts(os, flags) : []);
  for (const script of page.scripts) page.run(script.source);
  page.internals = page.window.__VANTLE_INTERNALS__;

  // Dispatches a fake mouse event on document; the path runs target -> root.
  page.mouse = (type, target, { button = 0, detail = 1, x = 10, y = 20 } = {}) => {
    const path = [];
    for (let node = target; node; node = node.parent) path.push(node);
    path.push(sandbox.document, page.window);
    const event = {
      type, button, detail, clientX: x, clientY: y, target,
      defaultPrevented: false, stopped: false,
      composedPath: () => path,
      preventDefault() { this.defaultPrevented = true; },
      stopImmediatePropagation() { this.stopped = true; },
    };
    for (const listener of page.documentListeners.get(type) ?? []) listener(event);
    return event;
  };
  page.element = (tag, attributes = {}, parent = null) =>
    new page.window.HTMLElement(tag, attributes, parent);
  return page;
}

// Lets pending promise jobs and timers of the page run.
export function settle(ms = 0) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
