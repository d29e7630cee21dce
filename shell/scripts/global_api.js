// The global script API: `window.__SHELL__`, twelve frozen namespaces that wrap the bridge's
// `invoke` for the shell's command sets, with value classes for sizes and positions, events,
// enumerations and test mocks. Nothing is read from the bridge internals while this script
// runs; every member looks them up when it is called, so the page always uses the live bridge.
var __SHELL_IIFE__ = (function () {
  "use strict";

  const internals = () => window.__SHELL_INTERNALS__;
  const eventInternals = () => window.__SHELL_EVENT_PLUGIN_INTERNALS__;

  // A namespace: a frozen object without prototype. Enumerations are read-only getters.
  function namespace(members, enumerations = {}) {
    const ns = Object.create(null);
    for (const [name, value] of Object.entries(members)) ns[name] = value;
    for (const [name, value] of Object.entries(enumerations)) {
      Object.defineProperty(ns, name, { get: () => value, enumerable: true });
    }
    return Object.freeze(ns);
  }

  // A numeric enumeration maps each name to its number and each number back to its name.
  function numericEnum(entries) {
    const e = {};
    for (const [name, value] of entries) {
      e[name] = value;
      e[value] = name;
    }
    return e;
  }

  // A string enumeration whose texts are the names with a lower-case first letter.
  function lowerFirstEnum(names) {
    const e = {};
    for (const name of names) e[name] = name.charAt(0).toLowerCase() + name.slice(1);
    return e;
  }

  // ---------------------------------------------------------------- core
  const SERIALIZE_TO_IPC_FN = "__SHELL_TO_IPC_KEY__";

  function invoke(cmd, args = {}, options) {
    return internals().invoke(cmd, args, options);
  }

  function transformCallback(callback, once = false) {
    return internals().transformCallback(callback, once);
  }

  function convertFileSrc(path, protocol = "asset") {
    return internals().convertFileSrc(path, protocol);
  }

  function isShell() {
    return !!(globalThis || window).isShell;
  }

  class Channel {
    #onmessage = () => {};
    #nextIndex = 0;
    #early = new Map();
    #endIndex = undefined;

    constructor(onmessage) {
      if (typeof onmessage === "function") this.#onmessage = onmessage;
      this.id = transformCallback((data) => this.#receive(data));
    }

    #receive(data) {
      if (data !== null && typeof data === "object" && "end" in data) {
        if (data.index === this.#nextIndex) this.cleanupCallback();
        else this.#endIndex = data.index;
        return;
      }
      if (data.index !== this.#nextIndex) {
        this.#early.set(data.index, data.message);
        return;
      }
      this.#deliver(data.message);
      while (this.#early.has(this.#nextIndex)) {
        const message = this.#early.get(this.#nextIndex);
        this.#early.delete(this.#nextIndex);
        this.#deliver(message);
      }
      if (this.#nextIndex === this.#endIndex) this.cleanupCallback();
    }

    #deliver(message) {
      this.#nextIndex += 1;
      try {
        this.#onmessage.call(this, message);
      } catch (error) {
        // A failing handler must not stop the channel: report it outside the delivery loop.
        queueMicrotask(() => {
          throw error;
        });
      }
    }

    cleanupCallback() {
      internals().unregisterCallback(this.id);
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    get onmessage() {
      return this.#onmessage;
    }

    [SERIALIZE_TO_IPC_FN]() {
      return `__CHANNEL__:${this.id}`;
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin;
      this.event = event;
      this.channelId = channelId;
    }

    unregister() {
      return invoke(`plugin:${this.plugin}|remove_listener`, {
        event: this.event,
        channelId: this.channelId,
      });
    }
  }

  async function addPluginListener(plugin, event, callback) {
    const handler = new Channel(callback);
    try {
      await invoke(`plugin:${plugin}|register_listener`, { event, handler });
    } catch {
      await invoke(`plugin:${plugin}|registerListener`, { event, handler });
    }
    return new PluginListener(plugin, event, handler.id);
  }

  function checkPermissions(plugin) {
    return invoke(`plugin:${plugin}|check_permissions`);
  }

  function requestPermissions(plugin) {
    return invoke(`plugin:${plugin}|request_permissions`);
  }

  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    close() {
      return invoke("plugin:resources|close", { rid: this.rid });
    }
  }
  if (typeof Symbol.asyncDispose === "symbol") {
    Object.defineProperty(Resource.prototype, Symbol.asyncDispose, {
      value: async function () {
        await this.close();
      },
      writable: true,
      configurable: true,
    });
  }

  const core = namespace({
    invoke,
    transformCallback,
    convertFileSrc,
    isShell,
    checkPermissions,
    requestPermissions,
    addPluginListener,
    SERIALIZE_TO_IPC_FN,
    Channel,
    PluginListener,
    Resource,
  });

  // ---------------------------------------------------------------- dpi
  // Rounds half away from zero: 2.5 → 3, -2.5 → -3, -2.4 → -2.
  const roundAway = (v) => Math.sign(v) * Math.round(Math.abs(v));

  // The four plain classes take two numbers, an object with a member named after their type
  // ({Logical: {width, height}}), or an object's own fields.
  function fieldsFrom(type, args, a, b) {
    if (args.length === 1 && args[0] !== null && typeof args[0] === "object") {
      const source = args[0][type] ?? args[0];
      return [source[a], source[b]];
    }
    return [args[0], args[1]];
  }

  // The shared shape of the four plain classes: two fields of one kind ("Logical" or
  // "Physical"), rounding, and a serialised form of just the two fields.
  function valueClass(type, a, b) {
    return class {
      type = type;
      constructor(...args) {
        [this[a], this[b]] = fieldsFrom(type, args, a, b);
      }
      round() {
        return new this.constructor(roundAway(this[a]), roundAway(this[b]));
      }
      [SERIALIZE_TO_IPC_FN]() {
        return { [a]: this[a], [b]: this[b] };
      }
      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    };
  }

  class LogicalSize extends valueClass("Logical", "width", "height") {
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }

  class PhysicalSize extends valueClass("Physical", "width", "height") {
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }

  class LogicalPosition extends valueClass("Logical", "x", "y") {
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }

  class PhysicalPosition extends valueClass("Physical", "x", "y") {
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }

  // `Size` and `Position` wrap a logical or physical value and serialise as a one-key object
  // named after its kind, e.g. {Logical: {width, height}}.
  function wrapperClass(field, Logical, Physical) {
    return class {
      constructor(value) {
        this[field] = value;
      }
      toLogical(scaleFactor) {
        const value = this[field];
        return value instanceof Logical ? value : value.toLogical(scaleFactor);
      }
      toPhysical(scaleFactor) {
        const value = this[field];
        return value instanceof Physical ? value : value.toPhysical(scaleFactor);
      }
      [SERIALIZE_TO_IPC_FN]() {
        const value = this[field];
        return { [value.type]: value[SERIALIZE_TO_IPC_FN]() };
      }
      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    };
  }

  class Size extends wrapperClass("size", LogicalSize, PhysicalSize) {}
  class Position extends wrapperClass("position", LogicalPosition, PhysicalPosition) {}

  const asSize = (size) => (size instanceof Size ? size : new Size(size));
  const asPosition = (position) => (position instanceof Position ? position : new Position(position));

  const dpi = namespace({
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
    Size,
    Position,
  });

  // ---------------------------------------------------------------- event
  const ShellEvent = {
    WINDOW_RESIZED: "shell://resize",
    WINDOW_MOVED: "shell://move",
    WINDOW_CLOSE_REQUESTED: "shell://close-requested",
    WINDOW_DESTROYED: "shell://destroyed",
    WINDOW_FOCUS: "shell://focus",
    WINDOW_BLUR: "shell://blur",
    WINDOW_SCALE_FACTOR_CHANGED: "shell://scale-change",
    WINDOW_THEME_CHANGED: "shell://theme-changed",
    WINDOW_CREATED: "shell://window-created",
    WINDOW_SUSPENDED: "shell://suspended",
    WINDOW_RESUMED: "shell://resumed",
    WEBVIEW_CREATED: "shell://webview-created",
    DRAG_ENTER: "shell://drag-enter",
    DRAG_OVER: "shell://drag-over",
    DRAG_DROP: "shell://drag-drop",
    DRAG_LEAVE: "shell://drag-leave",
  };

  async function unlistenEvent(event, eventId) {
    eventInternals().unregisterListener(event, eventId);
    await invoke("plugin:event|unlisten", { event, eventId });
  }

  function eventTarget(target) {
    if (typeof target === "string") return { kind: "AnyLabel", label: target };
    return target ?? { kind: "Any" };
  }

  async function listen(event, handler, options) {
    const target = eventTarget(options?.target);
    const eventId = await invoke("plugin:event|listen", {
      event,
      target,
      handler: transformCallback(handler),
    });
    return async () => unlistenEvent(event, eventId);
  }

  function once(event, handler, options) {
    return listen(
      event,
      (eventData) => {
        unlistenEvent(event, eventData.id); // started, not awaited
        handler(eventData);
      },
      options,
    );
  }

  async function emit(event, payload) {
    await invoke("plugin:event|emit", { event, payload });
  }

  async function emitTo(target, event, payload) {
    const eventTargetValue = typeof target === "string" ? { kind: "AnyLabel", label: target } : target;
    await invoke("plugin:event|emit_to", { target: eventTargetValue, event, payload });
  }

  const event = namespace({ listen, once, emit, emitTo }, { ShellEvent });

  // ---------------------------------------------------------------- image
  class Image extends Resource {
    constructor(rid) {
      super(rid);
    }
    static async new(rgba, width, height) {
      return new Image(await invoke("plugin:image|new", { rgba, width, height }));
    }
    static async fromBytes(bytes) {
      return new Image(await invoke("plugin:image|from_bytes", { bytes }));
    }
    static async fromPath(path) {
      return new Image(await invoke("plugin:image|from_path", { path }));
    }
    async rgba() {
      return new Uint8Array(await invoke("plugin:image|rgba", { rid: this.rid }));
    }
    size() {
      return invoke("plugin:image|size", { rid: this.rid });
    }
  }

  function transformImage(image) {
    if (image === null || image === undefined) return null;
    if (typeof image === "string") return image;
    if (image instanceof Image) return image.rid;
    return image;
  }

  const imageNs = namespace({ Image, transformImage });

  // ---------------------------------------------------------------- app
  const BundleType = {
    Nsis: "nsis",
    Msi: "msi",
    Deb: "deb",
    Rpm: "rpm",
    AppImage: "appimage",
    Pacman: "pacman",
    App: "app",
  };

  const app = namespace(
    {
      getName: () => invoke("plugin:app|name"),
      getVersion: () => invoke("plugin:app|version"),
      getShellVersion: () => invoke("plugin:app|shell_version"),
      getIdentifier: () => invoke("plugin:app|identifier"),
      getBundleType: () => invoke("plugin:app|bundle_type"),
      supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows"),
      show: () => invoke("plugin:app|app_show"),
      hide: () => invoke("plugin:app|app_hide"),
      exit: (code = 0) => invoke("plugin:app|exit", { code }),
      defaultWindowIcon: async () => {
        const rid = await invoke("plugin:app|default_window_icon");
        return rid ? new Image(rid) : null;
      },
      fetchDataStoreIdentifiers: () => invoke("plugin:app|fetch_data_store_identifiers"),
      fetchProfileIdentifiers: () => invoke("plugin:app|fetch_profile_identifiers"),
      removeDataStore: (uuid) => invoke("plugin:app|remove_data_store", { uuid }),
      removeProfile: (profileIdentifier) => invoke("plugin:app|remove_profile", { profileIdentifier }),
      setDockVisibility: (visible) => invoke("plugin:app|set_dock_visibility", { visible }),
      setTheme: (theme) => invoke("plugin:app|set_app_theme", { theme }),
      onBackButtonPress: (callback) => addPluginListener("app", "back-button", callback),
    },
    { BundleType },
  );

  // ---------------------------------------------------------------- path
  const directories = [
    ["Audio", 1, "audioDir"],
    ["Cache", 2, "cacheDir"],
    ["Config", 3, "configDir"],
    ["Data", 4, "dataDir"],
    ["LocalData", 5, "localDataDir"],
    ["Document", 6, "documentDir"],
    ["Download", 7, "downloadDir"],
    ["Picture", 8, "pictureDir"],
    ["Public", 9, "publicDir"],
    ["Video", 10, "videoDir"],
    ["Resource", 11, "resourceDir"],
    ["Temp", 12, "tempDir"],
    ["AppConfig", 13, "appConfigDir"],
    ["AppData", 14, "appDataDir"],
    ["AppLocalData", 15, "appLocalDataDir"],
    ["AppCache", 16, "appCacheDir"],
    ["AppLog", 17, "appLogDir"],
    ["Desktop", 18, "desktopDir"],
    ["Executable", 19, "executableDir"],
    ["Font", 20, "fontDir"],
    ["Home", 21, "homeDir"],
    ["Runtime", 22, "runtimeDir"],
    ["Template", 23, "templateDir"],
  ];
  const BaseDirectory = numericEnum(directories.map(([name, number]) => [name, number]));

  const pathMembers = {};
  for (const [, directory, member] of directories) {
    pathMembers[member] = () => invoke("plugin:path|resolve_directory", { directory });
  }
  Object.assign(pathMembers, {
    resolveResource: (path) =>
      invoke("plugin:path|resolve_directory", { directory: BaseDirectory.Resource, path }),
    basename: (path, ext) => invoke("plugin:path|basename", { path, ext }),
    dirname: (path) => invoke("plugin:path|dirname", { path }),
    extname: (path) => invoke("plugin:path|extname", { path }),
    isAbsolute: (path) => invoke("plugin:path|is_absolute", { path }),
    normalize: (path) => invoke("plugin:path|normalize", { path }),
    join: (...paths) => invoke("plugin:path|join", { paths }),
    resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
    resolveExternalBin: (name) => invoke("plugin:path|resolve_external_bin", { name }),
    sep: () => internals().plugins.path.sep,
    delimiter: () => internals().plugins.path.delimiter,
  });
  const path = namespace(pathMembers, { BaseDirectory });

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

  // ---------------------------------------------------------------- window
  const LOCAL_EVENTS = ["shell://created", "shell://error"];

  // Local events and the event namespace, shared by windows and web views.
  function handleShellEvent(owner, name, handler) {
    if (!LOCAL_EVENTS.includes(name)) return false;
    (owner.listeners[name] ??= []).push(handler);
    return true;
  }

  function listenOn(owner, name, handler, target, listenFn) {
    if (owner._handleShellEvent(name, handler)) {
      // Removes this registration's entry once; a second call finds nothing to remove, even when
      // the same handler was registered again.
      let registered = true;
      return Promise.resolve(() => {
        if (!registered) return;
        registered = false;
        const list = owner.listeners[name];
        const at = list ? list.lastIndexOf(handler) : -1;
        if (at !== -1) list.splice(at, 1);
      });
    }
    return listenFn(name, handler, { target });
  }

  function emitLocal(owner, name, payload) {
    for (const handler of [...(owner.listeners[name] || [])]) {
      handler({ event: name, id: -1, payload });
    }
  }

  // The event members that windows, web views and web-view windows share; `kind` names the event
  // target of their listeners. Defined as class methods are: writable, configurable, not enumerable.
  function addEventMembers(cls, kind) {
    const members = {
      listen(name, handler) {
        return listenOn(this, name, handler, { kind, label: this.label }, listen);
      },
      once(name, handler) {
        return listenOn(this, name, handler, { kind, label: this.label }, once);
      },
      async emit(name, payload) {
        if (LOCAL_EVENTS.includes(name)) return emitLocal(this, name, payload);
        return emit(name, payload);
      },
      async emitTo(target, name, payload) {
        if (LOCAL_EVENTS.includes(name)) return emitLocal(this, name, payload);
        return emitTo(target, name, payload);
      },
      _handleShellEvent(name, handler) {
        return handleShellEvent(this, name, handler);
      },
    };
    for (const key of Object.keys(members)) {
      Object.defineProperty(cls.prototype, key, { value: members[key], writable: true, configurable: true });
    }
  }

  // A create command: the object emits "shell://created" or "shell://error" locally.
  function sendCreate(owner, key, args) {
    // One or the other: a failing "created" handler must not turn into an "error" event.
    invoke(key, args).then(
      () => owner.emit("shell://created"),
      (error) => owner.emit("shell://error", error),
    );
  }

  const labelOf = (value) => (typeof value === "string" ? value : value?.label);
  const newWindowOption = (value) => (typeof value === "string" ? { action: value } : value);

  function monitorFrom(m) {
    if (!m) return null;
    return {
      name: m.name,
      scaleFactor: m.scaleFactor,
      position: new PhysicalPosition(m.position),
      size: new PhysicalSize(m.size),
      workArea: {
        position: new PhysicalPosition(m.workArea.position),
        size: new PhysicalSize(m.workArea.size),
      },
    };
  }

  class CloseRequestedEvent {
    constructor(eventData) {
      this.event = eventData.event;
      this.id = eventData.id;
      this._preventDefault = false;
    }
    preventDefault() {
      this._preventDefault = true;
    }
    isPreventDefault() {
      return this._preventDefault;
    }
  }

  const UserAttentionType = numericEnum([
    ["Critical", 1],
    ["Informational", 2],
  ]);

  class Window {
    constructor(label, options = {}) {
      this.label = label;
      this.listeners = Object.create(null);
      if (!options?.skip) {
        sendCreate(this, "plugin:window|create", {
          options: { ...options, parent: labelOf(options.parent), label },
        });
      }
    }

    static getCurrent() {
      return getCurrentWindow();
    }
    static getAll() {
      return getAllWindows();
    }
    static async getByLabel(label) {
      return (await getAllWindows()).find((w) => w.label === label) ?? null;
    }
    static async getFocusedWindow() {
      for (const w of await getAllWindows()) {
        if (await w.isFocused()) return w;
      }
      return null;
    }

    async innerPosition() {
      return new PhysicalPosition(await invoke("plugin:window|inner_position", { label: this.label }));
    }
    async outerPosition() {
      return new PhysicalPosition(await invoke("plugin:window|outer_position", { label: this.label }));
    }
    async innerSize() {
      return new PhysicalSize(await invoke("plugin:window|inner_size", { label: this.label }));
    }
    async outerSize() {
      return new PhysicalSize(await invoke("plugin:window|outer_size", { label: this.label }));
    }

    clearEffects() {
      return invoke("plugin:window|set_effects", { label: this.label, value: null });
    }
    requestUserAttention(requestType) {
      let value = null;
      if (requestType !== undefined && requestType !== null) {
        value = { type: requestType === UserAttentionType.Critical ? "Critical" : "Informational" };
      }
      return invoke("plugin:window|request_user_attention", { label: this.label, value });
    }
    setSize(size) {
      return invoke("plugin:window|set_size", { label: this.label, value: asSize(size) });
    }
    setMinSize(size) {
      return invoke("plugin:window|set_min_size", { label: this.label, value: size ? asSize(size) : null });
    }
    setMaxSize(size) {
      return invoke("plugin:window|set_max_size", { label: this.label, value: size ? asSize(size) : null });
    }
    setSizeConstraints(constraints) {
      const logical = (n) => (n ? { Logical: n } : null);
      return invoke("plugin:window|set_size_constraints", {
        label: this.label,
        value: {
          minWidth: logical(constraints?.minWidth),
          minHeight: logical(constraints?.minHeight),
          maxWidth: logical(constraints?.maxWidth),
          maxHeight: logical(constraints?.maxHeight),
        },
      });
    }
    setPosition(position) {
      return invoke("plugin:window|set_position", { label: this.label, value: asPosition(position) });
    }
    setCursorPosition(position) {
      return invoke("plugin:window|set_cursor_position", { label: this.label, value: asPosition(position) });
    }
    setIcon(icon) {
      return invoke("plugin:window|set_icon", { label: this.label, value: transformImage(icon) });
    }
    setOverlayIcon(icon) {
      return invoke("plugin:window|set_overlay_icon", {
        label: this.label,
        value: icon ? transformImage(icon) : undefined,
      });
    }

    onResized(handler) {
      return this.listen(ShellEvent.WINDOW_RESIZED, (e) => {
        e.payload = new PhysicalSize(e.payload);
        handler(e);
      });
    }
    onMoved(handler) {
      return this.listen(ShellEvent.WINDOW_MOVED, (e) => {
        e.payload = new PhysicalPosition(e.payload);
        handler(e);
      });
    }
    onScaleChanged(handler) {
      return this.listen(ShellEvent.WINDOW_SCALE_FACTOR_CHANGED, (e) => {
        e.payload.size = new PhysicalSize(e.payload.size);
        handler(e);
      });
    }
    onThemeChanged(handler) {
      return this.listen(ShellEvent.WINDOW_THEME_CHANGED, handler);
    }
    async onFocusChanged(handler) {
      const unlistenFocus = await this.listen(ShellEvent.WINDOW_FOCUS, (e) => handler({ ...e, payload: true }));
      const unlistenBlur = await this.listen(ShellEvent.WINDOW_BLUR, (e) => handler({ ...e, payload: false }));
      return async () => {
        await Promise.all([unlistenFocus(), unlistenBlur()]);
      };
    }
    onDragDropEvent(handler) {
      return onDragDrop(this, handler);
    }
    onCloseRequested(handler) {
      return this.listen(ShellEvent.WINDOW_CLOSE_REQUESTED, async (eventData) => {
        const evt = new CloseRequestedEvent(eventData);
        await handler(evt);
        if (!evt.isPreventDefault()) await this.destroy();
      });
    }
  }

  async function onDragDrop(owner, handler) {
    const unlisteners = [
      await owner.listen(ShellEvent.DRAG_ENTER, (e) =>
        handler({
          ...e,
          payload: { type: "enter", paths: e.payload.paths, position: new PhysicalPosition(e.payload.position) },
        }),
      ),
      await owner.listen(ShellEvent.DRAG_OVER, (e) =>
        handler({ ...e, payload: { type: "over", position: new PhysicalPosition(e.payload.position) } }),
      ),
      await owner.listen(ShellEvent.DRAG_DROP, (e) =>
        handler({
          ...e,
          payload: { type: "drop", paths: e.payload.paths, position: new PhysicalPosition(e.payload.position) },
        }),
      ),
      await owner.listen(ShellEvent.DRAG_LEAVE, (e) => handler({ ...e, payload: { type: "leave" } })),
    ];
    return async () => {
      await Promise.all(unlisteners.map((unlisten) => unlisten()));
    };
  }

  addEventMembers(Window, "Window");

  // Method name → command: an underscore before each capital, all lower case.
  const snakeCase = (name) => name.replace(/[A-Z]/g, (c) => "_" + c.toLowerCase());

  function defineWindowCommands(names, withValue) {
    for (const name of names) {
      const key = "plugin:window|" + snakeCase(name);
      Object.defineProperty(Window.prototype, name, {
        value: withValue
          ? function (value) {
              return invoke(key, { label: this.label, value });
            }
          : function () {
              return invoke(key, { label: this.label });
            },
        writable: true,
        configurable: true,
      });
    }
  }

  defineWindowCommands(
    [
      "activityName", "close", "isAlwaysOnTop", "isClosable", "isDecorated", "isEnabled",
      "isFocused", "isFullscreen", "isMaximizable", "isMaximized", "isMinimizable", "isMinimized",
      "isResizable", "isVisible", "minimize", "scaleFactor", "sceneIdentifier", "startDragging",
      "theme", "title", "toggleMaximize", "center", "maximize", "unmaximize", "unminimize", "show",
      "hide", "destroy", "setFocus",
    ],
    false,
  );
  defineWindowCommands(
    [
      "setResizable", "setEnabled", "setMaximizable", "setMinimizable", "setClosable", "setTitle",
      "setDecorations", "setShadow", "setEffects", "setAlwaysOnTop", "setAlwaysOnBottom",
      "setContentProtected", "setFullscreen", "setFullscreenOnMonitor", "setSimpleFullscreen",
      "setFocusable", "setSkipTaskbar", "setCursorGrab", "setCursorVisible", "setCursorIcon",
      "setBackgroundColor", "setIgnoreCursorEvents", "startResizeDragging", "setBadgeCount",
      "setBadgeLabel", "setProgressBar", "setVisibleOnAllWorkspaces", "setTitleBarStyle", "setTheme",
    ],
    true,
  );

  function getCurrentWindow() {
    return new Window(internals().metadata.currentWindow.label, { skip: true });
  }

  async function getAllWindows() {
    const labels = await invoke("plugin:window|get_all_windows");
    return labels.map((label) => new Window(label, { skip: true }));
  }

  const windowNs = namespace(
    {
      Window,
      CloseRequestedEvent,
      LogicalPosition,
      LogicalSize,
      PhysicalPosition,
      PhysicalSize,
      getCurrentWindow,
      getAllWindows,
      availableMonitors: async () => (await invoke("plugin:window|available_monitors")).map(monitorFrom),
      currentMonitor: async () => monitorFrom(await invoke("plugin:window|current_monitor")),
      primaryMonitor: async () => monitorFrom(await invoke("plugin:window|primary_monitor")),
      monitorFromPoint: async (x, y) => monitorFrom(await invoke("plugin:window|monitor_from_point", { x, y })),
      cursorPosition: async () => new PhysicalPosition(await invoke("plugin:window|cursor_position")),
    },
    {
      Effect: lowerFirstEnum([
        "AppearanceBased", "Light", "Dark", "MediumLight", "UltraDark", "Titlebar", "Selection",
        "Menu", "Popover", "Sidebar", "HeaderView", "Sheet", "WindowBackground", "HudWindow",
        "FullScreenUI", "Tooltip", "ContentBackground", "UnderWindowBackground",
        "UnderPageBackground", "LiquidGlassRegular", "LiquidGlassClear", "Mica", "Blur", "Acrylic",
        "Tabbed", "TabbedDark", "TabbedLight",
      ]),
      EffectState: lowerFirstEnum(["FollowsWindowActiveState", "Active", "Inactive"]),
      ProgressBarStatus: {
        None: "none",
        Normal: "normal",
        Indeterminate: "indeterminate",
        Paused: "paused",
        Error: "error",
      },
      UserAttentionType,
    },
  );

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

  // ---------------------------------------------------------------- menu
  class MenuItemBase extends Resource {
    #id;
    #kind;
    constructor(rid, id, kind) {
      super(rid);
      this.#id = id;
      this.#kind = kind;
    }
    get id() {
      return this.#id;
    }
    get kind() {
      return this.#kind;
    }
  }

  const isObject = (v) => v !== null && typeof v === "object";

  function transformIcons(options) {
    if (isObject(options.item) && isObject(options.item.About) && options.item.About.icon) {
      options.item.About.icon = transformImage(options.item.About.icon);
    }
    if (options.icon) options.icon = transformImage(options.icon);
  }

  function convertItem(item) {
    if ("rid" in item) return [item.rid, item.kind];
    transformIcons(item);
    if (item.items) item.items = item.items.map(convertItem);
    if ("items" in item) return item;
    if (item.action) {
      const { action, ...rest } = item;
      rest.handler = new Channel(action);
      return rest;
    }
    return item;
  }

  async function newMenuObject(kind, options) {
    const handler = new Channel();
    if (isObject(options)) {
      if (options.action) {
        handler.onmessage = options.action;
        delete options.action;
      }
      transformIcons(options);
      if (options.items) options.items = options.items.map(convertItem);
    }
    return invoke("plugin:menu|new", { kind, options, handler });
  }

  function itemFromKind([rid, id, kind]) {
    switch (kind) {
      case "Submenu":
        return new Submenu(rid, id);
      case "Predefined":
        return new PredefinedMenuItem(rid, id);
      case "Check":
        return new CheckMenuItem(rid, id);
      case "Icon":
        return new IconMenuItem(rid, id);
      default:
        return new MenuItem(rid, id);
    }
  }

  const asItems = (items) => (Array.isArray(items) ? items : [items]).map(convertItem);

  // Shared method bodies, installed on the classes that have them.
  const menuMethods = {
    text() {
      return invoke("plugin:menu|text", { rid: this.rid, kind: this.kind });
    },
    setText(text) {
      return invoke("plugin:menu|set_text", { rid: this.rid, kind: this.kind, text });
    },
    isEnabled() {
      return invoke("plugin:menu|is_enabled", { rid: this.rid, kind: this.kind });
    },
    setEnabled(enabled) {
      return invoke("plugin:menu|set_enabled", { rid: this.rid, kind: this.kind, enabled });
    },
    setAccelerator(accelerator) {
      return invoke("plugin:menu|set_accelerator", { rid: this.rid, kind: this.kind, accelerator });
    },
    isChecked() {
      return invoke("plugin:menu|is_checked", { rid: this.rid });
    },
    setChecked(checked) {
      return invoke("plugin:menu|set_checked", { rid: this.rid, checked });
    },
    setIcon(icon) {
      return invoke("plugin:menu|set_icon", { rid: this.rid, kind: this.kind, icon: transformImage(icon) });
    },
    append(items) {
      return invoke("plugin:menu|append", { rid: this.rid, kind: this.kind, items: asItems(items) });
    },
    prepend(items) {
      return invoke("plugin:menu|prepend", { rid: this.rid, kind: this.kind, items: asItems(items) });
    },
    insert(items, position) {
      return invoke("plugin:menu|insert", { rid: this.rid, kind: this.kind, items: asItems(items), position });
    },
    remove(item) {
      return invoke("plugin:menu|remove", { rid: this.rid, kind: this.kind, item: [item.rid, item.kind] });
    },
    async removeAt(position) {
      const item = await invoke("plugin:menu|remove_at", { rid: this.rid, kind: this.kind, position });
      return item ? itemFromKind(item) : null;
    },
    async items() {
      const items = await invoke("plugin:menu|items", { rid: this.rid, kind: this.kind });
      return items.map(itemFromKind);
    },
    async get(id) {
      const item = await invoke("plugin:menu|get", { rid: this.rid, kind: this.kind, id });
      return item ? itemFromKind(item) : null;
    },
    popup(at, window) {
      let position = null;
      if (at) position = asPosition(at);
      return invoke("plugin:menu|popup", {
        rid: this.rid,
        kind: this.kind,
        window: window?.label ?? null,
        at: position,
      });
    },
    setAsWindowsMenuForNSApp() {
      return invoke("plugin:menu|set_as_windows_menu_for_nsapp", { rid: this.rid });
    },
    setAsHelpMenuForNSApp() {
      return invoke("plugin:menu|set_as_help_menu_for_nsapp", { rid: this.rid });
    },
  };

  function menuClass(kind, methods) {
    const cls = class extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, kind);
      }
      static async new(options) {
        const [rid, id] = await newMenuObject(kind, options);
        return new cls(rid, id);
      }
    };
    for (const name of methods) {
      Object.defineProperty(cls.prototype, name, {
        value: menuMethods[name],
        writable: true,
        configurable: true,
      });
    }
    return cls;
  }

  const itemText = ["text", "setText"];
  const enabling = ["isEnabled", "setEnabled"];
  const container = ["append", "prepend", "insert", "remove", "removeAt", "items", "get", "popup"];

  const MenuItem = menuClass("MenuItem", [...itemText, ...enabling, "setAccelerator"]);
  const CheckMenuItem = menuClass("Check", [...itemText, ...enabling, "setAccelerator", "isChecked", "setChecked"]);
  const IconMenuItem = menuClass("Icon", [...itemText, ...enabling, "setAccelerator", "setIcon"]);
  const PredefinedMenuItem = menuClass("Predefined", [...itemText]);
  const Submenu = menuClass("Submenu", [
    ...itemText, ...enabling, "setIcon", ...container, "setAsWindowsMenuForNSApp", "setAsHelpMenuForNSApp",
  ]);
  const Menu = menuClass("Menu", [...container]);
  Object.defineProperty(Menu, "name", { value: "Menu" });
  Menu.default = async function () {
    const [rid, id] = await invoke("plugin:menu|create_default");
    return new Menu(rid, id);
  };
  Object.defineProperties(Menu.prototype, {
    setAsAppMenu: {
      value: async function () {
        const pair = await invoke("plugin:menu|set_as_app_menu", { rid: this.rid });
        return pair ? new Menu(pair[0], pair[1]) : null;
      },
      writable: true,
      configurable: true,
    },
    setAsWindowMenu: {
      value: async function (window) {
        const pair = await invoke("plugin:menu|set_as_window_menu", {
          rid: this.rid,
          window: window?.label ?? null,
        });
        return pair ? new Menu(pair[0], pair[1]) : null;
      },
      writable: true,
      configurable: true,
    },
  });
  for (const [cls, name] of [
    [MenuItem, "MenuItem"],
    [CheckMenuItem, "CheckMenuItem"],
    [IconMenuItem, "IconMenuItem"],
    [PredefinedMenuItem, "PredefinedMenuItem"],
    [Submenu, "Submenu"],
  ]) {
    Object.defineProperty(cls, "name", { value: name });
  }

  const NativeIcon = {};
  for (const name of [
    "Add", "Advanced", "Bluetooth", "Bookmarks", "Caution", "ColorPanel", "ColumnView", "Computer",
    "EnterFullScreen", "Everyone", "ExitFullScreen", "FlowView", "Folder", "FolderBurnable",
    "FolderSmart", "FollowLinkFreestanding", "FontPanel", "GoLeft", "GoRight", "Home",
    "IChatTheater", "IconView", "Info", "InvalidDataFreestanding", "LeftFacingTriangle", "ListView",
    "LockLocked", "LockUnlocked", "MenuMixedState", "MenuOnState", "MobileMe", "MultipleDocuments",
    "Network", "Path", "PreferencesGeneral", "QuickLook", "RefreshFreestanding", "Refresh",
    "Remove", "RevealFreestanding", "RightFacingTriangle", "Share", "Slideshow", "SmartBadge",
    "StatusAvailable", "StatusNone", "StatusPartiallyAvailable", "StatusUnavailable",
    "StopProgressFreestanding", "StopProgress", "TrashEmpty", "TrashFull", "User", "UserAccounts",
    "UserGroup", "UserGuest",
  ]) {
    NativeIcon[name] = name;
  }

  const menu = namespace(
    { Menu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem, Submenu, itemFromKind },
    { NativeIcon },
  );

  // ---------------------------------------------------------------- tray
  function trayEventFrom(e) {
    if (e.position) e.position = new PhysicalPosition(e.position);
    if (e.rect) {
      e.rect.position = new PhysicalPosition(e.rect.position);
      e.rect.size = new PhysicalSize(e.rect.size);
    }
    return e;
  }

  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }

    static async getById(id) {
      const rid = await invoke("plugin:tray|get_by_id", { id });
      return rid ? new TrayIcon(rid, id) : null;
    }
    static removeById(id) {
      return invoke("plugin:tray|remove_by_id", { id });
    }
    static async new(options) {
      options = options ?? {};
      if (options.menu) options.menu = [options.menu.rid, options.menu.kind];
      if (options.icon) options.icon = transformImage(options.icon);
      const handler = new Channel();
      if (options.action) {
        const action = options.action;
        handler.onmessage = (e) => action(trayEventFrom(e));
        delete options.action;
      }
      const [rid, id] = await invoke("plugin:tray|new", { options, handler });
      return new TrayIcon(rid, id);
    }

    setIcon(icon) {
      return invoke("plugin:tray|set_icon", { rid: this.rid, icon: icon ? transformImage(icon) : null });
    }
    setNativeIcon(icon) {
      return invoke("plugin:tray|set_native_icon", { rid: this.rid, icon });
    }
    setMenu(menu) {
      return invoke("plugin:tray|set_menu", { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null });
    }
    setTooltip(tooltip) {
      return invoke("plugin:tray|set_tooltip", { rid: this.rid, tooltip });
    }
    setTitle(title) {
      return invoke("plugin:tray|set_title", { rid: this.rid, title });
    }
    setVisible(visible) {
      return invoke("plugin:tray|set_visible", { rid: this.rid, visible });
    }
    setTempDirPath(path) {
      return invoke("plugin:tray|set_temp_dir_path", { rid: this.rid, path });
    }
    setIconTemplated(icon) {
      return invoke("plugin:tray|set_icon_templated", { rid: this.rid, icon: icon ? transformImage(icon) : null });
    }
    setIconAsTemplate(asTemplate) {
      return invoke("plugin:tray|set_icon_as_template", { rid: this.rid, asTemplate });
    }
    setIconWithAsTemplate(icon, asTemplate) {
      return invoke("plugin:tray|set_icon_with_as_template", {
        rid: this.rid,
        icon: icon ? transformImage(icon) : null,
        asTemplate,
      });
    }
    setMenuOnLeftClick(onLeft) {
      return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft });
    }
    setShowMenuOnLeftClick(onLeft) {
      return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft });
    }
    setShowMenuOnRightClick(onRight) {
      return invoke("plugin:tray|set_show_menu_on_right_click", { rid: this.rid, onRight });
    }
    showMenu() {
      return invoke("plugin:tray|show_menu", { rid: this.rid });
    }
  }

  const tray = namespace({ TrayIcon });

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
