// Core: file URL conversion, the callback registry and invoke.
(function () {
  'use strict';
  const osName = __TEMPLATE_os_name__;
  const protocolScheme = __TEMPLATE_protocol_scheme__;

  // Captured at injection: later replacements by the page do not apply.
  const internals = window.__VANTLE_INTERNALS__;
  const PromiseType = Promise;
  const MapType = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const Uint32ArrayType = Uint32Array;
  const cryptoObject = window.crypto;
  const getRandomValues = cryptoObject.getRandomValues;
  const encode = encodeURIComponent;
  const apply = Reflect.apply;
  const warn = console.warn;
  const consoleObject = console;
  const setTimer = window.setTimeout;
  const arraySplice = Array.prototype.splice;
  const arrayPush = Array.prototype.push;

  const callbacks = new MapType();

  function uid() {
    return apply(getRandomValues, cryptoObject, [new Uint32ArrayType(1)])[0];
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encode(filePath);
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`;
  }

  function transformCallback(callback, once = false) {
    const id = uid();
    apply(mapSet, callbacks, [id, (data) => {
      if (once) {
        apply(mapDelete, callbacks, [id]);
      }
      return callback ? callback(data) : undefined;
    }]);
    return id;
  }

  function unregisterCallback(id) {
    apply(mapDelete, callbacks, [id]);
  }

  function runCallback(id, data) {
    const callback = apply(mapGet, callbacks, [id]);
    if (callback) {
      callback(data);
    } else {
      apply(warn, consoleObject, [`[Vantle] Couldn't find callback id ${id}. This can happen when the page `
        + 'was reloaded while the native side was still running an asynchronous operation.']);
    }
  }

  // Sends made before the call router exists wait here; one check chain at most.
  const pending = [];
  let waiting = false;
  function flushWhenReady() {
    if (typeof internals.ipc === 'function') {
      const sends = apply(arraySplice, pending, [0]);
      for (let i = 0; i < sends.length; i += 1) {
        sends[i]();
      }
    } else {
      apply(setTimer, window, [flushWhenReady, 50]);
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new PromiseType((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((reason) => {
        reject(reason);
        unregisterCallback(callback);
      }, true);
      const message = { cmd, callback, error, payload, options };
      const sendNow = () => {
        try {
          internals.ipc(message);
        } catch (sendError) {
          unregisterCallback(callback);
          unregisterCallback(error);
          reject(sendError);
        }
      };
      if (typeof internals.ipc === 'function') {
        sendNow();
      } else {
        apply(arrayPush, pending, [sendNow]);
        if (!waiting) {
          waiting = true;
          apply(setTimer, window, [flushWhenReady, 50]);
        }
      }
    });
  }

  const define = (name, value) => Object.defineProperty(internals, name, { value });
  define('convertFileSrc', convertFileSrc);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
})();
