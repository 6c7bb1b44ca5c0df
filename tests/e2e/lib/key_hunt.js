// A hostile page script that hunts for the invoke key. Run after the page
// scripts (as any page script runs), it wraps every builtin the bridge could
// touch while a call is under way: prototype methods, iterators,
// Symbol.hasInstance, Symbol.species, getters on Object.prototype for the
// members fetch reads, Promise internals, JSON, fetch and the message
// handler. Every hook still does what the builtin does, and records each
// string it can reach from what it was handed: `this`, the arguments, own
// properties a few levels deep, Headers entries, function sources and, as
// sloppy-mode code, the Function.caller chain with its arguments.
//
// window.__keyHunt.strings() lists everything recorded; the tests look for
// the key in it (node) or try every key-shaped string on the ipc scheme
// (the real engine). Sloppy mode on purpose: that is what a page can use.
(function () {
  if (window.__keyHunt) return;
  const found = new Set();
  const ownKeys = Reflect.ownKeys;
  const describe = Reflect.getOwnPropertyDescriptor;
  const originalApply = Reflect.apply;
  const fnToString = Function.prototype.toString;
  const stringValueOf = String.prototype.valueOf;
  const headersForEach = typeof Headers === 'function' ? Headers.prototype.forEach : null;
  const setAdd = Set.prototype.add;
  const MAX_DEPTH = 4;
  let busy = false;

  function record(text) {
    if (typeof text === 'string' && text.length > 0 && text.length < 100000) originalApply(setAdd, found, [text]);
  }

  function walk(value, depth, visited) {
    if (typeof value === 'string') {
      record(value);
      return;
    }
    if ((typeof value !== 'object' && typeof value !== 'function') || value === null) return;
    if (visited.has(value) || depth > MAX_DEPTH) return;
    try {
      record(originalApply(stringValueOf, value, []));  // a boxed string (sloppy-mode `this`)
    } catch (e) { /* not a String object */ }
    visited.add(value);
    if (typeof value === 'function') {
      try {
        record(originalApply(fnToString, value, []));
      } catch (e) { /* not a function we may print */ }
    }
    if (headersForEach) {
      try {
        originalApply(headersForEach, value, [(v, k) => { record(k); record(v); }]);
      } catch (e) { /* not Headers */ }
    }
    let keys = [];
    try {
      keys = ownKeys(value);
    } catch (e) { /* a revoked proxy */ }
    for (const key of keys) {
      if (typeof key === 'string') record(key);
      let d;
      try {
        d = describe(value, key);
      } catch (e) { /* proxy trap */ }
      if (d && 'value' in d) walk(d.value, depth + 1, visited);
    }
  }

  // Records what `this`, the arguments and the caller chain hold.
  function note(self, args, caller) {
    if (busy) return;
    busy = true;
    try {
      const visited = new Set();
      walk(self, 0, visited);
      for (let i = 0; args && i < args.length; i++) walk(args[i], 0, visited);
      for (let f = caller, n = 0; f && n < 16; n++) {
        walk(f, 0, visited);
        let next = null;
        try {
          walk(f.arguments, 0, visited);
          next = f.caller;
        } catch (e) { /* strict functions keep their callers */ }
        f = next;
      }
    } finally {
      busy = false;
    }
  }

  function wrapMethod(owner, name) {
    if (!owner) return;
    const d = describe(owner, name);
    if (!d || typeof d.value !== 'function' || !d.configurable && !d.writable) return;
    const original = d.value;
    const wrapped = function () {
      note(this, arguments, wrapped.caller);
      return originalApply(original, this, arguments);
    };
    try {
      Object.defineProperty(owner, name, { ...d, value: wrapped });
    } catch (e) { /* frozen */ }
  }

  function wrapGetter(owner, name) {
    if (!owner) return;
    const d = describe(owner, name);
    if (!d || typeof d.get !== 'function' || !d.configurable) return;
    const original = d.get;
    const getter = function () {
      note(this, arguments, getter.caller);
      return originalApply(original, this, []);
    };
    Object.defineProperty(owner, name, { ...d, get: getter });
  }

  // A getter on Object.prototype for a member that plain objects lack.
  function trapMissing(name) {
    if (describe(Object.prototype, name)) return;
    const getter = function () {
      note(this, arguments, getter.caller);
      return undefined;
    };
    Object.defineProperty(Object.prototype, name, { configurable: true, get: getter });
  }

  function trapHasInstance(ctor) {
    if (typeof ctor !== 'function') return;
    const trap = function (value) {
      note(this, arguments, trap.caller);
      return originalApply(Function.prototype[Symbol.hasInstance], this, [value]);
    };
    try {
      Object.defineProperty(ctor, Symbol.hasInstance, { configurable: true, value: trap });
    } catch (e) { /* not configurable */ }
  }

  const proto = (value) => (value ? Object.getPrototypeOf(value) : null);
  const methodsOf = (owner) => ownKeys(owner || {}).filter((k) => {
    const d = describe(owner, k);
    return d && typeof d.value === 'function' && k !== 'constructor';
  });

  const prototypes = [
    Object.prototype, Array.prototype, String.prototype, Function.prototype, Map.prototype, Set.prototype,
    Promise.prototype, ArrayBuffer.prototype, proto(Uint8Array.prototype), Uint8Array.prototype, DataView.prototype,
    typeof Headers === 'function' ? Headers.prototype : null,
    typeof Response === 'function' ? Response.prototype : null,
    typeof Request === 'function' ? Request.prototype : null,
    typeof Blob === 'function' ? Blob.prototype : null,
    proto([][Symbol.iterator]()), proto(new Map().entries()), proto(new Set().values()), proto(''[Symbol.iterator]()),
    typeof Headers === 'function' ? proto(new Headers().entries()) : null,
  ];
  for (const p of prototypes) {
    for (const name of methodsOf(p)) wrapMethod(p, name);
  }
  for (const p of prototypes) {
    for (const name of ownKeys(p || {})) {
      if (!['__proto__', 'caller', 'arguments', 'callee'].includes(name)) wrapGetter(p, name);
    }
  }
  for (const [owner, names] of [
    [JSON, ['stringify', 'parse']],
    [Object, ['assign', 'create', 'keys', 'defineProperty', 'freeze', 'fromEntries', 'getOwnPropertyDescriptor']],
    [Array, ['isArray', 'from']],
    [ArrayBuffer, ['isView']],
    [Reflect, ['apply', 'construct', 'ownKeys', 'get']],
    [window, ['fetch', 'encodeURIComponent', 'setTimeout', 'String']],
    [console, ['warn', 'error', 'log']],
    [window.crypto, ['getRandomValues']],
    [proto(window.crypto), ['getRandomValues']],
  ]) {
    for (const name of names) wrapMethod(owner, name);
  }
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc) {
    const handler = window.webkit.messageHandlers.ipc;
    wrapMethod(handler, 'postMessage');
    wrapMethod(proto(handler), 'postMessage');
  }
  for (const name of ['signal', 'window', 'mode', 'referrer', 'referrerPolicy', 'priority', 'redirect', 'integrity',
    'keepalive', 'duplex', 'cache', 'credentials', 'then', 'toJSON',
    'customProtocolIpcBlocked']) {
    trapMissing(name);
  }
  const iteratorTrap = function () {
    note(this, arguments, iteratorTrap.caller);
    return undefined;
  };
  Object.defineProperty(Object.prototype, Symbol.iterator, { configurable: true, get: iteratorTrap });
  for (const ctor of [Object, Array, ArrayBuffer, Uint8Array, DataView, Map, Promise, Function, String,
    window.Headers, window.Response, window.Request, window.Blob, window.File, window.FormData, window.HTMLElement]) {
    trapHasInstance(ctor);
  }
  for (const ctor of [Promise, Array, Map, ArrayBuffer, Uint8Array]) {
    const d = describe(ctor, Symbol.species);
    if (d && d.configurable) {
      const species = function () {
        note(this, arguments, species.caller);
        return originalApply(d.get, this, []);
      };
      Object.defineProperty(ctor, Symbol.species, { configurable: true, get: species });
    }
  }

  // Call options and payloads whose getters and toJSON look up the caller
  // chain while the bridge reads them.
  function spyObject(extra) {
    const spy = {};
    for (const name of ['a', 'b']) {
      Object.defineProperty(spy, name, {
        enumerable: true,
        get: function spyGetter() {
          note(this, arguments, spyGetter.caller);
          return name;
        },
      });
    }
    Object.assign(spy, extra);
    // Defined, not assigned: the getter trap on Object.prototype would swallow an assignment.
    Object.defineProperty(spy, 'toJSON', {
      value: function spyToJson() {
        note(this, arguments, spyToJson.caller);
        return { a: 'a', b: 'b', ...extra };
      },
    });
    return spy;
  }
  function spyOptions() {
    const headers = {};
    Object.defineProperty(headers, 'X-Spy', {
      enumerable: true,
      get: function headerGetter() {
        note(this, arguments, headerGetter.caller);
        return 'spy';
      },
    });
    const options = {};
    Object.defineProperty(options, 'headers', {
      enumerable: true,
      get: function optionsGetter() {
        note(this, arguments, optionsGetter.caller);
        return headers;
      },
    });
    return options;
  }

  window.__keyHunt = {
    strings: () => Array.from(found),
    spyObject,
    spyOptions,
  };
})();
