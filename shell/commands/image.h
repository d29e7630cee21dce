// The image command set ("plugin:image|..."): RGBA images that pages create, decode from PNG and
// read back, held as resources.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/command_set.h"
#include "shell/commands/resource_table.h"

namespace qv::shell::commands {

class ImageResource : public Resource {
 public:
  ImageResource(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::vector<std::uint8_t> rgba_;  // width * height * 4 bytes, never changed
  std::uint32_t width_, height_;
};

// Larger images are refused before any pixel is decoded: a small file must not make the shell
// allocate gigabytes.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 25;  // 128 MiB of RGBA

// Decodes a PNG file's bytes into RGBA (libpng). Other formats and damaged files are errors.
std::expected<std::shared_ptr<ImageResource>, std::string> decode_png(std::span<const std::uint8_t> bytes);

// An image argument as the page's image reference gives it: an image's rid (copied), a path of
// a PNG file, or a PNG file's bytes. The menu set's icons use it too.
std::expected<std::shared_ptr<ImageResource>, std::string> image_from_reference(const nlohmann::json& value,
                                                                                const ResourceTable& table);

// The set as the bridge registers it: name "image", no page script.
bridge::CommandSet image_command_set(std::shared_ptr<ResourceTable> table);

}  // namespace qv::shell::commands
