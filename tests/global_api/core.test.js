'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, plain } = require('./harness.js')

test('the API object: twelve frozen namespaces without prototype, in order, under two names', () => {
  const { api, page } = openPage()
  assert.equal(page.__SHELL_IIFE__, api)
  assert.deepEqual(Object.keys(api), [
    'app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview', 'webviewWindow', 'window',
  ])
  for (const ns of Object.values(api)) {
    assert.ok(Object.isFrozen(ns))
    assert.equal(Object.getPrototypeOf(ns), null)
  }
  assert.throws(() => { api.core.invoke = null }, { name: 'TypeError' })
  assert.ok(Object.getOwnPropertyDescriptor(page, '__SHELL__').writable)
})

test('invoke, transformCallback and convertFileSrc forward to the bridge with their defaults', async () => {
  const { api, bridge } = openPage()
  bridge.reply('c', 7)
  assert.equal(await api.core.invoke('c'), 7)
  await api.core.invoke('d', { a: 1 }, { headers: { X: 'y' } })
  assert.deepEqual(bridge.calls.map(({ cmd, body, options }) => [cmd, body, plain(options ?? null)]), [
    ['c', {}, null],
    ['d', { a: 1 }, { headers: { X: 'y' } }],
  ])
  const id = api.core.transformCallback((v) => v * 2)
  assert.equal(bridge.run(id, 4), 8)
  assert.equal(api.core.convertFileSrc('a b'), 'http://asset.localhost/a%20b')
  assert.equal(api.core.convertFileSrc('x', 'ipc'), 'http://ipc.localhost/x')
})

test('a refusal rejects the member with the error value unchanged', async () => {
  const { api, bridge } = openPage()
  bridge.refuse('plugin:window|check_permissions')
  await assert.rejects(api.core.checkPermissions('window'),
    (e) => e === 'Command plugin:window|check_permissions not allowed by ACL')
  await api.core.requestPermissions('app')
  assert.deepEqual(bridge.sent, [
    ['plugin:window|check_permissions', {}],
    ['plugin:app|request_permissions', {}],
  ])
})

test('isShell reads the page flag', () => {
  assert.equal(openPage().api.core.isShell(), false)
  assert.equal(openPage({ fixed: true }).api.core.isShell(), true)
})

test('a channel hands messages over in index order and unregisters after the end marker', () => {
  const { api, bridge } = openPage()
  const got = []
  const channel = new api.core.Channel((m) => got.push(m))
  bridge.run(channel.id, { index: 1, message: 'b' })
  assert.deepEqual(got, [])
  bridge.run(channel.id, { index: 0, message: 'a' })
  assert.deepEqual(got, ['a', 'b'])
  assert.ok(bridge.callbacks.has(channel.id))
  bridge.run(channel.id, { index: 2, end: true })
  assert.ok(!bridge.callbacks.has(channel.id))
  assert.equal(JSON.stringify({ c: channel }), `{"c":"__CHANNEL__:${channel.id}"}`)
  assert.equal(channel[api.core.SERIALIZE_TO_IPC_FN](), `__CHANNEL__:${channel.id}`)
  assert.equal(api.core.SERIALIZE_TO_IPC_FN, '__SHELL_TO_IPC_KEY__')
})

test('an early end marker waits for the messages before it', () => {
  const { api, bridge } = openPage()
  const got = []
  const channel = new api.core.Channel()
  channel.onmessage = (m) => got.push(m)
  bridge.run(channel.id, { index: 1, end: true })
  assert.ok(bridge.callbacks.has(channel.id))
  bridge.run(channel.id, { index: 0, message: 'only' })
  assert.deepEqual(got, ['only'])
  assert.ok(!bridge.callbacks.has(channel.id))
})

test('a failing channel handler does not stop the channel; its error is thrown from a microtask', () => {
  const { api, bridge, page } = openPage()
  const thrown = []
  page.queueMicrotask = (task) => {
    try {
      task()
    } catch (e) {
      thrown.push(e.message)
    }
  }
  const got = []
  const channel = new api.core.Channel(function (m) {
    got.push([m, this === channel])
    if (m === 'a') throw new Error('handler failed')
  })
  bridge.run(channel.id, { index: 1, message: 'b' })
  bridge.run(channel.id, { index: 0, message: 'a' })
  assert.deepEqual(got, [['a', true], ['b', true]])
  assert.deepEqual(thrown, ['handler failed'])
})

test('addPluginListener registers a channel, falls back to the old key, and unregisters', async () => {
  const { api, bridge } = openPage()
  const listener = await api.core.addPluginListener('app', 'back-button', () => {})
  const [[cmd, body]] = bridge.sent
  assert.equal(cmd, 'plugin:app|register_listener')
  assert.deepEqual(body, { event: 'back-button', handler: `__CHANNEL__:${listener.channelId}` })
  assert.deepEqual([listener.plugin, listener.event], ['app', 'back-button'])
  await listener.unregister()
  assert.deepEqual(bridge.sent[1],
    ['plugin:app|remove_listener', { event: 'back-button', channelId: listener.channelId }])

  const other = openPage()
  other.bridge.refuse('plugin:x|register_listener')
  const fallback = await other.api.core.addPluginListener('x', 'e', () => {})
  assert.deepEqual(other.bridge.sent.map(([c]) => c), ['plugin:x|register_listener', 'plugin:x|registerListener'])
  assert.deepEqual(other.bridge.sent[1][1], { event: 'e', handler: `__CHANNEL__:${fallback.channelId}` })
  other.bridge.refuse('plugin:x|registerListener', 'second')
  await assert.rejects(other.api.core.addPluginListener('x', 'e', () => {}), (e) => e === 'second')
})

test('a resource keeps its rid read-only and closes through the resources set', async () => {
  const { api, bridge } = openPage()
  const resource = new api.core.Resource(5)
  assert.equal(resource.rid, 5)
  assert.throws(() => { resource.rid = 6 }, { name: 'TypeError' })
  await resource.close()
  assert.deepEqual(bridge.sent, [['plugin:resources|close', { rid: 5 }]])
})
