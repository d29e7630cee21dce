// Runs first in every document: tells page script that it runs inside the shell and creates the
// bridge's internals object that every later script adds its members to.
Object.defineProperty(window, 'isShell', { value: true })
if (!('__SHELL_INTERNALS__' in window)) {
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } })
}
