// The labels of the window and the web view that show this document. The shell writes each label
// in as a JSON string.
Object.defineProperty(window.__SHELL_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __RAW_window_label__ },
    currentWebview: { label: __RAW_webview_label__ }
  }
})
