// Pattern: a deep-frozen copy of the bridge pattern object.
(function () {
  'use strict';
  function deepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name];
      if (value !== null && typeof value === 'object') {
        deepFreeze(value);
      }
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window.__VANTLE_INTERNALS__, '__VANTLE_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__),
  });
})();
