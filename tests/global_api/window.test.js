'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, settle, plain } = require('./harness.js')

const QUERIES = [
  'activityName', 'close', 'isAlwaysOnTop', 'isClosable', 'isDecorated', 'isEnabled', 'isFocused', 'isFullscreen',
  'isMaximizable', 'isMaximized', 'isMinimizable', 'isMinimized', 'isResizable', 'isVisible', 'minimize',
  'scaleFactor', 'sceneIdentifier', 'startDragging', 'theme', 'title', 'toggleMaximize', 'center', 'maximize',
  'unmaximize', 'unminimize', 'show', 'hide', 'destroy', 'setFocus',
]
const SETTERS = [
  'setResizable', 'setEnabled', 'setMaximizable', 'setMinimizable', 'setClosable', 'setTitle', 'setDecorations',
  'setShadow', 'setEffects', 'setAlwaysOnTop', 'setAlwaysOnBottom', 'setContentProtected', 'setFullscreen',
  'setFullscreenOnMonitor', 'setSimpleFullscreen', 'setFocusable', 'setSkipTaskbar', 'setCursorGrab',
  'setCursorVisible', 'setCursorIcon', 'setBackgroundColor', 'setIgnoreCursorEvents', 'startResizeDragging',
  'setBadgeCount', 'setBadgeLabel', 'setProgressBar', 'setVisibleOnAllWorkspaces', 'setTitleBarStyle', 'setTheme',
]
const snake = (name) => name.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase())

test('the current window is "main" and costs no command', () => {
  const { api, bridge } = openPage()
  const current = api.window.getCurrentWindow()
  assert.ok(current instanceof api.window.Window)
  assert.equal(current.label, 'main')
  assert.equal(api.window.Window.getCurrent().label, 'main')
  assert.deepEqual(bridge.sent, [])
})

test('queries and actions send {label}, setters {label, value}, under the snake-case key', async () => {
  const { api, bridge } = openPage()
  const w = api.window.getCurrentWindow()
  for (const name of QUERIES) await w[name]()
  for (const name of SETTERS) await w[name](name)
  assert.deepEqual(bridge.sent, [
    ...QUERIES.map((name) => [`plugin:window|${snake(name)}`, { label: 'main' }]),
    ...SETTERS.map((name) => [`plugin:window|${snake(name)}`, { label: 'main', value: name }]),
  ])
})

test('setters that convert their value', async () => {
  const { api, bridge } = openPage()
  const { LogicalSize, PhysicalPosition, Size } = api.dpi
  const w = api.window.getCurrentWindow()
  const size = new LogicalSize(3, 4)
  const cases = [
    [() => w.clearEffects(), 'set_effects', null],
    [() => w.requestUserAttention(api.window.UserAttentionType.Critical), 'request_user_attention',
      { type: 'Critical' }],
    [() => w.requestUserAttention(2), 'request_user_attention', { type: 'Informational' }],
    [() => w.requestUserAttention(), 'request_user_attention', null],
    [() => w.setSize(size), 'set_size', { Logical: { width: 3, height: 4 } }],
    [() => w.setSize(new Size(size)), 'set_size', { Logical: { width: 3, height: 4 } }],
    [() => w.setMinSize(size), 'set_min_size', { Logical: { width: 3, height: 4 } }],
    [() => w.setMinSize(), 'set_min_size', null],
    [() => w.setMaxSize(null), 'set_max_size', null],
    [() => w.setSizeConstraints({ minWidth: 0, maxWidth: 800 }), 'set_size_constraints',
      { minWidth: null, minHeight: null, maxWidth: { Logical: 800 }, maxHeight: null }],
    [() => w.setPosition(new PhysicalPosition(1, 2)), 'set_position', { Physical: { x: 1, y: 2 } }],
    [() => w.setCursorPosition(new PhysicalPosition(5, 6)), 'set_cursor_position', { Physical: { x: 5, y: 6 } }],
    [() => w.setIcon(new api.image.Image(7)), 'set_icon', 7],
    [() => w.setIcon('icon.png'), 'set_icon', 'icon.png'],
    [() => w.setOverlayIcon(new api.image.Image(8)), 'set_overlay_icon', 8],
  ]
  for (const [call] of cases) await call()
  assert.deepEqual(bridge.sent,
    cases.map(([, command, value]) => [`plugin:window|${command}`, { label: 'main', value }]))
  await w.setOverlayIcon()
  assert.deepEqual(bridge.calls.at(-1).body, { label: 'main' })
})

