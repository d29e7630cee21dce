#include "platform/url/url.h"
#include "shell/assets/asset_protocol.h"

namespace qv::shell::assets {

std::string window_origin(const qv::url::Url& start_url) {
  const std::string_view scheme = start_url.scheme();
  if (scheme != "http" && scheme != "https") return "null";
  std::string origin(scheme);
  origin += "://";
  origin += start_url.hostname();
  if (const auto port = start_url.port_number()) {
    origin += ':';
    origin += std::to_string(*port);
  }
  return origin;
}

}  // namespace qv::shell::assets
