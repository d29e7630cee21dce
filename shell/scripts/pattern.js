// The page pattern the shell announces: a deeply frozen object.
;(function () {
  function deepFreeze(object) {
    for (const value of Object.values(object)) {
      if (value !== null && (typeof value === 'object' || typeof value === 'function')) {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, '__SHELL_PATTERN__', {
    value: deepFreeze({ pattern: 'brownfield' })
  })
})()
