  // ---------------------------------------------------------------- webview
  class Webview {
    constructor(window, label, options) {
      this.window = window;
      this.label = label;
      this.listeners = Object.create(null);
      if (!options?.skip) {
        sendCreate(this, "plugin:webview|create_webview", {
          windowLabel: window.label,
          options: { ...options, label, onNewWindow: newWindowOption(options?.onNewWindow) },
        });
      }
    }

    static getCurrent() {
      return getCurrentWebview();
    }
    static getAll() {
      return getAllWebviews();
    }
    static async getByLabel(label) {
      return (await getAllWebviews()).find((w) => w.label === label) ?? null;
    }

    async position() {
      return new PhysicalPosition(await invoke("plugin:webview|webview_position", { label: this.label }));
    }
    async size() {
      return new PhysicalSize(await invoke("plugin:webview|webview_size", { label: this.label }));
    }
    close() {
      return invoke("plugin:webview|webview_close", { label: this.label });
    }
    hide() {
      return invoke("plugin:webview|webview_hide", { label: this.label });
    }
    show() {
      return invoke("plugin:webview|webview_show", { label: this.label });
    }
    setFocus() {
      return invoke("plugin:webview|set_webview_focus", { label: this.label });
    }
    setSize(size) {
      return invoke("plugin:webview|set_webview_size", { label: this.label, value: asSize(size) });
    }
    setPosition(position) {
      return invoke("plugin:webview|set_webview_position", { label: this.label, value: asPosition(position) });
    }
    setAutoResize(value) {
      return invoke("plugin:webview|set_webview_auto_resize", { label: this.label, value });
    }
    setZoom(zoom) {
      return invoke("plugin:webview|set_webview_zoom", { label: this.label, value: zoom });
    }
    setBackgroundColor(color) {
      return invoke("plugin:webview|set_webview_background_color", { label: this.label, value: color });
    }
    reparent(window) {
      return invoke("plugin:webview|reparent", { label: this.label, window: labelOf(window) });
    }
    clearAllBrowsingData() {
      return invoke("plugin:webview|clear_all_browsing_data");
    }
    onDragDropEvent(handler) {
      return onDragDrop(this, handler);
    }
  }

  addEventMembers(Webview, "Webview");

  function getCurrentWebview() {
    return new Webview(getCurrentWindow(), internals().metadata.currentWebview.label, { skip: true });
  }

  async function getAllWebviews() {
    const views = await invoke("plugin:webview|get_all_webviews");
    return views.map((w) => new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true }));
  }

  const webview = namespace({ Webview, getCurrentWebview, getAllWebviews });
