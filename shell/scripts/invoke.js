// The page-side sender of the command bridge. The shell fills in the four values below once per
// run and injects this script into every page of the main window.
;(function () {
  // The key is written out only here, outside the sending function, so that turning the function
  // or the internals object into text never shows it.
  const __SHELL_INVOKE_KEY__ = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__

  // Set once an HTTP request of this document has failed: every later call uses posted messages.
  let customProtocolIpcFailed = false

  function readReply(response, callback, error) {
    const callbackId = response.headers.get('Shell-Response') === 'ok' ? callback : error
    const contentType = (response.headers.get('content-type') || '').split(',')[0]
    let body
    if (contentType === 'application/json') {
      body = response.json()
    } else if (contentType === 'text/plain') {
      body = response.text()
    } else {
      body = response.arrayBuffer()
    }
    return body.then((value) => [callbackId, value])
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed && (osName !== 'android' || cmd === fetchChannelDataCommand)) {
      const { contentType, data } = processIpcMessage(payload)
      const headers = new Headers((options && options.headers) || {})
      headers.set('Content-Type', contentType)
      headers.set('Shell-Callback', callback)
      headers.set('Shell-Error', error)
      headers.set('Shell-Invoke-Key', __SHELL_INVOKE_KEY__)

      fetch(window.__SHELL_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers
      })
        .then((response) => readReply(response, callback, error))
        .then(
          // Outside the fallback below: a callback that throws must not send the call again.
          ([callbackId, value]) => window.__SHELL_INTERNALS__.runCallback(callbackId, value),
          (reason) => {
            console.warn(
              'IPC over HTTP failed; using postMessage from now on for this document:',
              reason
            )
            customProtocolIpcFailed = true
            sendIpcMessage(message)
          }
        )
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
        payload,
        __SHELL_INVOKE_KEY__
      })
      window.ipc.postMessage(data)
    }
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'postMessage', { value: sendIpcMessage })
})()
