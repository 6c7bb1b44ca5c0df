// Desktop notifications belong to the application's own pages. The engine
// is told their origins before any page runs; of every other origin (another
// site in the window, a cross-origin frame) it knows nothing until that
// document asks, and reads "default" until then. Run first in every frame,
// this makes such a document read the decision from its first line:
// "denied", and a request resolves "denied" without asking anyone. The
// engine shows nothing of theirs either way.
(function () {
  'use strict';
  const granted = __TEMPLATE_grantedOrigins__;
  const Notification = self.Notification;
  if (typeof Notification !== 'function' || granted.includes(self.origin)) return;
  const denied = 'denied';
  Object.defineProperty(Notification, 'permission', {
    get() {
      return denied;
    },
    enumerable: true,
    configurable: false,
  });
  Object.defineProperty(Notification, 'requestPermission', {
    value: function requestPermission(callback) {
      const answer = Promise.resolve(denied);
      // The older form takes a callback instead of the promise.
      if (typeof callback === 'function') answer.then(callback);
      return answer;
    },
    writable: false,
    enumerable: true,
    configurable: false,
  });
})();
