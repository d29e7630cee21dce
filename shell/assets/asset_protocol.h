#pragma once

// The shell's replies to requests for the local page origin. Pure functions
// of their inputs: safe to call from any number of threads at once.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/types/asset_provider.h"

namespace qv::url {
class Url;
}

namespace qv::shell::assets {

// The local page protocol's name and the origin the shell serves its own pages from.
inline constexpr std::string_view kLocalPageProtocol = "shell";
inline constexpr std::string_view kLocalPageScheme = "http";
inline constexpr std::string_view kLocalPageHost = "shell.localhost";
inline constexpr std::string_view kLocalPageOrigin = "http://shell.localhost";
static_assert(kLocalPageOrigin.substr(0, kLocalPageScheme.size()) == kLocalPageScheme &&
              kLocalPageOrigin.substr(kLocalPageOrigin.size() - kLocalPageHost.size()) == kLocalPageHost &&
              kLocalPageHost.starts_with(kLocalPageProtocol));

struct AssetRequest {
  std::string_view url;            // the request URL as the engine reports it
  std::string_view method;         // not examined: every method gets the same reply
  std::string_view window_origin;  // of the requesting web view, see window_origin()
};

struct AssetReply {
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // in order; names lower-case
  std::string body;
};

// Answers one request to the local page origin from `assets`.
AssetReply asset_protocol_reply(const AssetProvider& assets, const AssetRequest& request);

// Turns a request path into an asset key, reading it as a Windows path: "/"
// and "\" separate components, empty and "." components drop out, ".." stays.
// The key is "/" and the components joined with "/"; a drive ("C:") or
// server-and-share prefix is written first as it stands, followed by "/" only
// when the path has a root after it.
std::string asset_key_from_path(std::string_view path);

// The reply's content type: by the path's extension for text kinds, else by
// the contents' signature, else by the extension again, else "text/html".
std::string_view content_type_for(std::string_view path, std::string_view contents) noexcept;

// A web view's window origin, fixed from its start URL: "scheme://host[:port]"
// for http and https (the port only when it is not the scheme's default),
// "null" for any other URL.
std::string window_origin(const qv::url::Url& start_url);

}  // namespace qv::shell::assets
