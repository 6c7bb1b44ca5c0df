// Transport: __VANTLE_INTERNALS__.postMessage(message) sends one call to the
// native side, over the "ipc" custom scheme first, and through the "ipc"
// message handler once the scheme has failed in this document.
(function () {
  const processIpcMessage = __RAW_process_ipc_message_fn__;
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;
  const invokeKey = __TEMPLATE_invoke_key__;

  // Captured at injection: later replacements by the page do not apply.
  const internals = window.__VANTLE_INTERNALS__;
  const nativeFetch = window.fetch;
  const HeadersType = window.Headers;
  const headersSet = HeadersType.prototype.set;
  const headersForEach = HeadersType.prototype.forEach;
  const apply = Reflect.apply;
  const isArray = Array.isArray;
  const keysOf = Object.keys;
  const assign = Object.assign;
  const warn = console.warn;
  const consoleObject = console;
  const ipcObject = window.ipc;
  const ipcPost = ipcObject ? ipcObject.postMessage : undefined;

  let customProtocolIpcFailed = false;

  function requestHeaders(given, contentType, callback, error) {
    const headers = new HeadersType();
    if (given instanceof HeadersType) {
      apply(headersForEach, given, [(value, name) => apply(headersSet, headers, [name, value])]);
    } else if (isArray(given)) {
      for (const pair of given) {
        apply(headersSet, headers, [pair[0], pair[1]]);
      }
    } else if (given !== null && typeof given === 'object') {
      for (const name of keysOf(given)) {
        apply(headersSet, headers, [name, given[name]]);
      }
    }
    apply(headersSet, headers, ['Content-Type', contentType]);
    apply(headersSet, headers, ['Vantle-Callback', String(callback)]);
    apply(headersSet, headers, ['Vantle-Error', String(error)]);
    apply(headersSet, headers, ['Vantle-Invoke-Key', invokeKey]);
    return headers;
  }

  function plainHeaders(given) {
    if (!(given instanceof HeadersType)) {
      return given;
    }
    const result = {};
    apply(headersForEach, given, [(value, name) => { result[name] = value; }]);
    return result;
  }

  async function sendOverScheme(message, contentType, data) {
    const { cmd, callback, error, options } = message;
    const url = internals.convertFileSrc(cmd, 'ipc');
    const headers = requestHeaders(options && options.headers, contentType, callback, error);
    // No prototype: members the page adds to Object.prototype (a getter for
    // a request option, say) are never read from this object.
    const init = { __proto__: null, method: 'POST', body: data, headers };
    const response = await apply(nativeFetch, window, [url, init]);
    const target = response.headers.get('Vantle-Response') === 'ok' ? callback : error;
    const type = (response.headers.get('Content-Type') || '').split(',')[0];
    let value;
    if (type === 'application/json') {
      value = await response.json();
    } else if (type === 'text/plain') {
      value = await response.text();
    } else {
      value = await response.arrayBuffer();
    }
    return { target, value };
  }

  // Awaits instead of calling then(), so a page that replaces Promise or its
  // prototype methods cannot stall or observe bridge replies.
  async function callOverScheme(message, contentType, data) {
    let reply;
    try {
      reply = await sendOverScheme(message, contentType, data);
    } catch (reason) {
      apply(warn, consoleObject, ['IPC custom protocol failed, Vantle will now use the postMessage interface instead', reason]);
      customProtocolIpcFailed = true;
      try {
        send(message);
      } catch (sendError) {
        internals.runCallback(message.error, sendError);
      }
      return;
    }
    internals.runCallback(reply.target, reply.value);
  }

  function sendOverMessageHandler(message) {
    const { cmd, callback, error, payload, options } = message;
    const copied = assign({}, options);
    if (options && options.headers !== undefined) {
      copied.headers = plainHeaders(options.headers);
    }
    copied.customProtocolIpcBlocked = customProtocolIpcFailed;
    // No prototype, so that no toJSON of the page's sees the invoke key.
    const { data } = processIpcMessage({
      __proto__: null,
      cmd,
      callback,
      error,
      options: copied,
      payload,
      __VANTLE_INVOKE_KEY__: invokeKey,
    });
    if (ipcPost) {
      apply(ipcPost, ipcObject, [data]);
    } else {
      window.ipc.postMessage(data);
    }
  }

  function send(message) {
    if (!customProtocolIpcFailed && (osName !== 'android' || message.cmd === fetchChannelDataCommand)) {
      // Encoding errors (a cyclic payload, say) are thrown to the caller.
      const { contentType, data } = processIpcMessage(message.payload);
      callOverScheme(message, contentType, data);
    } else {
      sendOverMessageHandler(message);
    }
  }

  Object.defineProperty(internals, 'postMessage', { value: send });
})();
