'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage } = require('./harness.js')

test('each app member sends its key with its arguments', async () => {
  const { api, bridge } = openPage()
  const { app } = api
  const cases = [
    [() => app.getName(), 'plugin:app|name', {}],
    [() => app.getVersion(), 'plugin:app|version', {}],
    [() => app.getShellVersion(), 'plugin:app|shell_version', {}],
    [() => app.getIdentifier(), 'plugin:app|identifier', {}],
    [() => app.getBundleType(), 'plugin:app|bundle_type', {}],
    [() => app.supportsMultipleWindows(), 'plugin:app|supports_multiple_windows', {}],
    [() => app.show(), 'plugin:app|app_show', {}],
    [() => app.hide(), 'plugin:app|app_hide', {}],
    [() => app.exit(), 'plugin:app|exit', { code: 0 }],
    [() => app.exit(3), 'plugin:app|exit', { code: 3 }],
    [() => app.fetchDataStoreIdentifiers(), 'plugin:app|fetch_data_store_identifiers', {}],
    [() => app.fetchProfileIdentifiers(), 'plugin:app|fetch_profile_identifiers', {}],
    [() => app.removeDataStore('u'), 'plugin:app|remove_data_store', { uuid: 'u' }],
    [() => app.removeProfile('p'), 'plugin:app|remove_profile', { profileIdentifier: 'p' }],
    [() => app.setDockVisibility(true), 'plugin:app|set_dock_visibility', { visible: true }],
    [() => app.setTheme('dark'), 'plugin:app|set_app_theme', { theme: 'dark' }],
  ]
  for (const [call] of cases) await call()
  assert.deepEqual(bridge.sent, cases.map(([, cmd, body]) => [cmd, body]))
})

test('defaultWindowIcon is an Image of the returned rid, or null', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:app|default_window_icon', 9)
  const icon = await api.app.defaultWindowIcon()
  assert.ok(icon instanceof api.image.Image)
  assert.equal(icon.rid, 9)
  bridge.reply('plugin:app|default_window_icon', null)
  assert.equal(await api.app.defaultWindowIcon(), null)
})

test('onBackButtonPress listens to the app set\'s back-button event', async () => {
  const { api, bridge } = openPage()
  const listener = await api.app.onBackButtonPress(() => {})
  assert.equal(bridge.sent[0][0], 'plugin:app|register_listener')
  assert.equal(bridge.sent[0][1].event, 'back-button')
  assert.equal(listener.event, 'back-button')
  assert.equal(api.app.BundleType.AppImage, 'appimage')
})
