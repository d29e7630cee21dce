// The icon and bitmap calls the default window icon is read with, in the shape the window
// system offers them: an icon resource loaded by id and size, its colour and mask bitmaps,
// rows copied out as 32-bit pixels, handles released one by one, a thread's last error and
// error origination. The Linux stand-in reads the executable's icon group from PNG images
// linked into the binary; tests give a fake.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::os {

// A handle; 0 and all ones are never valid.
using Handle = std::uintptr_t;
inline constexpr Handle kNullHandle = 0;
inline constexpr Handle kInvalidHandle = ~Handle{0};
inline bool is_valid_handle(Handle h) { return h != kNullHandle && h != kInvalidHandle; }

struct IconInfo {
  Handle color = kNullHandle;  // 32-bit colour bitmap; absent for a monochrome icon
  Handle mask = kNullHandle;   // AND mask: black where the icon is opaque
};

// The wanted row format of a bitmap read (a 40-byte bitmap info header).
struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows from top to bottom
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 32;
  std::uint32_t compression = 0;  // uncompressed RGB
  std::uint32_t size_image = 0;
  std::int32_t x_pels_per_meter = 0;
  std::int32_t y_pels_per_meter = 0;
  std::uint32_t clr_used = 0;
  std::uint32_t clr_important = 0;
};

class IconApi {
 public:
  virtual ~IconApi() = default;

  // The icon size the system reports to a process that is not DPI aware.
  virtual std::int32_t icon_metric_width() = 0;
  virtual std::int32_t icon_metric_height() = 0;

  virtual Handle module_handle() = 0;
  // Loads icon `resource` of `module` at the given size (picking and scaling from the group).
  virtual Handle load_icon(Handle module, std::uint16_t resource, std::int32_t width, std::int32_t height) = 0;
  virtual bool get_icon_info(Handle icon, IconInfo& info) = 0;
  virtual Handle create_compatible_dc() = 0;
  // Copies up to `lines` rows from `first_line` into `bits` in the header's format;
  // returns the number of rows copied (0 on failure).
  virtual std::int32_t get_dib_bits(Handle dc, Handle bitmap, std::uint32_t first_line, std::uint32_t lines,
                                    std::uint8_t* bits, const BitmapInfoHeader& header) = 0;
  virtual void delete_dc(Handle dc) = 0;
  virtual void delete_object(Handle bitmap) = 0;
  virtual void destroy_icon(Handle icon) = 0;
  // The calling thread's last error code.
  virtual std::uint32_t last_error() = 0;
  // Hands an error code and its text to an attached debugger, if any.
  virtual void originate_error(std::int32_t hresult, std::string_view message) = 0;
};

// One image of an icon group, stored as PNG.
struct IconResourceImage {
  std::uint32_t size;  // width and height in pixels
  std::string_view png;
};

struct IconResourceGroup {
  std::uint16_t id;
  std::span<const IconResourceImage> images;
};

// The icon groups linked into the executable, like a resource section. The executable
// defines this; a binary that links none has no icon resources.
[[gnu::weak]] std::span<const IconResourceGroup> executable_icon_groups();

// The stand-in over the executable's icon groups.
IconApi& system_icon_api();

}  // namespace qv::os
