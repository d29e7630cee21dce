#include "platform/url/url.h"
#include "shell/assets/asset_protocol.h"

namespace qv::shell::assets {

std::string window_origin(const qv::url::Url& start_url) {
  const std::string_view scheme = start_url.scheme();
  if (scheme != "http" && scheme != "https") return "null";
  // The URL keeps no port when it is the scheme's default, so its host is the origin's.
  std::string origin(scheme);
  origin += "://";
  origin += start_url.host();
  return origin;
}

}  // namespace qv::shell::assets
