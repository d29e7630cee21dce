// Drag regions of a window without decorations: a left press on an element marked with
// data-shell-drag-region moves the window, a double press toggles maximise. Clickable elements
// without the mark keep their presses.
const osName = __TEMPLATE_os_name__

const ATTRIBUTE = 'data-shell-drag-region'
const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const CLICKABLE_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])

function isClickable(element) {
  if (CLICKABLE_TAGS.has(element.tagName)) return true
  const editable = element.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') return true
  const tabindex = element.getAttribute('tabindex')
  if (tabindex !== null && tabindex !== '-1') return true
  const role = element.getAttribute('role')
  return role !== null && CLICKABLE_ROLES.has(role)
}

// Walks the press's composed path from the pressed element up; the first element that decides wins.
function isDragRegion(event) {
  const path = event.composedPath()
  const pressed = path[0]
  for (const entry of path) {
    if (!(entry instanceof HTMLElement)) continue
    const value = entry.getAttribute(ATTRIBUTE)
    if (value === null) {
      if (isClickable(entry)) return false
      continue
    }
    if (value === 'false') return false
    if (value === 'deep') return true
    if (value === '' || value === 'true') return entry === pressed
  }
  return false
}

function invoke(cmd) {
  window.__SHELL_INTERNALS__.invoke(cmd)
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
  if (!isDragRegion(event)) return
  // No text cursor or selection starts, and the page's own handlers do not see the press.
  event.preventDefault()
  event.stopImmediatePropagation()
  if (event.detail === 1) return invoke('plugin:window|start_dragging')
  if (osName === 'macos') {
    // There the toggle waits for the button to come up.
    window.addEventListener('mouseup', () => invoke('plugin:window|internal_toggle_maximize'), { once: true })
    return
  }
  invoke('plugin:window|internal_toggle_maximize')
})
