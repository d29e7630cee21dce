// The hand-off from `invoke` to the sender. With the plain page pattern a call message goes to the
// sender unchanged.
;(function () {
  const pattern = window.__SHELL_INTERNALS__.__SHELL_PATTERN__.pattern

  function ipc(message) {
    if (pattern === 'brownfield') {
      window.__SHELL_INTERNALS__.postMessage(message)
    }
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'ipc', { value: Object.freeze(ipc) })
})()
