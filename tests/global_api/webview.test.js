'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, settle, plain } = require('./harness.js')

test('the current web view belongs to the current window and costs no command', () => {
  const { api, bridge } = openPage()
  const view = api.webview.getCurrentWebview()
  assert.ok(view instanceof api.webview.Webview)
  assert.ok(view.window instanceof api.window.Window)
  assert.deepEqual([view.label, view.window.label, api.webview.Webview.getCurrent().label], ['main', 'main', 'main'])
  assert.deepEqual(bridge.sent, [])
})

test('all web views, by label', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:webview|get_all_webviews', [{ windowLabel: 'w', label: 'a' }, { windowLabel: 'w', label: 'b' }])
  const views = await api.webview.getAllWebviews()
  assert.deepEqual(views.map((v) => [v.window.label, v.label]), [['w', 'a'], ['w', 'b']])
  assert.equal((await api.webview.Webview.getByLabel('b')).label, 'b')
  assert.equal(await api.webview.Webview.getByLabel('c'), null)
  assert.deepEqual(bridge.sent.map(([cmd]) => cmd), Array(3).fill('plugin:webview|get_all_webviews'))
})

test('a new web view sends create_webview with its window\'s label and reports the outcome', async () => {
  const { api, bridge } = openPage()
  bridge.refuse('plugin:webview|create_webview')
  const window = api.window.getCurrentWindow()
  const view = new api.webview.Webview(window, 'v', { url: 'u', onNewWindow: 'deny' })
  const got = []
  await view.listen('shell://error', (e) => got.push(e.payload))
  await settle()
  assert.deepEqual(bridge.sent, [['plugin:webview|create_webview',
    { windowLabel: 'main', options: { url: 'u', onNewWindow: { action: 'deny' }, label: 'v' } }]])
  assert.deepEqual(got, ['Command plugin:webview|create_webview not allowed by ACL'])
})

test('web view commands send its label; position and size are physical', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:webview|webview_position', { x: 1, y: 2 })
  bridge.reply('plugin:webview|webview_size', { width: 3, height: 4 })
  const view = api.webview.getCurrentWebview()
  const position = await view.position()
  const size = await view.size()
  assert.ok(position instanceof api.dpi.PhysicalPosition && size instanceof api.dpi.PhysicalSize)
  assert.deepEqual(plain([position, size]), [{ x: 1, y: 2 }, { width: 3, height: 4 }])
  const cases = [
    [() => view.close(), 'webview_close', { label: 'main' }],
    [() => view.hide(), 'webview_hide', { label: 'main' }],
    [() => view.show(), 'webview_show', { label: 'main' }],
    [() => view.setFocus(), 'set_webview_focus', { label: 'main' }],
    [() => view.setSize(new api.dpi.LogicalSize(1, 2)), 'set_webview_size',
      { label: 'main', value: { Logical: { width: 1, height: 2 } } }],
    [() => view.setPosition(new api.dpi.LogicalPosition(1, 2)), 'set_webview_position',
      { label: 'main', value: { Logical: { x: 1, y: 2 } } }],
    [() => view.setAutoResize(true), 'set_webview_auto_resize', { label: 'main', value: true }],
    [() => view.setZoom(2), 'set_webview_zoom', { label: 'main', value: 2 }],
    [() => view.setBackgroundColor('#fff'), 'set_webview_background_color', { label: 'main', value: '#fff' }],
    [() => view.reparent(api.window.getCurrentWindow()), 'reparent', { label: 'main', window: 'main' }],
    [() => view.reparent('other'), 'reparent', { label: 'main', window: 'other' }],
    [() => view.clearAllBrowsingData(), 'clear_all_browsing_data', {}],
  ]
  for (const [call] of cases) await call()
  assert.deepEqual(bridge.sent.slice(2), cases.map(([, command, body]) => [`plugin:webview|${command}`, body]))
})

test('web view events are listened with the web view as target', async () => {
  const { api, bridge } = openPage()
  const view = api.webview.getCurrentWebview()
  await view.listen('a', () => {})
  await view.onDragDropEvent(() => {})
  assert.deepEqual(bridge.calls.map(({ body }) => [body.event, body.target]), [
    ['a', { kind: 'Webview', label: 'main' }],
    ...['enter', 'over', 'drop', 'leave'].map((e) => [`shell://drag-${e}`, { kind: 'Webview', label: 'main' }]),
  ])
})
