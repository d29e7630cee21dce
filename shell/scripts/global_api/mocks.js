  // ---------------------------------------------------------------- mocks
  // Meant for page tests outside the shell. Inside it the bridge's globals are read-only, so
  // each mock throws a TypeError at its first step and changes nothing.
  function ensureMockGlobals() {
    window.__SHELL_INTERNALS__ = window.__SHELL_INTERNALS__ ?? {};
    window.__SHELL_EVENT_PLUGIN_INTERNALS__ = window.__SHELL_EVENT_PLUGIN_INTERNALS__ ?? {};
  }

  const isObjectValue = (value) => value !== null && typeof value === "object";

  function clearMocks() {
    if (isObjectValue(window.__SHELL_INTERNALS__)) {
      delete window.__SHELL_INTERNALS__.invoke;
      delete window.__SHELL_INTERNALS__.transformCallback;
      delete window.__SHELL_INTERNALS__.unregisterCallback;
      delete window.__SHELL_INTERNALS__.runCallback;
      delete window.__SHELL_INTERNALS__.callbacks;
      delete window.__SHELL_INTERNALS__.convertFileSrc;
      delete window.__SHELL_INTERNALS__.metadata;
    }
    if (isObjectValue(window.__SHELL_EVENT_PLUGIN_INTERNALS__)) {
      delete window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener;
    }
  }

  function mockConvertFileSrc(osName) {
    ensureMockGlobals();
    window.__SHELL_INTERNALS__.convertFileSrc = function (filePath, protocol = "asset") {
      const encoded = encodeURIComponent(filePath);
      return osName === "windows"
        ? `http://${protocol}.localhost/${encoded}`
        : `${protocol}://localhost/${encoded}`;
    };
  }

  function mockIPC(handler, options) {
    ensureMockGlobals();
    const callbacks = new Map();
    const randomId = () => window.crypto.getRandomValues(new Uint32Array(1))[0];

    function registerCallback(callback, once = false) {
      const id = randomId();
      callbacks.set(id, (data) => {
        if (once) callbacks.delete(id);
        return callback && callback(data);
      });
      return id;
    }
    function unregisterCallback(id) {
      callbacks.delete(id);
    }
    function runCallback(id, data) {
      const callback = callbacks.get(id);
      if (callback) callback(data);
      else console.warn(`[shell] no callback registered for id ${id}`);
    }

    const listeners = new Map();
    function handleEvent(cmd, args) {
      switch (cmd) {
        case "plugin:event|listen": {
          if (!listeners.has(args.event)) listeners.set(args.event, []);
          listeners.get(args.event).push(args.handler);
          return args.handler;
        }
        case "plugin:event|emit": {
          const list = [...(listeners.get(args.event) || [])];
          for (const id of list) runCallback(id, { ...args, id });
          return null;
        }
        case "plugin:event|unlisten": {
          const list = listeners.get(args.event);
          const at = list ? list.indexOf(args.eventId) : -1;
          if (at !== -1) list.splice(at, 1);
          return undefined;
        }
      }
    }

    window.__SHELL_INTERNALS__.invoke = async function (cmd, args) {
      if (options?.shouldMockEvents && cmd.startsWith("plugin:event|")) return handleEvent(cmd, args);
      return handler(cmd, args);
    };
    window.__SHELL_INTERNALS__.transformCallback = registerCallback;
    window.__SHELL_INTERNALS__.unregisterCallback = unregisterCallback;
    window.__SHELL_INTERNALS__.runCallback = runCallback;
    window.__SHELL_INTERNALS__.callbacks = callbacks;
    window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener = function (event, id) {
      unregisterCallback(id);
    };
  }

  function mockWindows(current, ..._others) {
    ensureMockGlobals();
    window.__SHELL_INTERNALS__.metadata = {
      currentWindow: { label: current },
      currentWebview: { windowLabel: current, label: current },
    };
  }

  const mocks = namespace({ clearMocks, mockConvertFileSrc, mockIPC, mockWindows });
