'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage } = require('./harness.js')

const KINDS = [['MenuItem', 'MenuItem'], ['CheckMenuItem', 'Check'], ['IconMenuItem', 'Icon'],
  ['PredefinedMenuItem', 'Predefined'], ['Submenu', 'Submenu'], ['Menu', 'Menu']]

test('new() sends the kind, the options and a handler channel, and builds from [rid, id]', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:menu|new', [3, 'id3'])
  for (const [name, kind] of KINDS) {
    const item = await api.menu[name].new({ text: 't' })
    assert.ok(item instanceof api.menu[name], name)
    assert.ok(item instanceof api.core.Resource)
    assert.deepEqual([item.rid, item.id, item.kind, api.menu[name].name], [3, 'id3', kind, name])
  }
  assert.deepEqual(bridge.calls.map(({ body }) => [body.kind, body.options, typeof body.handler]),
    KINDS.map(([, kind]) => [kind, { text: 't' }, 'string']))
  assert.match(bridge.sent[0][1].handler, /^__CHANNEL__:\d+$/)
})

test('new() turns the action into the channel\'s handler and converts icons and items', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:menu|new', [1, 'a'])
  const clicked = []
  const existing = new api.menu.MenuItem(7, 'e')
  await api.menu.Submenu.new({
    action: (id) => clicked.push(id),
    icon: new api.image.Image(5),
    item: { About: { icon: new api.image.Image(6) } },
    items: [
      existing,
      { text: 'x', action: () => {} },
      { text: 'sub', icon: new api.image.Image(8), items: [existing] },
      { text: 'plain' },
    ],
  })
  const { body, args } = bridge.calls[0]
  assert.deepEqual(body.options.icon, 5)
  assert.deepEqual(body.options.item, { About: { icon: 6 } })
  assert.ok(!('action' in body.options))
  assert.deepEqual(body.options.items[0], [7, 'MenuItem'])
  assert.match(body.options.items[1].handler, /^__CHANNEL__:\d+$/)
  assert.deepEqual(body.options.items.slice(2), [{ text: 'sub', icon: 8, items: [[7, 'MenuItem']] }, { text: 'plain' }])
  const channelId = Number(body.handler.split(':')[1])
  bridge.run(channelId, { index: 0, message: 'clicked' })
  assert.deepEqual(clicked, ['clicked'])
  assert.equal(args.handler.id, channelId)
})

test('each class has exactly its methods, sending rid (and kind) with its arguments', async () => {
  const { api, bridge } = openPage()
  const methods = {
    MenuItem: ['text', 'setText', 'isEnabled', 'setEnabled', 'setAccelerator'],
    CheckMenuItem: ['text', 'setText', 'isEnabled', 'setEnabled', 'setAccelerator', 'isChecked', 'setChecked'],
    IconMenuItem: ['text', 'setText', 'isEnabled', 'setEnabled', 'setAccelerator', 'setIcon'],
    PredefinedMenuItem: ['text', 'setText'],
    Submenu: ['text', 'setText', 'isEnabled', 'setEnabled', 'setIcon', 'append', 'prepend', 'insert', 'remove',
      'removeAt', 'items', 'get', 'popup', 'setAsWindowsMenuForNSApp', 'setAsHelpMenuForNSApp'],
    Menu: ['append', 'prepend', 'insert', 'remove', 'removeAt', 'items', 'get', 'popup', 'setAsAppMenu',
      'setAsWindowMenu'],
  }
  for (const [name, list] of Object.entries(methods)) {
    const own = Object.getOwnPropertyNames(api.menu[name].prototype).filter((m) => m !== 'constructor')
    assert.deepEqual(own.sort(), [...list].sort(), name)
  }
  const check = new api.menu.CheckMenuItem(1, 'c')
  const icon = new api.menu.IconMenuItem(2, 'i')
  await check.text()
  await check.setText('T')
  await check.setEnabled(false)
  await check.setAccelerator('Ctrl+A')
  await check.isChecked()
  await check.setChecked(true)
  await icon.setIcon(new api.image.Image(9))
  assert.deepEqual(bridge.sent, [
    ['plugin:menu|text', { rid: 1, kind: 'Check' }],
    ['plugin:menu|set_text', { rid: 1, kind: 'Check', text: 'T' }],
    ['plugin:menu|set_enabled', { rid: 1, kind: 'Check', enabled: false }],
    ['plugin:menu|set_accelerator', { rid: 1, kind: 'Check', accelerator: 'Ctrl+A' }],
    ['plugin:menu|is_checked', { rid: 1 }],
    ['plugin:menu|set_checked', { rid: 1, checked: true }],
    ['plugin:menu|set_icon', { rid: 2, kind: 'Icon', icon: 9 }],
  ])
})

