// Root globals: the isVantle flag and the internals object.
'use strict';
Object.defineProperty(window, 'isVantle', { value: true });
if (!('__VANTLE_INTERNALS__' in window)) {
  Object.defineProperty(window, '__VANTLE_INTERNALS__', { value: { plugins: {} } });
}
