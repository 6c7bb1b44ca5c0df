// Call router: __VANTLE_INTERNALS__.ipc(message). The "brownfield" pattern
// passes every message straight to the transport.
(function () {
  'use strict';
  const internals = window.__VANTLE_INTERNALS__;
  const pattern = internals.__VANTLE_PATTERN__.pattern;
  function ipc(message) {
    if (pattern !== 'brownfield') {
      throw new Error('unsupported IPC pattern "' + pattern + '"');
    }
    return internals.postMessage(message);
  }
  Object.defineProperty(internals, 'ipc', { value: Object.freeze(ipc) });
})();
