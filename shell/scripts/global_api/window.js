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
