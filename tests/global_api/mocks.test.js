'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage, settle } = require('./harness.js')

test('inside the shell every mock throws a TypeError at its first step and the bridge keeps working', async () => {
  const { api, bridge, page } = openPage({ fixed: true })
  const internals = page.__SHELL_INTERNALS__
  const before = { ...internals }
  for (const mock of [() => api.mocks.clearMocks(), () => api.mocks.mockConvertFileSrc('linux'),
    () => api.mocks.mockIPC(() => 1), () => api.mocks.mockWindows('w')]) {
    assert.throws(mock, { name: 'TypeError' })
  }
  assert.deepEqual({ ...page.__SHELL_INTERNALS__ }, before)
  bridge.reply('plugin:app|name', 'Quillvane')
  assert.equal(await api.app.getName(), 'Quillvane')
})

test('mockIPC answers through the handler and, when asked, mocks the event set', async () => {
  const { api, page } = openPage()
  const seen = []
  api.mocks.mockIPC((cmd, args) => {
    seen.push(cmd)
    return args.n * 2
  }, { shouldMockEvents: true })
  assert.equal(await api.core.invoke('double', { n: 4 }), 8)

  const got = []
  const unlisten = await api.event.listen('e', (event) => got.push([event.event, event.payload, typeof event.id]))
  await api.event.emit('e', 'p')
  await unlisten()
  await api.event.emit('e', 'q')
  assert.deepEqual(got, [['e', 'p', 'number']])
  assert.deepEqual(seen, ['double'])
  assert.equal(page.__SHELL_INTERNALS__.callbacks.size, 0)
})

test('mockIPC\'s callback registry: one-shot callbacks remove themselves, unknown ids warn', async () => {
  const { api, page } = openPage()
  api.mocks.mockIPC(() => null)
  const internals = page.__SHELL_INTERNALS__
  const id = internals.transformCallback((v) => v + 1, true)
  assert.ok(id >= 0 && id <= 0xffffffff)
  internals.runCallback(id, 1)
  assert.ok(!internals.callbacks.has(id))
  const warned = []
  const warn = console.warn
  console.warn = (text) => warned.push(text)
  try {
    internals.runCallback(id, 1)
  } finally {
    console.warn = warn
  }
  assert.equal(warned.length, 1)
  assert.ok(warned[0].includes(String(id)))
  await settle()
})

test('mockConvertFileSrc, mockWindows and clearMocks outside the shell', () => {
  const { api, page } = openPage()
  api.mocks.mockConvertFileSrc('windows')
  assert.equal(page.__SHELL_INTERNALS__.convertFileSrc('a b'), 'http://asset.localhost/a%20b')
  api.mocks.mockConvertFileSrc('linux')
  assert.equal(page.__SHELL_INTERNALS__.convertFileSrc('a', 'x'), 'x://localhost/a')
  api.mocks.mockWindows('w', 'ignored')
  assert.equal(api.window.getCurrentWindow().label, 'w')
  assert.deepEqual(JSON.parse(JSON.stringify(page.__SHELL_INTERNALS__.metadata)), {
    currentWindow: { label: 'w' },
    currentWebview: { windowLabel: 'w', label: 'w' },
  })
  api.mocks.clearMocks()
  for (const name of ['invoke', 'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks',
    'convertFileSrc', 'metadata']) {
    assert.ok(!(name in page.__SHELL_INTERNALS__), name)
  }
  assert.ok(!('unregisterListener' in page.__SHELL_EVENT_PLUGIN_INTERNALS__))
  assert.ok('plugins' in page.__SHELL_INTERNALS__)
})
