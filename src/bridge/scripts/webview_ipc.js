// Web-view layer: window.ipc.postMessage(text) hands the text to the native
// message handler "ipc". The handler and its postMessage are taken now,
// before any script of the page runs: a page that later replaces
// window.webkit or the handler's prototype never sees a bridge message.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers ? handlers.ipc : undefined;
  const post = handler ? handler.postMessage : undefined;
  const apply = Reflect.apply;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        if (!post) {
          throw new Error('the "ipc" message handler is not available');
        }
        return apply(post, handler, [message]);
      },
    }),
  });
})();
