'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage } = require('./harness.js')

const DIRECTORIES = [
  ['Audio', 1, 'audioDir'], ['Cache', 2, 'cacheDir'], ['Config', 3, 'configDir'], ['Data', 4, 'dataDir'],
  ['LocalData', 5, 'localDataDir'], ['Document', 6, 'documentDir'], ['Download', 7, 'downloadDir'],
  ['Picture', 8, 'pictureDir'], ['Public', 9, 'publicDir'], ['Video', 10, 'videoDir'],
  ['Resource', 11, 'resourceDir'], ['Temp', 12, 'tempDir'], ['AppConfig', 13, 'appConfigDir'],
  ['AppData', 14, 'appDataDir'], ['AppLocalData', 15, 'appLocalDataDir'], ['AppCache', 16, 'appCacheDir'],
  ['AppLog', 17, 'appLogDir'], ['Desktop', 18, 'desktopDir'], ['Executable', 19, 'executableDir'],
  ['Font', 20, 'fontDir'], ['Home', 21, 'homeDir'], ['Runtime', 22, 'runtimeDir'], ['Template', 23, 'templateDir'],
]

test('each directory member resolves its BaseDirectory number, which maps both ways', async () => {
  const { api, bridge } = openPage()
  for (const [name, number, member] of DIRECTORIES) {
    assert.equal(api.path.BaseDirectory[name], number)
    assert.equal(api.path.BaseDirectory[number], name)
    await api.path[member]()
  }
  assert.deepEqual(bridge.sent, DIRECTORIES.map(([, directory]) => ['plugin:path|resolve_directory', { directory }]))
})

test('the path operations send their keys and arguments', async () => {
  const { api, bridge } = openPage()
  const { path } = api
  const cases = [
    [() => path.resolveResource('r'), 'plugin:path|resolve_directory', { directory: 11, path: 'r' }],
    [() => path.basename('a.gz', '.gz'), 'plugin:path|basename', { path: 'a.gz', ext: '.gz' }],
    [() => path.basename('a'), 'plugin:path|basename', { path: 'a' }],
    [() => path.dirname('a'), 'plugin:path|dirname', { path: 'a' }],
    [() => path.extname('a'), 'plugin:path|extname', { path: 'a' }],
    [() => path.isAbsolute('a'), 'plugin:path|is_absolute', { path: 'a' }],
    [() => path.normalize('a'), 'plugin:path|normalize', { path: 'a' }],
    [() => path.join('a', 'b'), 'plugin:path|join', { paths: ['a', 'b'] }],
    [() => path.resolve(), 'plugin:path|resolve', { paths: [] }],
    [() => path.resolveExternalBin('n'), 'plugin:path|resolve_external_bin', { name: 'n' }],
  ]
  for (const [call] of cases) await call()
  assert.deepEqual(bridge.sent, cases.map(([, cmd, body]) => [cmd, body]))
})

test('sep and delimiter read the path set\'s values without a command', () => {
  const { api, bridge, page } = openPage()
  assert.equal(api.path.sep(), '\\')
  assert.equal(api.path.delimiter(), ';')
  page.__SHELL_INTERNALS__.plugins.path = { sep: '/', delimiter: ':' }
  assert.deepEqual([api.path.sep(), api.path.delimiter()], ['/', ':'])
  assert.deepEqual(bridge.sent, [])
})
