'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, settle } = require('./harness.js')

test('a web-view window takes the window\'s methods, and the web view\'s it lacks', async () => {
  const { api, bridge } = openPage()
  const ww = api.webviewWindow.getCurrentWebviewWindow()
  assert.ok(ww instanceof api.webviewWindow.WebviewWindow)
  assert.equal(ww.label, 'main')
  await ww.close()
  await ww.setSize(new api.dpi.LogicalSize(1, 2))
  await ww.position()
  await ww.setZoom(2)
  await ww.isMaximized()
  assert.deepEqual(bridge.sent, [
    ['plugin:window|close', { label: 'main' }],
    ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 1, height: 2 } } }],
    ['plugin:webview|webview_position', { label: 'main' }],
    ['plugin:webview|set_webview_zoom', { label: 'main', value: 2 }],
    ['plugin:window|is_maximized', { label: 'main' }],
  ])
})

test('its events target the web-view window; its local events are its own', async () => {
  const { api, bridge } = openPage()
  const ww = api.webviewWindow.getCurrentWebviewWindow()
  await ww.listen('a', () => {})
  await ww.once('b', () => {})
  await ww.onDragDropEvent(() => {})
  assert.deepEqual(bridge.calls.slice(0, 3).map(({ body }) => body.target),
    Array(3).fill({ kind: 'WebviewWindow', label: 'main' }))
  const got = []
  await ww.listen('shell://created', (e) => got.push(e.id))
  await ww.emit('shell://created')
  assert.deepEqual(got, [-1])
})

test('setBackgroundColor sets the window\'s, then the web view\'s, and stops at a refusal', async () => {
  const { api, bridge } = openPage()
  const ww = api.webviewWindow.getCurrentWebviewWindow()
  await ww.setBackgroundColor('#000')
  assert.deepEqual(bridge.sent, [
    ['plugin:window|set_background_color', { label: 'main', value: '#000' }],
    ['plugin:webview|set_webview_background_color', { label: 'main', value: '#000' }],
  ])
  bridge.refuse('plugin:window|set_background_color')
  await assert.rejects(ww.setBackgroundColor('#111'))
  assert.equal(bridge.calls.length, 3)
})

test('a new web-view window sends create_webview_window; the set lists windows', async () => {
  const { api, bridge } = openPage()
  new api.webviewWindow.WebviewWindow('n', { parent: api.window.getCurrentWindow(), onNewWindow: 'allow' })
  await settle()
  assert.deepEqual(bridge.sent, [['plugin:webview|create_webview_window',
    { options: { parent: 'main', label: 'n', onNewWindow: { action: 'allow' } } }]])
  bridge.reply('plugin:window|get_all_windows', ['main', 'x'])
  const all = await api.webviewWindow.getAllWebviewWindows()
  assert.deepEqual(all.map((w) => [w instanceof api.webviewWindow.WebviewWindow, w.label]),
    [[true, 'main'], [true, 'x']])
  assert.equal((await api.webviewWindow.WebviewWindow.getByLabel('x')).label, 'x')
  assert.equal(await api.webviewWindow.WebviewWindow.getByLabel('y'), null)
  assert.equal((await api.webviewWindow.WebviewWindow.getAll()).length, 2)
  assert.equal(bridge.calls.length, 5)
})