test('containers: items in and out, as item objects of their kind', async () => {
  const { api, bridge } = openPage()
  const menu = new api.menu.Menu(1, 'm')
  const item = new api.menu.MenuItem(2, 'x')
  bridge.reply('plugin:menu|items', [[2, 'x', 'MenuItem'], [3, 'c', 'Check'], [4, 's', 'Submenu']])
  bridge.reply('plugin:menu|remove_at', [3, 'c', 'Check']).reply('plugin:menu|get', null)
  await menu.append(item)
  await menu.prepend([item, { text: 'new' }])
  await menu.insert(item, 1)
  await menu.remove(item)
  const removed = await menu.removeAt(1)
  const items = await menu.items()
  assert.equal(await menu.get('nope'), null)
  await menu.popup(new api.dpi.LogicalPosition(1, 2), api.window.getCurrentWindow())
  await menu.popup()
  assert.ok(removed instanceof api.menu.CheckMenuItem)
  assert.deepEqual(items.map((i) => [i.constructor.name, i.rid, i.id]), [
    ['MenuItem', 2, 'x'], ['CheckMenuItem', 3, 'c'],
    ['Submenu', 4, 's']])
  assert.deepEqual(bridge.sent, [
    ['plugin:menu|append', { rid: 1, kind: 'Menu', items: [[2, 'MenuItem']] }],
    ['plugin:menu|prepend', { rid: 1, kind: 'Menu', items: [[2, 'MenuItem'], { text: 'new' }] }],
    ['plugin:menu|insert', { rid: 1, kind: 'Menu', items: [[2, 'MenuItem']], position: 1 }],
    ['plugin:menu|remove', { rid: 1, kind: 'Menu', item: [2, 'MenuItem'] }],
    ['plugin:menu|remove_at', { rid: 1, kind: 'Menu', position: 1 }],
    ['plugin:menu|items', { rid: 1, kind: 'Menu' }],
    ['plugin:menu|get', { rid: 1, kind: 'Menu', id: 'nope' }],
    ['plugin:menu|popup', { rid: 1, kind: 'Menu', window: 'main', at: { Logical: { x: 1, y: 2 } } }],
    ['plugin:menu|popup', { rid: 1, kind: 'Menu', window: null, at: null }],
  ])
})

test('the application and window menus, the default menu and the app-menu roles', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:menu|create_default', [1, 'd']).reply('plugin:menu|set_as_app_menu', [5, 'old'])
  bridge.reply('plugin:menu|set_as_window_menu', null)
  const menu = await api.menu.Menu.default()
  assert.ok(menu instanceof api.menu.Menu)
  const previous = await menu.setAsAppMenu()
  assert.deepEqual([previous instanceof api.menu.Menu, previous.rid, previous.id], [true, 5, 'old'])
  assert.equal(await menu.setAsWindowMenu(api.window.getCurrentWindow()), null)
  const sub = new api.menu.Submenu(2, 's')
  await sub.setAsWindowsMenuForNSApp()
  await sub.setAsHelpMenuForNSApp()
  assert.deepEqual(bridge.sent, [
    ['plugin:menu|create_default', {}],
    ['plugin:menu|set_as_app_menu', { rid: 1 }],
    ['plugin:menu|set_as_window_menu', { rid: 1, window: 'main' }],
    ['plugin:menu|set_as_windows_menu_for_nsapp', { rid: 2 }],
    ['plugin:menu|set_as_help_menu_for_nsapp', { rid: 2 }],
  ])
})

test('itemFromKind picks the class by kind, MenuItem for anything else; NativeIcon names itself', () => {
  const { menu } = openPage().api
  const made = [[1, 'a', 'Check'], [2, 'b', 'Icon'], [3, 'c', 'Predefined'], [4, 'd', 'Submenu'], [5, 'e', 'Other']]
    .map((triple) => menu.itemFromKind(triple))
  assert.deepEqual(made.map((i) => [i.constructor.name, i.rid, i.id]), [
    ['CheckMenuItem', 1, 'a'], ['IconMenuItem', 2, 'b'],
    ['PredefinedMenuItem', 3, 'c'], ['Submenu', 4, 'd'], ['MenuItem', 5, 'e']])
  assert.equal(Object.keys(menu.NativeIcon).length, 56)
  assert.ok(Object.entries(menu.NativeIcon).every(([name, text]) => name === text))
})
