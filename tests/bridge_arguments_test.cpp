// The one argument module: the shell's argument-error texts for every kind of argument.
#include "shell/bridge/arguments.h"

#include <gtest/gtest.h>

namespace qv::shell::bridge {
namespace {

using nlohmann::json;

TEST(ArgumentReaders, TextsOfTheShellsArgumentErrors) {
  // A key that is present but null and a key that is missing give different texts; an array counts
  // as lacking the key.
  EXPECT_EQ(read_string_arg(json{{"op", nullptr}}, "apple", "op").error(),
            "invalid args `op` for command `apple`: invalid type: null, expected a string");
  EXPECT_EQ(read_string_arg(json::array(), "apple", "op").error(),
            "invalid args `op` for command `apple`: command apple missing required key op");
  EXPECT_EQ(read_string_arg(json{{"op", "x"}}, "apple", "op").value(), "x");
  // The u32 reader takes the full range, 0 through 4294967295.
  EXPECT_EQ(read_u32_arg(json{{"n", 4294967295u}}, "c", "n").value(), 4294967295u);
  EXPECT_EQ(read_u32_arg(json{{"n", 0}}, "c", "n").value(), 0u);
  EXPECT_EQ(read_u32_arg(json{{"n", nullptr}}, "c", "n").error(),
            "invalid args `n` for command `c`: invalid type: null, expected u32");
  // optional_arg_value treats a null and an absent key alike, both giving null.
  EXPECT_EQ(optional_arg_value(json{{"p", nullptr}}, "c", "p").value(), nullptr);
  EXPECT_EQ(optional_arg_value(json::object(), "c", "p").value(), nullptr);
  // A raw-bytes body has no keys to read, so it gives no value.
  EXPECT_FALSE(optional_arg_value(RawBytes{"x"}, "c", "p").has_value());
}

}  // namespace
}  // namespace qv::shell::bridge
