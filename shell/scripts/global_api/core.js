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
