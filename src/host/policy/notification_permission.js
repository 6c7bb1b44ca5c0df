// Desktop notifications belong to the application's own pages, and the
// decision is made before any page runs. Run first in every frame, this
// makes what a document reads and asks agree with it:
// - documents of other origins (another site in the window, a cross-origin
//   frame), of which the engine knows nothing until they ask and reads
//   "default" until then, read "denied" from the first line, and a request
//   resolves "denied" without asking anyone. The engine shows nothing of
//   theirs either way;
// - the application's own documents are granted already, and a request
//   resolves "granted" (the engine turns down a request made outside a click
//   or key press, whatever was decided).
(function () {
  'use strict';
  const granted = __TEMPLATE_grantedOrigins__;
  const Notification = self.Notification;
  if (typeof Notification !== 'function') return;
  const own = granted.includes(self.origin);
  const engineRequest = Notification.requestPermission;
  const decided = () => (own ? Notification.permission : 'denied');
  if (!own) {
    Object.defineProperty(Notification, 'permission', {
      get() {
        return 'denied';
      },
      enumerable: true,
      configurable: false,
    });
  }
  Object.defineProperty(Notification, 'requestPermission', {
    value: function requestPermission(callback) {
      const answer = decided();
      if (answer !== 'granted' && answer !== 'denied') return engineRequest.call(Notification, callback);
      const settled = Promise.resolve(answer);
      // The older form takes a callback instead of the promise.
      if (typeof callback === 'function') settled.then(callback);
      return settled;
    },
    writable: false,
    enumerable: true,
    configurable: false,
  });
})();
