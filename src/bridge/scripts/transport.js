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
  const maxCallBytes = __TEMPLATE_max_call_bytes__;
  const maxMessageUnits = __TEMPLATE_max_message_units__;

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
  const charCodeAt = String.prototype.charCodeAt;
  const TypeErrorType = TypeError;
  const encoder = new TextEncoder();
  const encodeUtf8 = TextEncoder.prototype.encode;
  const byteLength = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'byteLength').get;
  const toJson = processIpcMessage.json;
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
  const sizeMessage = 'request body is larger than ' + maxCallBytes + ' bytes';

  // Whether `text` takes at most `limit` bytes as UTF-8 (one to three bytes
  // a unit; a surrogate pair takes four): counted only when it matters.
  function fitsUtf8(text, limit) {
    if (text.length > limit) {
      return false;
    }
    if (text.length * 3 <= limit) {
      return true;
    }
    return apply(byteLength, apply(encodeUtf8, encoder, [text]), []) <= limit;
  }

  // What both transports can send: a name that is an HTTP token, a value of
  // Latin-1 characters with no control character other than tab.
  const tokenCharacters = "!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  function isToken(name) {
    if (name.length === 0) {
      return false;
    }
    for (let i = 0; i < name.length; i += 1) {
      if (apply(stringIndexOf, tokenCharacters, [name[i]]) < 0) {
        return false;
      }
    }
    return true;
  }
  function isHeaderValue(value) {
    for (let i = 0; i < value.length; i += 1) {
      const c = apply(charCodeAt, value, [i]);
      if ((c < 0x20 && c !== 0x09) || c === 0x7f || c > 0xff) {
        return false;
      }
    }
    return true;
  }
  function checkHeaders(record) {
    const names = keysOf(record);
    for (let i = 0; i < names.length; i += 1) {
      if (!isToken(names[i])) {
        throw new TypeErrorType('invalid header name `' + names[i] + '`');
      }
      if (!isHeaderValue(record[names[i]])) {
        throw new TypeErrorType('invalid header value for `' + names[i] + '`');
      }
    }
    return record;
  }

  function isHeaders(value) {
    try {
      apply(headersGet, value, ['a']);
      return true;
    } catch (notHeaders) {
      return false;
    }
  }

  // The option headers as a record: a Headers object, [name, value] pairs
  // or an object of names, as fetch takes them, for both transports. Read
  // once; what the page's getters answer then is what is sent.
  function optionHeaders(given) {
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
        record[StringType(pair[0])] = StringType(pair[1]);
      }
    } else if (typeof given === 'object') {
      const names = keysOf(given);
      for (let i = 0; i < names.length; i += 1) {
        record[names[i]] = StringType(given[names[i]]);
      }
    }
    return checkHeaders(record);
  }

  // The request's copy, names in lower case, so that the bridge headers set
  // later replace the page's, as Headers.set would.
  function requestHeaders(record) {
    const headers = createObject(null);
    const names = keysOf(record);
    for (let i = 0; i < names.length; i += 1) {
      headers[lower(names[i])] = record[names[i]];
    }
    return headers;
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
      const headers = requestHeaders(call.headerRecord);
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
      options.headers = call.headerRecord;
    }
    options.customProtocolIpcBlocked = customProtocolIpcFailed;
    // What JSON leaves out travels as the empty object, as an empty JSON
    // body does on the scheme.
    let payload = toJson(call.payload);
    if (typeof payload !== 'string') {
      payload = '{}';
    }
    // The payload is held to the limit the scheme puts on a request body.
    if (!fitsUtf8(payload, maxCallBytes)) {
      internals.runCallback(call.error, sizeMessage);
      return;
    }
    const envelope = toJson({
      __proto__: null,
      cmd: call.cmd,
      callback: call.callback,
      error: call.error,
      options,
    });
    const payloadMember = ',"payload":';
    if (envelope.length - 1 + payloadMember.length + payload.length + invokeKeyMember.length > maxMessageUnits) {
      throw new TypeErrorType('the command name and options of a call may take '
        + (maxMessageUnits - maxCallBytes) + ' characters');
    }
    if (!ipcPost) {
      throw new Error('the "ipc" message handler is not available');
    }
    // The serialized envelope ends in "}"; the payload and then the key go
    // in as its last members.
    apply(ipcPost, ipcObject, [apply(stringSlice, envelope, [0, -1]) + payloadMember + payload + invokeKeyMember]);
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
    // Headers no transport could send refuse the call at once.
    call.headerRecord = optionHeaders(call.headers);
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
