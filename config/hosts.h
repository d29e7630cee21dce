// The remote hosts, in this one place: the start page, the remote origin pattern and the
// fallback page are all made from them.
#pragma once

#include <string>
#include <string_view>

namespace qv::config {

// The remote application's HTTPS host.
inline constexpr std::string_view kRemoteHost = "app.quillvane.example";
// The host the fallback page sends the web view on to.
inline constexpr std::string_view kSecondRemoteHost = "www.quillvane.example";
// The desktop entry page: path and query on either host.
inline constexpr std::string_view kEntryPathAndQuery = "/beta/?desktop=1";

// "https://<host>/beta/?desktop=1"
inline std::string entry_page_url(std::string_view host) {
  std::string url = "https://";
  url += host;
  url += kEntryPathAndQuery;
  return url;
}

// The pattern every Remote grant carries: HTTPS on the remote host, any path.
inline std::string remote_origin_pattern() {
  std::string pattern = "https://";
  pattern += kRemoteHost;
  pattern += "/*";
  return pattern;
}

}  // namespace qv::config
