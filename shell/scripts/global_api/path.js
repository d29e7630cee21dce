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
