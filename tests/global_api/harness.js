// The global script API in node, without a browser: the joined script runs in a fresh script
// context per test whose bridge internals are fakes that record every command the API sends
// and answer it as the test says. Run with `node --test tests/global_api/`.
'use strict'

const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')
const { webcrypto } = require('node:crypto')

const ROOT = path.resolve(__dirname, '..', '..')
const PARTS = path.join(ROOT, 'shell', 'scripts', 'global_api')

// The script the pages get: the build's joined text (ctest names it in QV_GLOBAL_API_JS) or, run by
// hand, the parts joined here as the build joins them.
function apiText() {
  if (process.env.QV_GLOBAL_API_JS) return fs.readFileSync(process.env.QV_GLOBAL_API_JS, 'utf8')
  return fs
    .readFileSync(path.join(PARTS, 'parts.txt'), 'utf8')
    .split('\n')
    .filter((line) => line && !line.startsWith('#'))
    .map((name) => fs.readFileSync(path.join(PARTS, name), 'utf8'))
    .join('\n')
}

const apiScript = new vm.Script(apiText(), { filename: 'global_api.js' })
// The bridge's own argument encoder gives each call's body as the shell receives it.
const encoderScript = new vm.Script(
  fs.readFileSync(path.join(ROOT, 'shell', 'scripts', 'process_ipc_message_fn.js'), 'utf8') + '\nprocessIpcMessage',
  { filename: 'process_ipc_message_fn.js' },
)

// A page with the fake bridge and the API installed.
//   fixed: the internals defined read-only, as the real bridge defines them (default: plain
//          writable objects, as a page outside the shell has them).
// Returns { api, bridge, page }; `page` is the context's global object (`window`).
function openPage({ fixed = false } = {}) {
  const page = vm.createContext({ console, queueMicrotask, setTimeout, crypto: webcrypto })
  vm.runInContext('var window = globalThis', page)
  const encode = encoderScript.runInContext(page)
  const bridge = new FakeBridge(encode)
  const internals = {
    plugins: { path: { sep: '\\', delimiter: ';' } },
    metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    invoke: (cmd, args, options) => bridge.invoke(cmd, args, options),
    transformCallback: (callback, once) => bridge.register(callback, once),
    unregisterCallback: (id) => bridge.unregister(id),
    runCallback: (id, value) => bridge.run(id, value),
    callbacks: bridge.callbacks,
    convertFileSrc: (filePath, protocol) => `http://${protocol}.localhost/${encodeURIComponent(filePath)}`,
  }
  const eventInternals = {
    unregisterListener: (event, eventId) => bridge.unregisteredListeners.push([event, eventId]),
  }
  if (fixed) {
    for (const [object, members] of [
      [internals, Object.entries(internals)],
      [eventInternals, Object.entries(eventInternals)],
    ]) {
      for (const [name, value] of members) {
        delete object[name]
        Object.defineProperty(object, name, { value, enumerable: true })
      }
    }
    Object.defineProperty(page, '__SHELL_INTERNALS__', { value: internals })
    Object.defineProperty(page, '__SHELL_EVENT_PLUGIN_INTERNALS__', { value: eventInternals })
    Object.defineProperty(page, 'isShell', { value: true })
  } else {
    page.__SHELL_INTERNALS__ = internals
    page.__SHELL_EVENT_PLUGIN_INTERNALS__ = eventInternals
  }
  apiScript.runInContext(page)
  return { api: page.__SHELL__, bridge, page }
}

// The shell's side of the bridge: records each call, answers from a table of replies (a value,
// a function of the arguments, or a refusal) and otherwise with null; keeps the callback registry.
class FakeBridge {
  constructor(encode) {
    this.encode = encode
    this.calls = []
    this.replies = new Map()
    this.callbacks = new Map()
    this.nextId = 1
    this.unregisteredListeners = []
  }

  // The answer to `cmd`: `value` as it is, or, for a function, its result for the call's arguments.
  reply(cmd, value) {
    this.replies.set(cmd, { value })
    return this
  }

  // `cmd` is rejected with `error`; by default the permission rule's refusal.
  refuse(cmd, error = `Command ${cmd} not allowed by ACL`) {
    this.replies.set(cmd, { error })
    return this
  }

  invoke(cmd, args, options) {
    const { contentType, data } = this.encode(args)
    this.calls.push({ cmd, args, options, body: contentType === 'application/json' ? JSON.parse(data) : data })
    const answer = this.replies.get(cmd)
    if (answer && 'error' in answer) return Promise.reject(answer.error)
    const value = answer ? answer.value : null
    return Promise.resolve(typeof value === 'function' ? value(args) : value)
  }

  // Each call as [command, body as the shell receives it].
  get sent() {
    return this.calls.map(({ cmd, body }) => [cmd, body])
  }

  register(callback, once = false) {
    const id = this.nextId++
    this.callbacks.set(id, (value) => {
      if (once) this.callbacks.delete(id)
      return callback && callback(value)
    })
    return id
  }

  unregister(id) {
    this.callbacks.delete(id)
  }

  run(id, value) {
    const callback = this.callbacks.get(id)
    if (!callback) throw new Error(`no callback ${id}`)
    return callback(value)
  }

  // The shell's event delivery: runs the handler registered by the last "plugin:event|listen" of
  // `event` with {event, id, payload}, as the event-listener script does.
  emitEvent(event, payload, id = 1) {
    const listen = this.calls.findLast((c) => c.cmd === 'plugin:event|listen' && c.body.event === event)
    if (!listen) throw new Error(`nothing listens to ${event}`)
    return this.run(listen.body.handler, { event, id, payload })
  }
}

// Lets every promise chain started so far run to its end.
const settle = () => new Promise((resolve) => setImmediate(resolve))

// A plain copy made in this realm, for deepStrictEqual against values of the page.
const plain = (value) => JSON.parse(JSON.stringify(value))

module.exports = { openPage, settle, plain }
