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
