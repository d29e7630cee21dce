// The executable's resources: the icon group the default window icon is read from.
#include <string_view>

#include "platform/os/icon_api.h"

namespace qv::embedded {
extern const std::string_view icon_16_png, icon_24_png, icon_32_png, icon_48_png, icon_64_png, icon_256_png;
}

namespace qv::os {

std::span<const IconResourceGroup> executable_icon_groups() {
  static const IconResourceImage images[] = {
      {16, embedded::icon_16_png}, {24, embedded::icon_24_png}, {32, embedded::icon_32_png},
      {48, embedded::icon_48_png}, {64, embedded::icon_64_png}, {256, embedded::icon_256_png},
  };
  static const IconResourceGroup groups[] = {{32512, images}};
  return groups;
}

}  // namespace qv::os
