/*
 * Tests how the default application icon is read into RGBA pixels through os::IconApi, which a
 * scripted fake implements here. The reader asks for the system icon size and loads the icon. It
 * fetches the colour and mask bitmaps and reads each through a device context as 32-bit top-down
 * rows. It swaps blue and red, and takes alpha from the mask only when the colour bitmap has none.
 * Every handle and the context must be released on success and on each failure. Failures carry a
 * code built from the last error, or, when that is 0, a code with text also passed to
 * originate_error. The file also checks the conversion back to native BGRA, and the overload that
 * picks and scales an image from an icon group, fed by two PNGs made with libpng.
 */
#include "shell/window/icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <set>

namespace qv::shell::window {
namespace {

using os::Handle;

// The cast keeps the bit pattern as a signed value, so it compares directly with the signed
// hresult fields.
constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005);

// A scripted window system: one icon with a colour and a mask bitmap.
class FakeIconApi final : public os::IconApi {
 public:
  // Returned as the system icon size; tests set values below 1 to check the fallback to 32.
  std::int32_t metric_w = 32, metric_h = 32;
  Handle module = 0x400000;
  Handle icon = 0x10;
  bool info_ok = true;
  Handle color = 0x20, mask = 0x30;
  std::map<Handle, std::vector<std::uint8_t>> bitmaps;  // bitmap pixels, top to bottom
  std::map<Handle, std::int32_t> short_read;            // rows copied instead of all
  // Returned by last_error; with 0 the reader reports its own code and originates text, as
  // ShortReads shows.
  std::uint32_t error = 0;

  // Records of what the reader did: the size asked of load_icon, each bitmap read in order, and
  // each handle released (a multiset, so a double release shows). They also hold each originated
  // error and the contexts opened minus those closed.
  std::pair<std::int32_t, std::int32_t> load_size{};
  std::vector<Handle> reads;
  std::multiset<Handle> released;
  std::vector<std::pair<std::int32_t, std::string>> originated;
  int dcs_open = 0;

  std::int32_t icon_metric_width() override { return metric_w; }
  std::int32_t icon_metric_height() override { return metric_h; }
  Handle module_handle() override { return module; }
  Handle load_icon(Handle, std::uint16_t resource, std::int32_t w, std::int32_t h) override {
    // The reader must ask for this fixed id; the icon group defined below uses the same one.
    EXPECT_EQ(resource, 32512);
    load_size = {w, h};
    return icon;
  }
  bool get_icon_info(Handle, os::IconInfo& info) override {
    if (!info_ok) return false;
    info.color = color;
    info.mask = mask;
    return true;
  }
  Handle create_compatible_dc() override {
    ++dcs_open;
    return 0x99;
  }
  std::int32_t get_dib_bits(Handle, Handle bitmap, std::uint32_t, std::uint32_t lines, std::uint8_t* bits,
                            const os::BitmapInfoHeader& header) override {
    reads.push_back(bitmap);
    EXPECT_EQ(header.size, 40u);
    EXPECT_LT(header.height, 0);  // top-down rows
    EXPECT_EQ(header.bit_count, 32);
    const auto& px = bitmaps.at(bitmap);
    // At most width x lines x 4 bytes of the scripted pixels are copied. The scripted short count,
    // when set, is returned in place of every requested line.
    const std::size_t room = std::size_t(header.width) * lines * 4;
    std::copy(px.begin(), px.begin() + std::min(room, px.size()), bits);
    if (auto it = short_read.find(bitmap); it != short_read.end()) return it->second;
    return static_cast<std::int32_t>(lines);
  }
  void delete_dc(Handle) override { --dcs_open; }
  void delete_object(Handle h) override { released.insert(h); }
  void destroy_icon(Handle h) override { released.insert(h); }
  std::uint32_t last_error() override { return error; }
  void originate_error(std::int32_t hr, std::string_view text) override {
    originated.emplace_back(hr, std::string(text));
  }

  // Every pixel of the colour bitmap set to (b, g, r, a); the mask all black.
  void fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a, std::uint32_t n = 32) {
    auto& px = bitmaps[color];
    px.clear();
    for (std::uint32_t i = 0; i < n * n; ++i) px.insert(px.end(), {b, g, r, a});
    bitmaps[mask].assign(std::size_t{n} * n * 4, 0);
  }
  bool all_released() const {
    // The icon and mask must be released exactly once, the colour bitmap at most once, and no
    // context left open.
    return released.count(icon) == 1 && released.count(color) <= 1 && released.count(mask) == 1 && dcs_open == 0;
  }
};

