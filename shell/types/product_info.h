// ProductInfo: the product's name and version as the shell reports them.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/semver.h"

namespace qv::shell {

struct ProductInfo {
  std::string name;
  text::SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;  // short package name
};

}  // namespace qv::shell
