// Web-view layer: window.ipc.postMessage(text) hands the text to the native
// message handler "ipc". The handler is looked up once, so a page that later
// replaces window.webkit cannot intercept bridge messages.
(function () {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers ? handlers.ipc : undefined;
  const apply = Reflect.apply;
  const post = handler ? handler.postMessage : undefined;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        if (post) {
          return apply(post, handler, [message]);
        }
        return window.webkit.messageHandlers.ipc.postMessage(message);
      },
    }),
  });
})();
