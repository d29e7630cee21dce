// The bridge's core: local URLs, the callback registry and `invoke`. The shell writes in the
// system's name and the scheme of its local hosts.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__SHELL_INTERNALS__

  function define(name, value) {
    Object.defineProperty(internals, name, { value })
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  const callbacks = new Map()

  // Numbers are drawn from the cryptographic generator a batch at a time: every call takes two,
  // and one draw serves many calls.
  const drawn = new Uint32Array(64)
  let left = 0

  function freshId() {
    let id
    // A number still in use would hand one call's reply to another: draw again.
    do {
      if (left === 0) {
        window.crypto.getRandomValues(drawn)
        left = drawn.length
      }
      id = drawn[--left]
    } while (callbacks.has(id))
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    const id = freshId()
    callbacks.set(id, (value) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(value)
    })
    return id
  }

  function runCallback(id, value) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(value)
    } else {
      console.warn(
        `[shell] No callback is registered under the id ${id}; its reply is dropped. ` +
          'This happens when the page was reloaded while a command was running.'
      )
    }
  }

  // Calls made before the sender exists wait here and go out in order once it does.
  const pending = []
  let pendingTimer = null

  function sendWhenReady(send) {
    if ('ipc' in internals) {
      send()
      return
    }
    pending.push(send)
    if (pendingTimer === null) {
      pendingTimer = setInterval(() => {
        if (!('ipc' in internals)) return
        clearInterval(pendingTimer)
        pendingTimer = null
        for (const queued of pending.splice(0)) queued()
      }, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        resolve(value)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((value) => {
        reject(value)
        unregisterCallback(callback)
      }, true)
      sendWhenReady(() => {
        try {
          internals.ipc({ cmd, callback, error, payload, options })
        } catch (e) {
          // Nothing was sent (the arguments could not be encoded): no reply will come for these.
          unregisterCallback(callback)
          unregisterCallback(error)
          reject(e)
        }
      })
    })
  }

  define('convertFileSrc', convertFileSrc)
  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)
  define('invoke', invoke)
})()
