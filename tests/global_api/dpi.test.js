'use strict'
const test = require('node:test')
const assert = require('node:assert/strict')
const { openPage } = require('./harness.js')

test('the plain classes take two numbers, a tagged object or an object of their fields', () => {
  const { dpi } = openPage().api
  for (const [Class, type, a, b] of [
    [dpi.LogicalSize, 'Logical', 'width', 'height'],
    [dpi.PhysicalSize, 'Physical', 'width', 'height'],
    [dpi.LogicalPosition, 'Logical', 'x', 'y'],
    [dpi.PhysicalPosition, 'Physical', 'x', 'y'],
  ]) {
    for (const value of [new Class(1, 2), new Class({ [type]: { [a]: 1, [b]: 2 } }), new Class({ [a]: 1, [b]: 2 })]) {
      assert.deepEqual([value.type, value[a], value[b]], [type, 1, 2], Class.name)
      assert.equal(JSON.stringify(value), JSON.stringify({ [a]: 1, [b]: 2 }))
    }
  }
})

test('round() rounds half away from zero and keeps the class', () => {
  const { dpi } = openPage().api
  const rounded = new dpi.LogicalSize(2.5, -2.5).round()
  assert.ok(rounded instanceof dpi.LogicalSize)
  assert.deepEqual([rounded.width, rounded.height], [3, -3])
  const position = new dpi.PhysicalPosition(-2.4, 0.5).round()
  assert.deepEqual([position.x, position.y], [-2, 1])
})

test('logical and physical values convert by the scale factor', () => {
  const { dpi } = openPage().api
  const physical = new dpi.LogicalSize(10, 20).toPhysical(1.5)
  assert.ok(physical instanceof dpi.PhysicalSize)
  assert.deepEqual([physical.width, physical.height], [15, 30])
  const logical = new dpi.PhysicalPosition(3, 6).toLogical(3)
  assert.ok(logical instanceof dpi.LogicalPosition)
  assert.deepEqual([logical.x, logical.y], [1, 2])
})

test('Size and Position go out tagged with their value\'s kind and convert either way', () => {
  const { dpi } = openPage().api
  const size = new dpi.Size(new dpi.LogicalSize(1, 2))
  assert.equal(JSON.stringify(size), '{"Logical":{"width":1,"height":2}}')
  assert.equal(JSON.stringify(new dpi.Position(new dpi.PhysicalPosition(2, 4))), '{"Physical":{"x":2,"y":4}}')
  assert.equal(size.toLogical(2), size.size)
  const physical = size.toPhysical(2)
  assert.ok(physical instanceof dpi.PhysicalSize)
  assert.deepEqual([physical.width, physical.height], [2, 4])
})