TEST(DefaultIcon, ReadsPixelsSwappingBlueAndRed) {
  FakeIconApi api;
  // fill stores (1,2,3,4) as blue, green, red, alpha, so the first output pixel must read 3,2,1,4;
  // 32x32x4 gives 4096 bytes.
  api.fill(1, 2, 3, 4);
  auto image = icon_load_resource_rgba(api);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  ASSERT_EQ(image->pixels.size(), 4096u);
  EXPECT_EQ((std::vector<std::uint8_t>(image->pixels.begin(), image->pixels.begin() + 4)),
            (std::vector<std::uint8_t>{3, 2, 1, 4}));
  EXPECT_EQ(api.reads, std::vector<Handle>{api.color});  // alpha present: mask not read
  EXPECT_TRUE(api.all_released());
  EXPECT_EQ(api.released.count(api.color), 1u);
}

TEST(DefaultIcon, MetricsBelowOneBecome32) {
  // Each dimension falls back on its own: (-5, 16) loads at 32x16.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, 16}, std::pair{16, -1}}) {
    FakeIconApi api;
    api.metric_w = w;
    api.metric_h = h;
    api.fill(0, 0, 0, 255, 32);
    icon_load_resource_rgba(api);
    EXPECT_EQ(api.load_size.first, w < 1 ? 32 : w);
    EXPECT_EQ(api.load_size.second, h < 1 ? 32 : h);
  }
}

TEST(DefaultIcon, AlphaFromMaskOnlyWhenEveryAlphaIsZero) {
  FakeIconApi api;
  api.fill(10, 20, 30, 0);
  auto& m = api.bitmaps[api.mask];
  // With every alpha 0 the mask is read: a white mask pixel gives alpha 0 and a black one 255.
  m[0] = m[1] = m[2] = 255;  // first pixel white: transparent; the rest black: opaque
  auto image = icon_load_resource_rgba(api);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels[3], 0);
  EXPECT_EQ(image->pixels[7], 255);
  EXPECT_EQ(image->pixels[4095], 255);
  EXPECT_TRUE(api.all_released());

  FakeIconApi one;
  one.fill(10, 20, 30, 0);
  // In the second icon pixel 100 gets alpha 7, so the colour alpha is used, the mask is never
  // read, and the other alphas stay 0.
  one.bitmaps[one.color][4 * 100 + 3] = 7;  // one non-zero alpha keeps every alpha
  auto kept = icon_load_resource_rgba(one);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixels[3], 0);
  EXPECT_EQ(kept->pixels[4 * 100 + 3], 7);
  EXPECT_EQ(one.reads.size(), 1u);
}

TEST(DefaultIcon, MonochromeIconIsAbsentAndOriginated) {
  FakeIconApi api;
  // A null colour handle fails before any pixels are read, yet the mask and icon are still
  // released and exactly one error is originated.
  api.color = os::kNullHandle;
  auto result = icon_read_resource_rgba(api);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (IconError{static_cast<std::int32_t>(0x80070032), "monochrome icons are not supported"}));
  ASSERT_EQ(api.originated.size(), 1u);
  EXPECT_EQ(api.released.count(api.mask), 1u);
  EXPECT_EQ(api.released.count(api.icon), 1u);
}

TEST(DefaultIcon, ShortReads) {
  // Last error 0: E_FAIL with the originated text.
  FakeIconApi api;
  api.fill(1, 2, 3, 4);
  // 16 of 32 lines copied with last error 0: the reader reports kEFail with the line counts as
  // text.
  api.short_read[api.color] = 16;
  auto result = icon_read_resource_rgba(api);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (IconError{kEFail, "GetDIBits copied 16 of 32 scan lines"}));
  EXPECT_EQ(api.originated.size(), 1u);
  EXPECT_TRUE(api.all_released());

  // A real last error travels as its code, with no text.
  FakeIconApi denied;
  denied.fill(1, 2, 3, 4);
  denied.short_read[denied.color] = 0;
  // Last error 5 becomes 0x80070005.
  denied.error = 5;
  auto failed = icon_read_resource_rgba(denied);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (IconError{static_cast<std::int32_t>(0x80070005), std::nullopt}));
  EXPECT_TRUE(denied.originated.empty());
  EXPECT_TRUE(denied.all_released());

  // The mask's short read releases the colour pixels and every handle too.
  FakeIconApi mask;
  mask.fill(1, 2, 3, 0);
  mask.short_read[mask.mask] = 3;
  EXPECT_FALSE(icon_load_resource_rgba(mask));
  EXPECT_TRUE(mask.all_released());
}

