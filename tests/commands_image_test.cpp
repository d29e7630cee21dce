/*
 * Exercises the image and resources command sets, which share one ResourceTable. Images are made
 * from raw RGBA, from PNG bytes or from a PNG file, each under the next rid, and the size and rgba
 * commands read them back. Replies are captured through the test support helpers and compared as
 * compact ok:/error: strings. The tests also check three rules: failed calls use no rid, closing
 * through the resources set frees a rid without reusing it, and typed lookups reject a resource of
 * another type.
 */
#include "shell/commands/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "commands_support.h"
#include "shell/commands/resources.h"

namespace qv::shell::commands {
namespace {

using nlohmann::json;

// A PNG file of the given RGBA pixels, written by libpng.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  // png_image_write_to_memory runs twice. The first call passes a null buffer, so libpng only
  // reports the size it needs; the second writes into a buffer of that size, and the resize keeps
  // just the bytes written. A row stride of 0 means packed rows of width*4 bytes.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Both command sets are built over the same table, so a rid made by images can be closed through
// resources, and table->size() counts whatever every call left behind.
struct ImageSetTest : ::testing::Test {
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  bridge::CommandSet images = image_command_set(table);
  bridge::CommandSet resources = resources_command_set(table);
  const std::vector<std::uint8_t> pixels{255, 0, 0, 255, 0, 255, 0, 128, 1, 2, 3, 4, 9, 8, 7, 6};  // 2x2

  // Expects the set to accept the command and to reply exactly once, then returns the captured
  // reply for callers that need more than its text.
  std::shared_ptr<test::CapturedReply> send(bridge::CommandSet& set, std::string command, json body) {
    auto sink = std::make_shared<test::CapturedReply>();
    EXPECT_TRUE(
        set.handle(test::make_call(std::make_shared<test::RecordingWebView>(), command, std::move(body), sink)));
    EXPECT_EQ(sink->count, 1);
    return sink;
  }
  std::string call(std::string command, json body) {
    return test::describe(*send(images, std::move(command), std::move(body)));
  }
  // rgba answers with a RawBytes payload rather than JSON, so the bytes are taken straight from
  // the reply variant; any other reply shows as <not bytes> and fails the comparison.
  std::string bytes_of(std::uint32_t rid) {
    auto reply = send(images, "rgba", {{"rid", rid}});
    const auto* bytes = std::get_if<bridge::RawBytes>(&*reply->reply);
    return bytes ? bytes->bytes : "<not bytes>";
  }
  static std::string error(const std::string& text) { return "error:" + json(text).dump(); }
};

// Rids start at 1 and count up. In the short-data case a 1x1 image needs 1*1*4 = 4 bytes and gets
// 3. The value 256 is refused while the arguments are parsed, before any size check. Neither
// failure adds an entry, so the table still holds 2.
TEST_F(ImageSetTest, NewImagesGetRidsCountingUpAndReadBack) {
  EXPECT_EQ(call("new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}), "ok:1");
  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}), "ok:2");
  EXPECT_EQ(call("size", {{"rid", 1}}), R"(ok:{"height":2,"width":2})");
  EXPECT_EQ(bytes_of(1), std::string(pixels.begin(), pixels.end()));
  EXPECT_EQ(bytes_of(2), std::string("\x01\x02\x03\x04"));

  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            error("the RGBA data holds 3 bytes, but a 1x1 image needs 4"));
  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}),
            error("invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"));
  EXPECT_EQ(call("size", {{"rid", 9}}), error("resource id 9 is invalid"));
  EXPECT_EQ(table->size(), 2u);
}

TEST_F(ImageSetTest, PngFromBytesAndFromPath) {
  const auto png = encode_png(pixels, 2, 2);
  EXPECT_EQ(call("from_bytes", {{"bytes", png}}), "ok:1");
  EXPECT_EQ(call("size", {{"rid", 1}}), R"(ok:{"height":2,"width":2})");
  EXPECT_EQ(bytes_of(1), std::string(pixels.begin(), pixels.end()));

  // The process id in the file name keeps parallel test runs apart; the file is removed before the
  // missing-file case.
  const auto file = std::filesystem::temp_directory_path() / ("qv-image-test-" + std::to_string(::getpid()) + ".png");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  EXPECT_EQ(call("from_path", {{"path", file.string()}}), "ok:2");
  EXPECT_EQ(bytes_of(2), std::string(pixels.begin(), pixels.end()));
  std::filesystem::remove(file);
  EXPECT_EQ(call("from_path", {{"path", file.string()}}), error("failed to read image file " + file.string()));
  EXPECT_EQ(call("from_path", {{"path", "/dev/zero"}}),
            error("failed to read image file /dev/zero: not a regular file"));

  // Not a PNG, a cut-off PNG, and a header that claims a huge image: errors, no rid used.
  EXPECT_EQ(call("from_bytes", {{"bytes", {1, 2, 3}}}).rfind("error:\"failed to decode the image: ", 0), 0u);
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() - 20));
  EXPECT_EQ(call("from_bytes", {{"bytes", cut}}).rfind("error:\"failed to decode the image: ", 0), 0u);
  std::vector<std::uint8_t> huge = png;  // the header says 16384x16384, with a correct checksum
  // By the PNG layout, 8 signature bytes are followed by the IHDR length, its type at 12..15, then
  // big-endian width at 16..19 and height at 20..23. Writing 0x4000 into the low halves of width
  // and height makes each 16384.
  huge[18] = 0x40, huge[19] = 0x00, huge[22] = 0x40, huge[23] = 0x00;
  // The CRC covers the chunk type plus its 13 data bytes, 17 bytes from offset 12, and is stored
  // big-endian at 29..32. Without it the decoder would fail on the checksum before reaching the
  // size check.
  const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, huge.data() + 12, 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_EQ(call("from_bytes", {{"bytes", huge}}),
            error("failed to decode the image: its size 16384x16384 is out of range"));
  EXPECT_EQ(table->size(), 2u);
}

TEST_F(ImageSetTest, ResourcesCloseDropsTheRid) {
  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}), "ok:1");
  // get hands back a shared pointer of its own, so the object outlives its rid: after close,
  // lookups and a second close by that rid fail.
  auto held = table->get<ImageResource>(1);
  EXPECT_EQ(test::describe(*send(resources, "close", {{"rid", 1}})), "ok:null");
  EXPECT_EQ(call("size", {{"rid", 1}}), error("resource id 1 is invalid"));
  EXPECT_EQ(test::describe(*send(resources, "close", {{"rid", 1}})), error("resource id 1 is invalid"));
  EXPECT_EQ(held->width(), 1u);                                                           // a holder keeps its object
  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}), "ok:2");  // never reused

  auto sink = std::make_shared<test::CapturedReply>();
  // open is not a resources command, so handle returns false and no reply is sent.
  EXPECT_FALSE(resources.handle(test::make_call(nullptr, "open", json::object(), sink)));
  EXPECT_EQ(sink->count, 0);
}

// A resource stored as Other is found as Other but not as ImageResource; after clear even the
// untyped get_any finds nothing.
TEST(ResourceTable, TypedLookupAndClear) {
  ResourceTable table;
  struct Other : Resource {};
  const auto other = table.add(std::make_shared<Other>());
  EXPECT_EQ(table.get<ImageResource>(other), nullptr);
  EXPECT_NE(table.get<Other>(other), nullptr);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.get_any(other), nullptr);
}

}  // namespace
}  // namespace qv::shell::commands
