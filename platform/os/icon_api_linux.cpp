// The icon stand-in on Linux: icon groups are PNG images linked into the executable; loaded
// icons and their bitmaps live in a handle table owned by the one API object, as the window
// system would keep them.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/os/icon_api.h"

namespace qv::os {

namespace {

// fail() stores one of these in last_error_.
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInvalidData = 13;

// 32-bit pixels in blue, green, red, alpha order, rows from top to bottom.
struct Pixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
};

// Uses libpng's simplified API; nothing is returned when the header or the pixel data cannot be
// read.
std::optional<Pixels> decode_png(std::string_view data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
  // Set after the header is read, so libpng converts whatever colour type the file stores into
  // BGRA on output.
  image.format = PNG_FORMAT_BGRA;
  Pixels out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

// Box-filtered resampling with alpha weighting, good enough for shrinking and enlarging icons.
Pixels resample(const Pixels& src, std::uint32_t width, std::uint32_t height) {
  if (src.width == width && src.height == height) return src;
  Pixels dst{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    // Destination pixel y covers source rows [y0, y1): shrinking 64 to 32, row 5 covers 10 to 12.
    const double y0 = double(y) * src.height / height, y1 = double(y + 1) * src.height / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double x0 = double(x) * src.width / width, x1 = double(x + 1) * src.width / width;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (auto sy = std::uint32_t(y0); sy < std::min<double>(std::ceil(y1), src.height); ++sy) {
        // The overlap of source row sy with that span; enlarging 16 to 32, row 1 spans [0.5, 1),
        // so source row 0 weighs 0.5.
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (auto sx = std::uint32_t(x0); sx < std::min<double>(std::ceil(x1), src.width); ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const std::uint8_t* p = &src.bgra[(std::size_t{sy} * src.width + sx) * 4];
          const double a = p[3] / 255.0;
          // Colour is weighted by alpha, so fully transparent pixels add no colour to edge pixels.
          for (int c = 0; c < 3; ++c) acc[c] += p[c] * a * w;
          acc[3] += a * w;
          area += w;
        }
      }
      std::uint8_t* q = &dst.bgra[(std::size_t{y} * width + x) * 4];
      // Dividing by the summed alpha weight gives the alpha-weighted mean colour; a pixel with no
      // opaque source gets 0.
      for (int c = 0; c < 3; ++c) q[c] = acc[3] > 0 ? std::uint8_t(std::lround(acc[c] / acc[3])) : 0;
      q[3] = area > 0 ? std::uint8_t(std::lround(acc[3] / area * 255)) : 0;
    }
  }
  return dst;
}

// Exact size first, then the smallest larger image, then the largest smaller one.
const IconResourceImage* pick(std::span<const IconResourceImage> images, std::uint32_t size) {
  const IconResourceImage* best = nullptr;
  for (const IconResourceImage& image : images) {
    if (!best) {
      best = &image;
      continue;
    }
    const bool fits = image.size >= size, best_fits = best->size >= size;
    // Example: images 16, 48, 256 and size 32 pick 48; size 300 picks 256; an empty group gives
    // null.
    if (fits && (!best_fits || image.size < best->size)) best = &image;
    if (!fits && !best_fits && image.size > best->size) best = &image;
  }
  return best;
}

class LinuxIconApi final : public IconApi {
 public:
  std::int32_t icon_metric_width() override { return 32; }
  std::int32_t icon_metric_height() override { return 32; }

  Handle module_handle() override { return kExecutableModule; }

  Handle load_icon(Handle module, std::uint16_t resource, std::int32_t width, std::int32_t height) override {
    if (module != kExecutableModule) return fail(kErrorInvalidHandle);
    if (width <= 0 || height <= 0) return fail(kErrorInvalidParameter);
    // A weak symbol has a null address when no definition is linked, so it is tested before the
    // call.
    if (!executable_icon_groups) return fail(kErrorResourceTypeNotFound);
    for (const IconResourceGroup& group : executable_icon_groups()) {
      if (group.id != resource) continue;
      // The image is chosen by the larger side, then resampled to the exact requested width and
      // height.
      const IconResourceImage* image = pick(group.images, std::uint32_t(std::max(width, height)));
      // A group without images breaks out and is reported as a missing name, as is a resource id
      // no group has.
      if (!image) break;
      auto decoded = decode_png(image->png);
      if (!decoded) return fail(kErrorInvalidData);
      return store(Object{Kind::icon, resample(*decoded, width, height)});
    }
    return fail(kErrorResourceNameNotFound);
  }

