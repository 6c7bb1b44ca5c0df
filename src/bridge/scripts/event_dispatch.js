// Event dispatch: the native side calls this function to hand one event to
// the page listeners with the given ids, in their order.
(function () {
  'use strict';
  const runCallback = window.__VANTLE_INTERNALS__.runCallback;
  const registryName = __TEMPLATE_listeners_object__;
  Object.defineProperty(window, __TEMPLATE_listeners_function__, {
    value: function (eventData, ids) {
      const registry = window[registryName];
      const listeners = (registry && registry[eventData.event]) || [];
      for (let i = 0; i < ids.length; i += 1) {
        const id = ids[i];
        const listener = listeners[id];
        if (listener) {
          eventData.id = id;
          runCallback(listener.handlerId, eventData);
        }
      }
    },
  });
})();
