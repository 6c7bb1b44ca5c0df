(function () {
  'use strict';
  // Message encoder: binary payloads travel as octet-stream, anything else
  // as JSON text. Builtins are captured now, and types are told apart by
  // their internal slots (a getter that throws on anything else), never by
  // instanceof or a prototype lookup: a page that replaces builtins or
  // Symbol.hasInstance later neither changes encoding nor sees the data.
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const createObject = Object.create;
  const getDescriptor = Object.getOwnPropertyDescriptor;
  const prototypeOf = Object.getPrototypeOf;
  const arrayBufferByteLength = getDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const typedArrayTag = getDescriptor(prototypeOf(Uint8Array.prototype), Symbol.toStringTag).get;
  const mapSize = getDescriptor(Map.prototype, 'size').get;
  const mapEntries = Map.prototype.entries;
  const mapIteratorNext = prototypeOf(new Map().entries()).next;
  const arraySlice = Array.prototype.slice;
  const arrayJoin = Array.prototype.join;
  const Uint8ArrayType = Uint8Array;

  function hasSlot(getter, value) {
    try {
      apply(getter, value, []);
      return true;
    } catch (notThatType) {
      return false;
    }
  }

  const isArrayBuffer = (value) => hasSlot(arrayBufferByteLength, value);
  const isMap = (value) => hasSlot(mapSize, value);
  const isUint8Array = (value) => apply(typedArrayTag, value, []) === 'Uint8Array';
  // An array of the numbers, built without touching Array.prototype.
  const numbersOf = (bytes) => apply(arraySlice, bytes, []);

  function mapToObject(map) {
    const object = createObject(null);
    const entries = apply(mapEntries, map, []);
    for (;;) {
      const step = apply(mapIteratorNext, entries, []);
      if (step.done) {
        return object;
      }
      object[step.value[0]] = step.value[1];
    }
  }

  function replacer(_key, value) {
    if (typeof value !== 'object' || value === null) {
      return value;
    }
    if (isMap(value)) {
      return mapToObject(value);
    }
    if (isUint8Array(value)) {
      return numbersOf(value);
    }
    if (isArrayBuffer(value)) {
      return numbersOf(new Uint8ArrayType(value));
    }
    if ('__VANTLE_TO_IPC_KEY__' in value) {
      return value.__VANTLE_TO_IPC_KEY__();
    }
    return value;
  }

  // The data is always a string, an ArrayBuffer or a view on one: a Blob,
  // File or FormData never becomes a request body, whatever the page did
  // to the builtins. An array travels as its text, as fetch would send it.
  function processIpcMessage(message) {
    if (typeof message === 'object' && message !== null) {
      if (isArrayBuffer(message) || isView(message)) {
        return { contentType: 'application/octet-stream', data: message };
      }
      if (isArray(message)) {
        return { contentType: 'application/octet-stream', data: apply(arrayJoin, message, [',']) };
      }
    }
    return { contentType: 'application/json', data: stringify(message, replacer) };
  }
  // The JSON text of a value as it stands inside a message (binary data as
  // arrays of numbers); undefined for what JSON leaves out.
  Object.defineProperty(processIpcMessage, 'json', { value: (value) => stringify(value, replacer) });
  return processIpcMessage;
})()
