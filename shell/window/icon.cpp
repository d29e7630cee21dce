/*
 * Reads the executable's default icon into RGBA pixels, and turns RGBA images back into the
 * blue-first buffers a native icon holds, with every system call going through the given IconApi.
 * icon_read_resource_rgba loads the icon at the system icon metric size, takes its colour and mask
 * bitmaps, and reads them through bitmap_read_rgba. When the colour bitmap has no alpha it fills
 * alpha from the mask. Held releases the icon and both bitmaps on every return. Failures come from
 * the thread's last error via hresult_from_last_error, or are originated with text when no last
 * error explains them.
 */
#include "shell/window/icon.h"

#include <algorithm>
#include <string>

namespace qv::shell::window {

namespace {

constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t kNotSupported = static_cast<std::int32_t>(0x80070032);
// Positive, so a last error of zero never passes for a failure code; bitmap_read_rgba then
// originates its own error with text instead.
constexpr std::int32_t kLastErrorWasZero = 0x535F4F4B;

IconError from_last_error(os::IconApi& api) {
  return IconError{hresult_from_last_error(api.last_error()), std::nullopt};
}

// Releases whatever the reading holds when it leaves, on every path.
struct Held {
  os::IconApi& api;
  os::Handle icon = os::kNullHandle;
  os::Handle color = os::kNullHandle;
  os::Handle mask = os::kNullHandle;
  // Fields stay null until each handle is obtained, so an early return frees exactly what was
  // taken: the two bitmaps first, then the icon.
  ~Held() {
    if (os::is_valid_handle(color)) api.delete_object(color);
    if (os::is_valid_handle(mask)) api.delete_object(mask);
    if (os::is_valid_handle(icon)) api.destroy_icon(icon);
  }
};

}  // namespace

std::int32_t hresult_from_last_error(std::uint32_t code) {
  const auto c = static_cast<std::int32_t>(code);
  // A positive code keeps its low 16 bits under the 0x8007 prefix, e.g. 5 becomes 0x80070005;
  // negative values are already such codes and pass through unchanged.
  if (c > 0) return static_cast<std::int32_t>(0x80070000u | (code & 0xFFFFu));
  return c == 0 ? kLastErrorWasZero : c;
}

IconError win_error_with_message(os::IconApi& api, std::int32_t hresult, std::string_view text) {
  api.originate_error(hresult, text);
  return IconError{hresult, std::string(text)};
}

std::expected<std::vector<std::uint8_t>, IconError> bitmap_read_rgba(os::IconApi& api, os::Handle bitmap,
                                                                     std::uint32_t width, std::uint32_t height) {
  // Four bytes a pixel, with the product taken in size_t.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  os::BitmapInfoHeader header;
  header.width = static_cast<std::int32_t>(width);
  header.height = -static_cast<std::int32_t>(height);  // rows from top to bottom
  const os::Handle dc = api.create_compatible_dc();
  const std::int32_t lines = api.get_dib_bits(dc, bitmap, 0, height, pixels.data(), header);
  // Success only when every requested scan line was copied; a negative or short count falls
  // through to the error path.
  if (lines >= 0 && static_cast<std::uint32_t>(lines) == height) {
    api.delete_dc(dc);
    return pixels;
  }
  const std::string text =
      "GetDIBits copied " + std::to_string(lines) + " of " + std::to_string(height) + " scan lines";
  const std::int32_t hr = hresult_from_last_error(api.last_error());
  // A failing last error is reported as it is; without one, the short count becomes an E_FAIL
  // error carrying the text.
  IconError error = hr < 0 ? IconError{hr, std::nullopt} : win_error_with_message(api, kEFail, text);
  api.delete_dc(dc);
  return std::unexpected(std::move(error));
}

std::expected<shell::IconImage, IconError> icon_read_resource_rgba(os::IconApi& api) {
  std::int32_t width = api.icon_metric_width();
  // A metric below 1 falls back to 32, for both width and height.
  if (width < 1) width = 32;
  std::int32_t height = api.icon_metric_height();
  if (height < 1) height = 32;

  const os::Handle module = api.module_handle();
  if (module == os::kNullHandle) return std::unexpected(from_last_error(api));

  Held held{api};
  const os::Handle icon = api.load_icon(module, kDefaultIconResource, width, height);
  if (!os::is_valid_handle(icon)) return std::unexpected(from_last_error(api));
  held.icon = icon;

  os::IconInfo info{};
  if (!api.get_icon_info(icon, info)) return std::unexpected(from_last_error(api));
  // Both bitmaps go to Held before the monochrome check, so that return frees the mask too.
  held.color = info.color;
  held.mask = info.mask;
  if (!os::is_valid_handle(info.color))
    return std::unexpected(win_error_with_message(api, kNotSupported, "monochrome icons are not supported"));

  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  auto colour = bitmap_read_rgba(api, info.color, w, h);
  if (!colour) return std::unexpected(std::move(colour.error()));
  std::vector<std::uint8_t>& px = *colour;

  // An image without an alpha channel takes its transparency from the mask.
  bool has_alpha = false;
  // Any non-zero alpha byte counts as an alpha channel; when every alpha byte is zero, the image
  // has none.
  for (std::size_t i = 3; i < px.size(); i += 4) has_alpha |= px[i] != 0;
  if (!has_alpha) {
    auto mask = bitmap_read_rgba(api, info.mask, w, h);
    if (!mask) return std::unexpected(std::move(mask.error()));
    const std::size_t n = std::min(px.size(), mask->size()) / 4;
    // Mask pixels whose first byte is 0 become opaque (255), the rest transparent, and n is
    // bounded by the shorter buffer. E.g. colour {10,20,30,0} with mask byte 0 becomes
    // {10,20,30,255} before the swap below.
    for (std::size_t i = 0; i < n; ++i) px[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
  }
  // Swaps bytes 0 and 2 of each pixel, turning the bitmap's blue-first order into RGBA:
  // {10,20,30,255} becomes {30,20,10,255}.
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) std::swap(px[i], px[i + 2]);

  return shell::IconImage{std::move(px), w, h};
}

std::optional<shell::IconImage> icon_load_resource_rgba(os::IconApi& api) {
  auto image = icon_read_resource_rgba(api);
  if (!image) return std::nullopt;  // the window simply has no default icon
  return std::move(*image);
}

// Uses the system's IconApi.
std::optional<shell::IconImage> icon_load_resource_rgba() { return icon_load_resource_rgba(os::system_icon_api()); }

std::expected<std::shared_ptr<const NativeIcon>, std::string> make_native_icon(const shell::IconImage& image) {
  if (image.width == 0 || image.height == 0) return std::unexpected("icon has no pixels");
  // The buffer must hold exactly four bytes per pixel, so the swap below never meets a partial
  // pixel.
  if (image.pixels.size() % 4 != 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return std::unexpected("icon pixel buffer does not match its size");
  auto icon = std::make_shared<NativeIcon>();
  icon->width = image.width;
  icon->height = image.height;
  icon->bgra = image.pixels;
  // Reverses the swap made when the icon was read, giving blue, green, red, alpha.
  for (std::size_t i = 0; i < icon->bgra.size(); i += 4) std::swap(icon->bgra[i], icon->bgra[i + 2]);
  return icon;
}

}  // namespace qv::shell::window
