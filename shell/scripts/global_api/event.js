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
