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
