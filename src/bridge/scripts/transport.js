// Transport: __VANTLE_INTERNALS__.postMessage(message) sends one call to the
// native side, over the "ipc" custom scheme first, and through the "ipc"
// message handler once the scheme has failed in this document.
//
// The invoke key never reaches page code. Everything the page gave (the
// message members, option headers, the payload) is read and converted
// before the key is put anywhere; from then on only builtins captured here,
// before the page's first script, are called. Request headers are a record
// without prototype (fetch reads its own members, no getter or iterator of
// Object.prototype or Headers.prototype), the request options likewise, and
// the message text gets the key spliced into it after serialization. All
// of it is strict code, so no Function.caller reaches into a call.
(function () {
  'use strict';
  const processIpcMessage = __RAW_process_ipc_message_fn__;
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;
  const invokeKey = __TEMPLATE_invoke_key__;

  const windowObject = window;
  const internals = window.__VANTLE_INTERNALS__;
  const apply = Reflect.apply;
  const createObject = Object.create;
  const assign = Object.assign;
  const keysOf = Object.keys;
  const defineProperty = Object.defineProperty;
  const isArray = Array.isArray;
  const StringType = String;
  const stringSlice = String.prototype.slice;
  const stringIndexOf = String.prototype.indexOf;
  const toLowerCase = String.prototype.toLowerCase;
  const PromiseType = Promise;
  const nativeFetch = window.fetch;
  const headersForEach = Headers.prototype.forEach;
  const headersGet = Headers.prototype.get;
  const responseHeaders = Object.getOwnPropertyDescriptor(Response.prototype, 'headers').get;
  const responseJson = Response.prototype.json;
  const responseText = Response.prototype.text;
  const responseArrayBuffer = Response.prototype.arrayBuffer;
  const warn = console.warn;
  const consoleObject = console;
  const ipcObject = window.ipc;
  const ipcPost = ipcObject ? ipcObject.postMessage : undefined;
  // The last member of every posted message, spliced in as text.
  const invokeKeyMember = ',"__VANTLE_INVOKE_KEY__":' + JSON.stringify(invokeKey) + '}';

  let customProtocolIpcFailed = false;

  const lower = (text) => apply(toLowerCase, StringType(text), []);

  function isHeaders(value) {
    try {
      apply(headersGet, value, ['a']);
      return true;
    } catch (notHeaders) {
      return false;
    }
  }

  // The option headers as a record: a Headers object, [name, value] pairs
  // or an object of names, as fetch takes them, for both transports. For a
  // request the names are made lower case, so that the bridge headers set
  // later replace the page's, as Headers.set would.
  function optionHeaders(given, forRequest) {
    const nameOf = forRequest ? lower : StringType;
    const record = createObject(null);
    if (given === undefined || given === null) {
      return record;
    }
    if (isHeaders(given)) {
      apply(headersForEach, given, [(value, name) => {
        record[name] = value;
      }]);
    } else if (isArray(given)) {
      for (let i = 0; i < given.length; i += 1) {
        const pair = given[i];
        record[nameOf(pair[0])] = StringType(pair[1]);
      }
    } else if (typeof given === 'object') {
      const names = keysOf(given);
      for (let i = 0; i < names.length; i += 1) {
        record[nameOf(names[i])] = StringType(given[names[i]]);
      }
    }
    return record;
  }

  // Awaiting a promise looks up its "constructor"; an own one keeps a
  // getter the page put on Promise.prototype from seeing bridge promises.
  function own(promise) {
    defineProperty(promise, 'constructor', { __proto__: null, value: PromiseType });
    return promise;
  }

  async function callOverScheme(call, contentType, data) {
    let target;
    let value;
    try {
      const headers = optionHeaders(call.headers, true);
      const url = internals.convertFileSrc(call.cmd, 'ipc');
      headers['content-type'] = contentType;
      headers['vantle-callback'] = call.callbackText;
      headers['vantle-error'] = call.errorText;
      headers['vantle-invoke-key'] = invokeKey;
      const init = { __proto__: null, method: 'POST', body: data, headers };
      const response = await own(apply(nativeFetch, windowObject, [url, init]));
      const replyHeaders = apply(responseHeaders, response, []);
      target = apply(headersGet, replyHeaders, ['Vantle-Response']) === 'ok' ? call.callback : call.error;
      const type = apply(headersGet, replyHeaders, ['Content-Type']);
      const comma = type === null ? -1 : apply(stringIndexOf, type, [',']);
      const essence = comma < 0 ? type : apply(stringSlice, type, [0, comma]);
      if (essence === 'application/json') {
        value = await own(apply(responseJson, response, []));
      } else if (essence === 'text/plain') {
        value = await own(apply(responseText, response, []));
      } else {
        value = await own(apply(responseArrayBuffer, response, []));
      }
    } catch (reason) {
      apply(warn, consoleObject, ['IPC custom protocol failed, Vantle will now use the postMessage interface instead', reason]);
      customProtocolIpcFailed = true;
      try {
        sendOverMessageHandler(call);
      } catch (sendError) {
        internals.runCallback(call.error, sendError);
      }
      return;
    }
    internals.runCallback(target, value);
  }

  function sendOverMessageHandler(call) {
    const options = assign(createObject(null), call.options);
    if (call.headers !== undefined) {
      options.headers = optionHeaders(call.headers, false);
    }
    options.customProtocolIpcBlocked = customProtocolIpcFailed;
    const { data } = processIpcMessage({
      __proto__: null,
      cmd: call.cmd,
      callback: call.callback,
      error: call.error,
      options,
      payload: call.payload,
    });
    if (!ipcPost) {
      throw new Error('the "ipc" message handler is not available');
    }
    // The serialized object ends in "}"; the key goes in as its last member.
    apply(ipcPost, ipcObject, [apply(stringSlice, data, [0, -1]) + invokeKeyMember]);
  }

  function send(message) {
    // The message is read once; what page code returns from here on is kept.
    const call = {
      __proto__: null,
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      payload: message.payload,
      options: message.options,
    };
    call.headers = call.options ? call.options.headers : undefined;
    call.callbackText = StringType(call.callback);
    call.errorText = StringType(call.error);
    if (!customProtocolIpcFailed && (osName !== 'android' || call.cmd === fetchChannelDataCommand)) {
      // Encoding errors (a cyclic payload, say) are thrown to the caller.
      const { contentType, data } = processIpcMessage(call.payload);
      callOverScheme(call, contentType, data);
    } else {
      sendOverMessageHandler(call);
    }
  }

  Object.defineProperty(internals, 'postMessage', { value: send });
})();
