'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, plain } = require('./harness.js')

test('TrayIcon.new converts the menu, icon and action, and builds from [rid, id]', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:tray|new', [4, 'tray'])
  const events = []
  const tray = await api.tray.TrayIcon.new({
    menu: new api.menu.Menu(2, 'm'),
    icon: new api.image.Image(3),
    tooltip: 't',
    action: (e) => events.push(e),
  })
  assert.ok(tray instanceof api.tray.TrayIcon)
  assert.deepEqual([tray.rid, tray.id], [4, 'tray'])
  const { body } = bridge.calls[0]
  assert.deepEqual(body.options, { menu: [2, 'Menu'], icon: 3, tooltip: 't' })
  bridge.run(Number(body.handler.split(':')[1]), {
    index: 0,
    message: {
      type: 'Click',
      position: { x: 1, y: 2 },
      rect: { position: { x: 3, y: 4 }, size: { width: 5, height: 6 } },
    },
  })
  const [event] = events
  assert.ok(event.position instanceof api.dpi.PhysicalPosition)
  assert.ok(event.rect.position instanceof api.dpi.PhysicalPosition && event.rect.size instanceof api.dpi.PhysicalSize)
  assert.deepEqual(plain(event.rect), { position: { x: 3, y: 4 }, size: { width: 5, height: 6 } })

  await api.tray.TrayIcon.new()
  assert.deepEqual(bridge.calls[1].body.options, {})
})

test('tray members send rid with their arguments; the lookups build or give null', async () => {
  const { api, bridge } = openPage()
  bridge.refuse('plugin:tray|get_by_id', 'plugin tray not found')
  await assert.rejects(api.tray.TrayIcon.getById('x'), (e) => e === 'plugin tray not found')
  bridge.reply('plugin:tray|get_by_id', 6)
  const tray = await api.tray.TrayIcon.getById('t')
  assert.deepEqual([tray.rid, tray.id], [6, 't'])
  bridge.reply('plugin:tray|get_by_id', null)
  assert.equal(await api.tray.TrayIcon.getById('t'), null)
  bridge.calls.length = 0
  const image = new api.image.Image(9)
  const cases = [
    [() => api.tray.TrayIcon.removeById('t'), 'remove_by_id', { id: 't' }],
    [() => tray.setIcon(image), 'set_icon', { rid: 6, icon: 9 }],
    [() => tray.setIcon(), 'set_icon', { rid: 6, icon: null }],
    [() => tray.setNativeIcon('Add'), 'set_native_icon', { rid: 6, icon: 'Add' }],
    [() => tray.setMenu(new api.menu.Menu(2, 'm')), 'set_menu', { rid: 6, menu: [2, 'Menu'] }],
    [() => tray.setMenu(null), 'set_menu', { rid: 6, menu: null }],
    [() => tray.setTooltip('t'), 'set_tooltip', { rid: 6, tooltip: 't' }],
    [() => tray.setTitle('x'), 'set_title', { rid: 6, title: 'x' }],
    [() => tray.setVisible(false), 'set_visible', { rid: 6, visible: false }],
    [() => tray.setTempDirPath('/tmp'), 'set_temp_dir_path', { rid: 6, path: '/tmp' }],
    [() => tray.setIconTemplated(image), 'set_icon_templated', { rid: 6, icon: 9 }],
    [() => tray.setIconAsTemplate(true), 'set_icon_as_template', { rid: 6, asTemplate: true }],
    [() => tray.setIconWithAsTemplate(image, true), 'set_icon_with_as_template', { rid: 6, icon: 9, asTemplate: true }],
    [() => tray.setMenuOnLeftClick(true), 'set_show_menu_on_left_click', { rid: 6, onLeft: true }],
    [() => tray.setShowMenuOnLeftClick(false), 'set_show_menu_on_left_click', { rid: 6, onLeft: false }],
    [() => tray.setShowMenuOnRightClick(true), 'set_show_menu_on_right_click', { rid: 6, onRight: true }],
    [() => tray.showMenu(), 'show_menu', { rid: 6 }],
  ]
  for (const [call] of cases) await call()
  assert.deepEqual(bridge.sent, cases.map(([, command, body]) => [`plugin:tray|${command}`, body]))
})
