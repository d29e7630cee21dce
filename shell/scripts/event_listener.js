// Runs the page's event listeners for one event that the shell delivers: for each listener id, in
// order, the listener registered under it for the event gets the event data with its own id.
;(function () {
  const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key)

  function runListeners(eventData, ids) {
    const listeners = window.__internal_unstable_listeners_object_id__
    if (!listeners || !hasOwn(listeners, eventData.event)) return
    const entry = listeners[eventData.event]
    for (const id of ids) {
      if (hasOwn(entry, id)) {
        eventData.id = id
        window.__SHELL_INTERNALS__.runCallback(entry[id].handlerId, eventData)
      }
    }
  }

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', { value: runListeners })
})()
