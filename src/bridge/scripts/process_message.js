(function () {
  // Message encoder: binary payloads travel unchanged as octet-stream,
  // anything else as JSON text. Builtins are captured now so that a page
  // replacing them later neither breaks encoding nor sees bridge messages.
  const stringify = JSON.stringify;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const ArrayBufferType = ArrayBuffer;
  const MapType = Map;
  const Uint8ArrayType = Uint8Array;
  const fromEntries = Object.fromEntries;
  const arrayFrom = Array.from;

  function replacer(_key, value) {
    if (value instanceof MapType) {
      return fromEntries(value);
    }
    if (value instanceof Uint8ArrayType) {
      return arrayFrom(value);
    }
    if (value instanceof ArrayBufferType) {
      return arrayFrom(new Uint8ArrayType(value));
    }
    if (value !== null && typeof value === 'object' && '__VANTLE_TO_IPC_KEY__' in value) {
      return value.__VANTLE_TO_IPC_KEY__();
    }
    return value;
  }

  return function processIpcMessage(message) {
    if (message instanceof ArrayBufferType || isView(message) || isArray(message)) {
      return { contentType: 'application/octet-stream', data: message };
    }
    return { contentType: 'application/json', data: stringify(message, replacer) };
  };
})()