TEST(DefaultIcon, EarlyFailures) {
  FakeIconApi no_module;
  no_module.module = os::kNullHandle;
  // Handle failures map the last error through hresult_from_last_error: 126 = 0x7E gives
  // 0x8007007E.
  no_module.error = 126;
  auto r1 = icon_read_resource_rgba(no_module);
  ASSERT_FALSE(r1);
  EXPECT_EQ(r1.error().hresult, static_cast<std::int32_t>(0x8007007E));

  for (Handle bad : {os::kNullHandle, os::kInvalidHandle}) {
    FakeIconApi no_icon;
    no_icon.icon = bad;
    // 1814 = 0x716 gives 0x80070716. A null or invalid icon leaves nothing to release, while a
    // failed get_icon_info still releases the icon.
    no_icon.error = 1814;
    auto r2 = icon_read_resource_rgba(no_icon);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().hresult, static_cast<std::int32_t>(0x80070716));
    EXPECT_TRUE(no_icon.released.empty());
  }

  FakeIconApi no_info;
  no_info.info_ok = false;
  EXPECT_FALSE(icon_load_resource_rgba(no_info));
  EXPECT_EQ(no_info.released.count(no_info.icon), 1u);
}

TEST(DefaultIcon, ErrorCodesFromLastError) {
  EXPECT_EQ(hresult_from_last_error(0), 0x535F4F4B);
  EXPECT_EQ(hresult_from_last_error(5), static_cast<std::int32_t>(0x80070005));
  // Codes gain the 0x8007 prefix over their low 16 bits, so 0x12345 gives 0x80072345. 0x80004005
  // passes through unchanged, and 0 does not map to 0.
  EXPECT_EQ(hresult_from_last_error(0x12345), static_cast<std::int32_t>(0x80072345));
  EXPECT_EQ(hresult_from_last_error(0x80004005u), static_cast<std::int32_t>(0x80004005));
}

TEST(NativeIcon, ChecksAndConvertsBack) {
  // The fields are pixels, width and height, and the conversion swaps red and blue back. It
  // rejects a zero width, 5 bytes for one pixel, and 4 bytes for two pixels.
  shell::IconImage image{{3, 2, 1, 4}, 1, 1};
  auto icon = make_native_icon(image);
  ASSERT_TRUE(icon);
  EXPECT_EQ((*icon)->bgra, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(make_native_icon(shell::IconImage{{}, 0, 1}));
  EXPECT_FALSE(make_native_icon(shell::IconImage{{1, 2, 3, 4, 5}, 1, 1}));
  EXPECT_FALSE(make_native_icon(shell::IconImage{{1, 2, 3, 4}, 2, 1}));
}

// The Linux stand-in over an icon group linked into this test binary.
std::string make_png(std::uint32_t size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t i = 0; i < size * size; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  // With a null buffer the first call only reports the byte count needed. The second writes into a
  // buffer of that size, and the result is trimmed to the bytes written.
  png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr);
  std::string out(bytes, '\0');
  png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr);
  out.resize(bytes);
  return out;
}

}  // namespace
}  // namespace qv::shell::window

namespace qv::os {
// Defined here, this feeds the no-argument loader a 16-pixel red PNG and a 64-pixel blue one under
// the id the fake expects. The statics keep the encoded bytes alive behind the returned span.
std::span<const IconResourceGroup> executable_icon_groups() {
  static const std::string small = shell::window::make_png(16, 200, 0, 0);
  static const std::string large = shell::window::make_png(64, 0, 0, 200);
  static const IconResourceImage images[] = {{16, small}, {64, large}};
  static const IconResourceGroup groups[] = {{32512, images}};
  return groups;
}
}  // namespace qv::os

namespace qv::shell::window {
namespace {

TEST(DefaultIcon, LinuxStandInPicksAndScalesFromTheGroup) {
  // 32 pixels wanted: the 64-pixel image is the smallest larger one, scaled down.
  auto image = icon_load_resource_rgba();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  // Blue 200 at full alpha shows the 64-pixel image was chosen over the red 16-pixel one.
  EXPECT_EQ((std::vector<std::uint8_t>(image->pixels.begin(), image->pixels.begin() + 4)),
            (std::vector<std::uint8_t>{0, 0, 200, 255}));
}

}  // namespace
}  // namespace qv::shell::window
