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
