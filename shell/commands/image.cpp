/*
 * Turns PNG bytes, PNG files and raw RGBA buffers into ImageResource objects kept in a shared
 * ResourceTable, and answers queries about them by resource id. Every decoded image comes from
 * decode_png, which checks the image size before it allocates the pixel buffer. File input goes
 * through read_png_file, which refuses non-regular and oversized files before reading. A stored
 * image reaches the page as the value that ResourceTable::add returns.
 */
#include "shell/commands/image.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace {

// No PNG this shell accepts needs more (see kMaxImagePixels); a device or a huge file is refused
// before it is read.
constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{256} << 20;

std::expected<std::shared_ptr<ImageResource>, std::string> read_png_file(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // If the status query itself fails, both checks are skipped and the open below reports the
  // failure. A missing path therefore gets the plain "failed to read" message.
  if (!error && status.type() != std::filesystem::file_type::regular)
    return std::unexpected("failed to read image file " + path + ": not a regular file");
  // The limit 256 << 20 is 268435456 bytes. The trailing !error means a failed size query falls
  // through to the open instead of counting as too large.
  if (!error && std::filesystem::file_size(path, error) > kMaxImageFileBytes && !error)
    return std::unexpected("failed to read image file " + path + ": the file is too large");
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("failed to read image file " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::unexpected("failed to read image file " + path);
  return decode_png(bytes);
}

CommandResult store(ResourceTable& table, std::expected<std::shared_ptr<ImageResource>, std::string> image) {
  if (!image) return std::unexpected(std::move(image.error()));
  // The reply is the value returned by table.add, written as JSON.
  return json_result(table.add(std::move(*image)));
}

// The image under the call's "rid" argument.
std::expected<std::shared_ptr<ImageResource>, std::string> image_of(const ResourceTable& table,
                                                                    const bridge::CommandCall& call) {
  auto rid = bridge::read_u32_arg(call.body, call.command, "rid");
  if (!rid) return std::unexpected(std::move(rid.error()));
  auto image = table.get<ImageResource>(*rid);
  if (!image) return std::unexpected(invalid_rid_message(*rid));
  return image;
}

CommandResult new_image(ResourceTable& table, const bridge::CommandCall& call) {
  const std::string& command = call.command;
  auto rgba = bridge::read_bytes_arg(call.body, command, "rgba");
  if (!rgba) return std::unexpected(std::move(rgba.error()));
  auto width = bridge::read_u32_arg(call.body, command, "width");
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = bridge::read_u32_arg(call.body, command, "height");
  if (!height) return std::unexpected(std::move(height.error()));
  // The product is computed in 64 bits. For example, a 2x3 image needs 2*3*4 = 24 bytes; 23 or 25
  // bytes are refused, and the message gives both counts.
  if (static_cast<std::uint64_t>(*width) * *height * 4 != rgba->size())
    return std::unexpected("the RGBA data holds " + std::to_string(rgba->size()) + " bytes, but a " +
                           std::to_string(*width) + "x" + std::to_string(*height) + " image needs " +
                           std::to_string(static_cast<std::uint64_t>(*width) * *height * 4));
  return store(table, std::make_shared<ImageResource>(std::move(*rgba), *width, *height));
}

CommandResult from_bytes(ResourceTable& table, const bridge::CommandCall& call) {
  auto bytes = bridge::read_bytes_arg(call.body, call.command, "bytes");
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return store(table, decode_png(*bytes));
}

CommandResult from_path(ResourceTable& table, const bridge::CommandCall& call) {
  auto path = bridge::read_string_arg(call.body, call.command, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return store(table, read_png_file(*path));
}

CommandResult rgba(ResourceTable& table, const bridge::CommandCall& call) {
  auto image = image_of(table, call);
  if (!image) return std::unexpected(std::move(image.error()));
  const auto& pixels = (*image)->rgba();
  // The reply is a copy of the pixels, sent as raw bytes rather than JSON.
  return bridge::RawBytes{std::string(pixels.begin(), pixels.end())};
}

CommandResult size(ResourceTable& table, const bridge::CommandCall& call) {
  auto image = image_of(table, call);
  if (!image) return std::unexpected(std::move(image.error()));
  return json_result(nlohmann::json{{"width", (*image)->width()}, {"height", (*image)->height()}});
}

}  // namespace

std::expected<std::shared_ptr<ImageResource>, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This step of the simplified libpng reader reads only the header. Width and height are
  // therefore known before any pixel memory is allocated.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string reason = image.message;
    png_image_free(&image);
    return std::unexpected("failed to decode the image: " + reason);
  }
  // A zero side, a side over kMaxImageSide, or a pixel count over kMaxImagePixels is refused here.
  // The pixel count is computed in 64 bits.
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
      std::uint64_t{image.width} * image.height > kMaxImagePixels) {
    png_image_free(&image);
    return std::unexpected("failed to decode the image: its size " + std::to_string(image.width) + "x" +
                           std::to_string(image.height) + " is out of range");
  }
  // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer by format. RGBA means
  // four bytes per pixel, so a 100x50 image gets 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // The arguments are no background colour, a row stride of 0 (rows packed at the image's width)
  // and no colour map.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return std::unexpected("failed to decode the image: " + reason);
  }
  return std::make_shared<ImageResource>(std::move(rgba), image.width, image.height);
}

std::expected<std::shared_ptr<ImageResource>, std::string> image_from_reference(const nlohmann::json& value,
                                                                                const ResourceTable& table) {
  // Only a whole number from 0 to 4294967295 is taken as a rid, and a string is taken as a file
  // path. Anything else, including an out-of-range number, is tried as PNG bytes.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= UINT32_MAX) {
    const auto rid = static_cast<std::uint32_t>(value.get<std::int64_t>());
    auto image = table.get<ImageResource>(rid);
    if (!image) return std::unexpected(invalid_rid_message(rid));
    return image;
  }
  if (value.is_string()) return read_png_file(value.get<std::string>());
  auto bytes = bridge::bytes_from_json(value);
  // If the value cannot be read as bytes, the one error message names all three accepted forms.
  if (!bytes) return std::unexpected("expected an image: a rid, a path or the bytes of a PNG file");
  return decode_png(*bytes);
}

bridge::CommandSet image_command_set(std::shared_ptr<ResourceTable> table) {
  return bridge::CommandSet{
      .name = "image",
      .commands =
          {
              {"new", answer(table, new_image)},
              {"from_bytes", answer(table, from_bytes)},
              {"from_path", answer(table, from_path)},
              {"rgba", answer(table, rgba)},
              {"size", answer(table, size)},
          },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
