// The default window icon, read from the executable's icon resource, and the native icon a
// window is given from an RGBA image.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/icon_api.h"
#include "shell/types/icon_image.h"

namespace qv::shell::window {

inline constexpr std::uint16_t kDefaultIconResource = 32512;

// Why reading the icon failed: an error code and, for originated errors, its text.
struct IconError {
  std::int32_t hresult = 0;
  std::optional<std::string> message;
  friend bool operator==(const IconError&, const IconError&) = default;
};

// The icon as RGBA pixels, or nothing when it cannot be read (no error is reported).
std::optional<shell::IconImage> icon_load_resource_rgba();
std::optional<shell::IconImage> icon_load_resource_rgba(os::IconApi& api);

// The same reading with its failure kept, for callers that want to know why.
std::expected<shell::IconImage, IconError> icon_read_resource_rgba(os::IconApi& api);

// A bitmap's pixels as 32-bit rows from top to bottom, in the bitmap's own byte order.
std::expected<std::vector<std::uint8_t>, IconError> bitmap_read_rgba(os::IconApi& api, os::Handle bitmap,
                                                                     std::uint32_t width, std::uint32_t height);

// An error code made from the thread's last error: positive codes become 0x8007xxxx.
std::int32_t hresult_from_last_error(std::uint32_t code);

// Originates the error (so an attached debugger sees the text) and keeps it as a value.
IconError win_error_with_message(os::IconApi& api, std::int32_t hresult, std::string_view text);

// A window's native icon: the pixels back in blue, green, red, alpha order, shared by every
// holder of the window's state.
struct NativeIcon {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
};

std::expected<std::shared_ptr<const NativeIcon>, std::string> make_native_icon(const shell::IconImage& image);

}  // namespace qv::shell::window
