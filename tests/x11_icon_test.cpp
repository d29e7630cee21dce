// The window icon as _NET_WM_ICON holds it.
#include <gtest/gtest.h>

#include "platform/x11/look/look.h"

namespace {

TEST(IconCardinals, WidthHeightThenArgbPerPixel) {
  const std::vector<std::uint8_t> rgba = {0x11, 0x22, 0x33, 0xff, 0xaa, 0xbb, 0xcc, 0x80};
  EXPECT_EQ(qv::x11::icon_cardinals(2, 1, rgba), (std::vector<unsigned long>{2, 1, 0xff112233, 0x80aabbcc}));
  // A buffer that does not match its size gives no icon rather than reading past it.
  EXPECT_TRUE(qv::x11::icon_cardinals(2, 2, rgba).empty());
  EXPECT_TRUE(qv::x11::icon_cardinals(0, 0, {}).empty());
}

}  // namespace
