  // ---------------------------------------------------------------- webviewWindow
  class WebviewWindow {
    constructor(label, options = {}) {
      this.label = label;
      this.listeners = Object.create(null);
      if (!options?.skip) {
        sendCreate(this, "plugin:webview|create_webview_window", {
          options: {
            ...options,
            parent: labelOf(options.parent),
            label,
            onNewWindow: newWindowOption(options.onNewWindow),
          },
        });
      }
    }

    static async getByLabel(label) {
      const labels = await invoke("plugin:window|get_all_windows");
      const found = labels.find((l) => l === label);
      return found === undefined ? null : new WebviewWindow(found, { skip: true });
    }
    static getCurrent() {
      return getCurrentWebviewWindow();
    }
    static getAll() {
      return getAllWebviewWindows();
    }

    async setBackgroundColor(color) {
      await invoke("plugin:window|set_background_color", { label: this.label, value: color });
      return invoke("plugin:webview|set_webview_background_color", { label: this.label, value: color });
    }
  }

  addEventMembers(WebviewWindow, "WebviewWindow");

  // A web-view window is both: it takes every window method it lacks, then the web view's.
  for (const source of [Window.prototype, Webview.prototype]) {
    for (const key of Reflect.ownKeys(source)) {
      if (!(key in WebviewWindow.prototype)) {
        Object.defineProperty(WebviewWindow.prototype, key, Object.getOwnPropertyDescriptor(source, key));
      }
    }
  }

  function getCurrentWebviewWindow() {
    return new WebviewWindow(getCurrentWebview().label, { skip: true });
  }

  async function getAllWebviewWindows() {
    const labels = await invoke("plugin:window|get_all_windows");
    return labels.map((label) => new WebviewWindow(label, { skip: true }));
  }

  const webviewWindow = namespace({ WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows });
