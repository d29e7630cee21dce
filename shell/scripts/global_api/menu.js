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
