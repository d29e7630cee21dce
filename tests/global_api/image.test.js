'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { types } = require('node:util')
const { openPage } = require('./harness.js')

test('images are made from pixels, bytes or a path, and read back', async () => {
  const { api, bridge } = openPage()
  bridge.reply('plugin:image|new', 1).reply('plugin:image|from_bytes', 2).reply('plugin:image|from_path', 3)
  bridge.reply('plugin:image|rgba', [1, 2, 3, 4]).reply('plugin:image|size', { width: 1, height: 1 })
  const { Image } = api.image
  const made = [await Image.new([1, 2, 3, 4], 1, 1), await Image.fromBytes([9]), await Image.fromPath('a.png')]
  assert.deepEqual(made.map((i) => [i instanceof Image, i.rid]), [[true, 1], [true, 2], [true, 3]])
  const rgba = await made[0].rgba()
  assert.ok(types.isUint8Array(rgba))
  assert.deepEqual([...rgba], [1, 2, 3, 4])
  assert.deepEqual(await made[0].size(), { width: 1, height: 1 })
  assert.deepEqual(bridge.sent, [
    ['plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
    ['plugin:image|from_bytes', { bytes: [9] }],
    ['plugin:image|from_path', { path: 'a.png' }],
    ['plugin:image|rgba', { rid: 1 }],
    ['plugin:image|size', { rid: 1 }],
  ])
})

test('transformImage: nothing is null, a path or raw bytes pass, an Image is its rid', () => {
  const { Image, transformImage } = openPage().api.image
  const bytes = [1, 2]
  assert.equal(transformImage(undefined), null)
  assert.equal(transformImage(null), null)
  assert.equal(transformImage('a.png'), 'a.png')
  assert.equal(transformImage(bytes), bytes)
  assert.equal(transformImage(new Image(4)), 4)
})
