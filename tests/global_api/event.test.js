'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, settle } = require('./harness.js')

test('listen sends the event, its target and the handler\'s callback id', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:event|listen', 11)
  for (const options of [undefined, { target: 'main' }, { target: { kind: 'Window', label: 'w' } }]) {
    await api.event.listen('a', () => {}, options)
  }
  assert.deepEqual(
    bridge.calls.map(({ cmd, body }) => [cmd, body.event, body.target]),
    [
      ['plugin:event|listen', 'a', { kind: 'Any' }],
      ['plugin:event|listen', 'a', { kind: 'AnyLabel', label: 'main' }],
      ['plugin:event|listen', 'a', { kind: 'Window', label: 'w' }],
    ],
  )
  for (const { body } of bridge.calls) assert.ok(bridge.callbacks.has(body.handler))
})

test('the unlisten function drops the listener, then sends unlisten with the event id', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:event|listen', 11)
  const got = []
  const unlisten = await api.event.listen('a', (e) => got.push(e.payload))
  bridge.emitEvent('a', 'p', 11)
  await unlisten()
  assert.deepEqual(got, ['p'])
  assert.deepEqual(bridge.unregisteredListeners, [['a', 11]])
  assert.deepEqual(bridge.sent[1], ['plugin:event|unlisten', { event: 'a', eventId: 11 }])
})

test('once unlistens by the delivered id before it calls the handler', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:event|listen', 11)
  const got = []
  await api.event.once('a', (e) => got.push([e.id, bridge.unregisteredListeners.length]))
  bridge.emitEvent('a', null, 12)
  await settle()
  assert.deepEqual(got, [[12, 1]])
  assert.deepEqual(bridge.unregisteredListeners, [['a', 12]])
  assert.deepEqual(bridge.sent[1], ['plugin:event|unlisten', { event: 'a', eventId: 12 }])
})

test('emit and emitTo send the payload; a text target names a label', async () => {
  const { api, bridge } = openPage()
  await api.event.emit('a', { n: 1 })
  await api.event.emitTo('main', 'b', 2)
  await api.event.emitTo({ kind: 'Any' }, 'c')
  assert.deepEqual(bridge.sent, [
    ['plugin:event|emit', { event: 'a', payload: { n: 1 } }],
    ['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'b', payload: 2 }],
    ['plugin:event|emit_to', { target: { kind: 'Any' }, event: 'c' }],
  ])
})

test('ShellEvent names the shell\'s window and drag events', () => {
  const { ShellEvent } = openPage().api.event
  assert.equal(Object.keys(ShellEvent).length, 16)
  assert.equal(ShellEvent.WINDOW_CLOSE_REQUESTED, 'shell://close-requested')
  assert.equal(ShellEvent.DRAG_LEAVE, 'shell://drag-leave')
})
