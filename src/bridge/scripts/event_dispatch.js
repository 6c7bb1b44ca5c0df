// Event dispatch: the native side calls this function to hand one event to
// the page listeners with the given ids, in their order.
(function () {
  const internals = window.__VANTLE_INTERNALS__;
  const registryName = __TEMPLATE_listeners_object__;
  Object.defineProperty(window, __TEMPLATE_listeners_function__, {
    value: function (eventData, ids) {
      const registry = window[registryName];
      const listeners = (registry && registry[eventData.event]) || [];
      for (const id of ids) {
        const listener = listeners[id];
        if (listener) {
          eventData.id = id;
          internals.runCallback(listener.handlerId, eventData);
        }
      }
    },
  });
})();
