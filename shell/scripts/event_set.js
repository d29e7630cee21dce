// The event set's page side: drops the callback of a listener that the page stops listening to.
// The listener's record stays until the shell removes it.
const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key)

function unregisterListener(event, eventId) {
  const listeners = window.__internal_unstable_listeners_object_id__
  if (!listeners || !hasOwn(listeners, event)) return
  const entry = listeners[event]
  if (hasOwn(entry, eventId)) {
    window.__SHELL_INTERNALS__.unregisterCallback(entry[eventId].handlerId)
  }
}

Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', { value: { unregisterListener } })