  bool get_icon_info(Handle icon, IconInfo& info) override {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(icon);
    // The comma operator records the error and still returns false.
    if (it == objects_.end() || it->second.kind != Kind::icon) return fail(kErrorInvalidHandle), false;
    const Pixels& colour = it->second.pixels;
    // The AND mask as 32-bit rows: black where opaque, white where transparent.
    Pixels mask{colour.width, colour.height, std::vector<std::uint8_t>(colour.bgra.size())};
    for (std::size_t i = 0; i < colour.bgra.size(); i += 4) {
      // Any alpha above 0 counts as opaque; the mask's alpha bytes stay 0.
      const std::uint8_t v = colour.bgra[i + 3] == 0 ? 255 : 0;
      mask.bgra[i] = mask.bgra[i + 1] = mask.bgra[i + 2] = v;
    }
    // Each call adds two bitmaps holding their own pixel copies, kept until delete_object erases
    // them; store_locked is used because mutex_ is already held.
    info.color = store_locked(Object{Kind::bitmap, colour});
    info.mask = store_locked(Object{Kind::bitmap, std::move(mask)});
    return true;
  }

  Handle create_compatible_dc() override { return store(Object{Kind::dc, {}}); }

  std::int32_t get_dib_bits(Handle dc, Handle bitmap, std::uint32_t first_line, std::uint32_t lines, std::uint8_t* bits,
                            const BitmapInfoHeader& header) override {
    std::lock_guard lock(mutex_);
    auto d = objects_.find(dc);
    auto b = objects_.find(bitmap);
    if (d == objects_.end() || d->second.kind != Kind::dc || b == objects_.end() || b->second.kind != Kind::bitmap)
      return fail(kErrorInvalidHandle), 0;
    const Pixels& px = b->second.pixels;
    // Only the bitmap's own width in uncompressed 32-bit form is accepted; of header.height only
    // the sign is used.
    if (header.size != 40 || header.bit_count != 32 || header.compression != 0 ||
        header.width != std::int32_t(px.width))
      return fail(kErrorInvalidParameter), 0;
    const std::uint32_t rows = std::min<std::uint32_t>(lines, first_line < px.height ? px.height - first_line : 0);
    const std::size_t stride = std::size_t{px.width} * 4;
    const bool top_down = header.height < 0;
    for (std::uint32_t i = 0; i < rows; ++i) {
      // Bottom-up output starts at the last row: with 32 rows and first_line 0, output row 0 is
      // source row 31.
      const std::uint32_t src_row = top_down ? first_line + i : px.height - 1 - (first_line + i);
      std::memcpy(bits + i * stride, &px.bgra[src_row * stride], stride);
    }
    return std::int32_t(rows);
  }

  // All three erase whatever object the handle names, without checking its kind; an unknown handle
  // is ignored.
  void delete_dc(Handle dc) override { erase(dc); }
  void delete_object(Handle bitmap) override { erase(bitmap); }
  void destroy_icon(Handle icon) override { erase(icon); }

  // Per thread, and never cleared by a successful call, so it reflects only this thread's latest
  // failure.
  std::uint32_t last_error() override { return last_error_; }
  void originate_error(std::int32_t, std::string_view) override {}  // no debugger to tell

 private:
  static constexpr Handle kExecutableModule = 0x400000;
  enum class Kind { icon, bitmap, dc };
  struct Object {
    Kind kind;
    Pixels pixels;
  };

  Handle fail(std::uint32_t code) {
    last_error_ = code;
    return kNullHandle;
  }
  Handle store(Object object) {
    std::lock_guard lock(mutex_);
    return store_locked(std::move(object));
  }
  // The caller must hold mutex_. Handles count up and are never reused, so a released handle stays
  // unknown.
  Handle store_locked(Object object) {
    const Handle h = next_handle_++;
    objects_.emplace(h, std::move(object));
    return h;
  }
  void erase(Handle h) {
    std::lock_guard lock(mutex_);
    objects_.erase(h);
  }

  std::mutex mutex_;
  std::unordered_map<Handle, Object> objects_;
  Handle next_handle_ = 0x1000;
  static thread_local std::uint32_t last_error_;
};

thread_local std::uint32_t LinuxIconApi::last_error_ = 0;

}  // namespace

IconApi& system_icon_api() {
  static LinuxIconApi api;  // lives until the process ends, like the window system's tables
  return api;
}

}  // namespace qv::os
