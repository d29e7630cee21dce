  // ---------------------------------------------------------------- the API object
  const api = {};
  api.app = app;
  api.core = core;
  api.dpi = dpi;
  api.event = event;
  api.image = imageNs;
  api.menu = menu;
  api.mocks = mocks;
  api.path = path;
  api.tray = tray;
  api.webview = webview;
  api.webviewWindow = webviewWindow;
  api.window = windowNs;
  return api;
})();
window.__SHELL__ = __SHELL_IIFE__;
