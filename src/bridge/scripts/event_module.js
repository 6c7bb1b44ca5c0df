// Event module: removal of a page listener's handler. The listener record
// stays in the registry; only its callback is dropped.
'use strict';
const listenersObjectName = __TEMPLATE_listeners_object__;
function unregisterListener(event, eventId) {
  const registry = window[listenersObjectName] || {};
  const listeners = registry[event];
  const listener = listeners ? listeners[eventId] : undefined;
  if (listener) {
    window.__VANTLE_INTERNALS__.unregisterCallback(listener.handlerId);
  }
}
Object.defineProperty(window, '__VANTLE_EVENT_PLUGIN_INTERNALS__', {
  value: { unregisterListener },
});