test('positions, sizes and monitors come back as physical values', async () => {
  const { api, bridge } = openPage()
  const { PhysicalPosition, PhysicalSize } = api.dpi
  const monitor = {
    name: 'm', scaleFactor: 2, position: { x: 1, y: 2 }, size: { width: 3, height: 4 },
    workArea: { position: { x: 5, y: 6 }, size: { width: 7, height: 8 } },
  }
  bridge.reply('plugin:window|inner_position', { x: 1, y: 2 }).reply('plugin:window|outer_position', { x: 3, y: 4 })
  bridge.reply('plugin:window|inner_size', { width: 5, height: 6 })
  bridge.reply('plugin:window|outer_size', { width: 7, height: 8 })
  bridge.reply('plugin:window|cursor_position', { x: 9, y: 10 })
  bridge.reply('plugin:window|available_monitors', [monitor, monitor]).reply('plugin:window|current_monitor', monitor)
  bridge.reply('plugin:window|primary_monitor', null).reply('plugin:window|monitor_from_point', monitor)
  const w = api.window.getCurrentWindow()
  const values = [await w.innerPosition(), await w.outerPosition(), await w.innerSize(), await w.outerSize(),
    await api.window.cursorPosition()]
  assert.deepEqual(values.map((v) => v.constructor), [PhysicalPosition, PhysicalPosition, PhysicalSize, PhysicalSize,
    PhysicalPosition])
  assert.deepEqual(plain(values), [{ x: 1, y: 2 }, { x: 3, y: 4 }, { width: 5, height: 6 }, { width: 7, height: 8 },
    { x: 9, y: 10 }])

  const monitors = [...(await api.window.availableMonitors()), await api.window.currentMonitor(),
    await api.window.monitorFromPoint(1, 2)]
  for (const m of monitors) {
    assert.ok(m.position instanceof PhysicalPosition && m.workArea.position instanceof PhysicalPosition)
    assert.ok(m.size instanceof PhysicalSize && m.workArea.size instanceof PhysicalSize)
    assert.deepEqual(plain(m), monitor)
  }
  assert.equal(await api.window.primaryMonitor(), null)
  assert.deepEqual(bridge.sent.slice(5), [
    ['plugin:window|available_monitors', {}],
    ['plugin:window|current_monitor', {}],
    ['plugin:window|monitor_from_point', { x: 1, y: 2 }],
    ['plugin:window|primary_monitor', {}],
  ])
})

test('a new window sends create and reports it by a local event; skip sends nothing', async () => {
  const { api, bridge } = openPage()
  bridge.refuse('plugin:window|create')
  const w = new api.window.Window('x', { parent: api.window.getCurrentWindow(), title: 't' })
  const got = []
  await w.listen('shell://error', (e) => got.push(plain(e)))
  await settle()
  assert.deepEqual(bridge.sent, [['plugin:window|create', { options: { parent: 'main', title: 't', label: 'x' } }]])
  assert.deepEqual(got,
    [{ event: 'shell://error', id: -1, payload: 'Command plugin:window|create not allowed by ACL' }])

  const created = []
  bridge.reply('plugin:window|create', null)
  const y = new api.window.Window('y', { parent: 'p' })
  y.once('shell://created', (e) => created.push(e.event))
  await settle()
  assert.deepEqual(bridge.sent[1], ['plugin:window|create', { options: { parent: 'p', label: 'y' } }])
  assert.deepEqual(created, ['shell://created'])

  new api.window.Window('z', { skip: true })
  assert.equal(bridge.calls.length, 2)
})

test('local listeners: unlisten removes its own entry once; emit calls them in order', async () => {
  const { api, bridge } = openPage()
  const w = new api.window.Window('w', { skip: true })
  const got = []
  const h = (e) => got.push(e.payload)
  const first = await w.listen('shell://created', h)
  await w.listen('shell://created', h)
  first()
  first()
  await w.emit('shell://created', 1)
  await w.emitTo('any', 'shell://created', 2)
  assert.deepEqual(got, [1, 2])
  assert.deepEqual(bridge.sent, [])
  const other = new api.window.Window('w', { skip: true })
  await other.emit('shell://created', 3)
  assert.deepEqual(got, [1, 2])
})

test('other events go to the event set, listened with the window as target', async () => {
  const { api, bridge } = openPage()
  const w = api.window.getCurrentWindow()
  await w.listen('a', () => {})
  await w.once('b', () => {})
  await w.emit('c', 1)
  await w.emitTo('main', 'd', 2)
  assert.deepEqual(bridge.calls.map(({ cmd, body }) => [cmd, body.event, body.target]), [
    ['plugin:event|listen', 'a', { kind: 'Window', label: 'main' }],
    ['plugin:event|listen', 'b', { kind: 'Window', label: 'main' }],
    ['plugin:event|emit', 'c', undefined],
    ['plugin:event|emit_to', 'd', { kind: 'AnyLabel', label: 'main' }],
  ])
  assert.ok(!Object.keys(api.window.Window.prototype).includes('listen'))
})

test('windows by label and the focused window', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:window|get_all_windows', ['a', 'b', 'c'])
  bridge.reply('plugin:window|is_focused', (args) => args.label === 'b')
  const all = await api.window.getAllWindows()
  assert.deepEqual(all.map((w) => w.label), ['a', 'b', 'c'])
  assert.equal((await api.window.Window.getByLabel('c')).label, 'c')
  assert.equal(await api.window.Window.getByLabel('nope'), null)
  bridge.calls.length = 0
  assert.equal((await api.window.Window.getFocusedWindow()).label, 'b')
  assert.deepEqual(bridge.sent, [
    ['plugin:window|get_all_windows', {}],
    ['plugin:window|is_focused', { label: 'a' }],
    ['plugin:window|is_focused', { label: 'b' }],
  ])
  bridge.reply('plugin:window|is_focused', false)
  assert.equal(await api.window.Window.getFocusedWindow(), null)
  assert.equal(bridge.calls.length, 3 + 4)
})

test('resize, move and scale events carry physical values', async () => {
  const { api, bridge } = openPage()
  const { PhysicalPosition, PhysicalSize } = api.dpi
  const w = api.window.getCurrentWindow()
  const got = []
  await w.onResized((e) => got.push(e.payload))
  await w.onMoved((e) => got.push(e.payload))
  await w.onScaleChanged((e) => got.push(e.payload))
  await w.onThemeChanged((e) => got.push(e.payload))
  bridge.emitEvent('shell://resize', { width: 1, height: 2 })
  bridge.emitEvent('shell://move', { x: 3, y: 4 })
  bridge.emitEvent('shell://scale-change', { scaleFactor: 2, size: { width: 5, height: 6 } })
  bridge.emitEvent('shell://theme-changed', 'dark')
  assert.ok(got[0] instanceof PhysicalSize && got[1] instanceof PhysicalPosition && got[2].size instanceof PhysicalSize)
  assert.deepEqual(plain(got), [
    { width: 1, height: 2 }, { x: 3, y: 4 }, { scaleFactor: 2, size: { width: 5, height: 6 } },
    'dark'])
})

test('focus changes and drag-and-drop: one handler, one combined unlisten', async () => {
  const { api, bridge } = openPage()
  let next = 20
  bridge.reply('plugin:event|listen', () => next++)
  const w = api.window.getCurrentWindow()
  const got = []
  const unlistenFocus = await w.onFocusChanged((e) => got.push(e.payload))
  bridge.emitEvent('shell://focus', null)
  bridge.emitEvent('shell://blur', null)
  const unlistenDrag = await w.onDragDropEvent((e) => got.push(plain(e.payload)))
  assert.deepEqual(bridge.calls.map(({ body }) => body.event), ['shell://focus', 'shell://blur', 'shell://drag-enter',
    'shell://drag-over', 'shell://drag-drop', 'shell://drag-leave'])
  bridge.emitEvent('shell://drag-enter', { paths: ['p'], position: { x: 1, y: 2 } })
  bridge.emitEvent('shell://drag-over', { position: { x: 3, y: 4 } })
  bridge.emitEvent('shell://drag-drop', { paths: ['p'], position: { x: 5, y: 6 } })
  bridge.emitEvent('shell://drag-leave', null)
  assert.deepEqual(got, [true, false,
    { type: 'enter', paths: ['p'], position: { x: 1, y: 2 } },
    { type: 'over', position: { x: 3, y: 4 } },
    { type: 'drop', paths: ['p'], position: { x: 5, y: 6 } },
    { type: 'leave' }])
  await unlistenFocus()
  await unlistenDrag()
  assert.deepEqual(bridge.unregisteredListeners.map(([, id]) => id).sort(), [20, 21, 22, 23, 24, 25])
})

test('a close request destroys the window unless the handler prevents it', async () => {
  const { api, bridge } = openPage()
  const w = api.window.getCurrentWindow()
  let prevent = true
  const seen = []
  await w.onCloseRequested((e) => {
    seen.push([e instanceof api.window.CloseRequestedEvent, e.event, e.id, e.isPreventDefault()])
    if (prevent) e.preventDefault()
  })
  await bridge.emitEvent('shell://close-requested', null, 4)
  prevent = false
  await bridge.emitEvent('shell://close-requested', null, 5)
  assert.deepEqual(seen, [[true, 'shell://close-requested', 4, false], [true, 'shell://close-requested', 5, false]])
  assert.deepEqual(bridge.sent.slice(1), [['plugin:window|destroy', { label: 'main' }]])
})

test('the window enumerations', () => {
  const { Effect, EffectState, ProgressBarStatus, UserAttentionType } = openPage().api.window
  assert.equal(Object.keys(Effect).length, 27)
  assert.equal(Effect.AppearanceBased, 'appearanceBased')
  assert.equal(Effect.FullScreenUI, 'fullScreenUI')
  assert.equal(EffectState.FollowsWindowActiveState, 'followsWindowActiveState')
  assert.deepEqual(plain(ProgressBarStatus), { None: 'none', Normal: 'normal', Indeterminate: 'indeterminate',
    Paused: 'paused', Error: 'error' })
  assert.deepEqual([UserAttentionType.Critical, UserAttentionType[2]], [1, 'Informational'])
})
