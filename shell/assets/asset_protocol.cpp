#include "shell/assets/asset_protocol.h"

#include <array>
#include <optional>

#include "platform/text/percent.h"
#include "platform/text/sniff.h"
#include "platform/text/utf8.h"

namespace qv::shell::assets {
namespace {

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

bool is_ascii_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of a leading Windows path prefix: a drive ("C:") or a server and
// share ("\\server\share", either separator). 0 when there is none.
std::size_t prefix_length(std::string_view path) noexcept {
  if (path.size() >= 2 && is_ascii_alpha(path[0]) && path[1] == ':') return 2;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t i = 2;
    const std::size_t server_start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i == server_start || i == path.size()) return 0;
    const std::size_t share_start = ++i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i == share_start) return 0;
    return i;
  }
  return 0;
}

struct KindRow {
  std::string_view type;
  std::array<std::string_view, 4> extensions;
  bool by_extension;
};

// Kinds known by extension. Rows marked by_extension decide the type from the
// extension alone; the others only name the type when sniffing found nothing.
constexpr std::array<KindRow, 11> kKinds = {{
    {"text/css", {"css", "less", "sass", "styl"}, true},
    {"text/csv", {"csv"}, true},
    {"text/html", {"html"}, true},
    {"image/vnd.microsoft.icon", {"ico"}, false},
    {"text/javascript", {"js", "mjs"}, true},
    {"application/json", {"json"}, true},
    {"application/ld+json", {"jsonld"}, true},
    {"video/mp4", {"mp4"}, false},
    {"application/rtf", {"rtf"}, false},
    {"image/svg+xml", {"svg"}, true},
    {"text/plain", {"txt"}, true},
}};

const KindRow* kind_for_extension(std::string_view ext) noexcept {
  if (ext.empty()) return nullptr;
  for (const KindRow& row : kKinds) {
    for (const std::string_view e : row.extensions) {
      if (!e.empty() && e == ext) return &row;
    }
  }
  return nullptr;
}

AssetReply failure_reply(std::string message, std::string_view window_origin) {
  AssetReply reply;
  reply.status = 500;
  reply.reason = "Internal Server Error";
  reply.headers.reserve(2);
  reply.headers.emplace_back("content-type", "text/plain");
  reply.headers.emplace_back("access-control-allow-origin", window_origin);
  reply.body = std::move(message);
  return reply;
}

}  // namespace

std::string asset_key_from_path(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  const std::size_t prefix = prefix_length(path);
  std::string_view rest = path.substr(prefix);
  if (prefix != 0) {
    key.append(path.substr(0, prefix));
    if (!rest.empty() && is_separator(rest.front())) key.push_back('/');
  } else {
    key.push_back('/');  // a path without a root is taken as rooted
  }
  const std::size_t components_start = key.size();
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_separator(rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !is_separator(rest[i])) ++i;
    const std::string_view component = rest.substr(start, i - start);
    if (component.empty() || component == ".") continue;
    if (key.size() != components_start) key.push_back('/');
    key.append(component);
  }
  return key;
}

std::string_view content_type_for(std::string_view path, std::string_view contents) noexcept {
  const std::size_t dot = path.rfind('.');
  const std::string_view raw_ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  // Extensions longer than any known one cannot match; only short ones are lowered.
  std::array<char, 8> lowered{};
  std::string_view ext;
  if (raw_ext.size() <= lowered.size()) {
    for (std::size_t i = 0; i < raw_ext.size(); ++i) {
      const char c = raw_ext[i];
      lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    ext = std::string_view(lowered.data(), raw_ext.size());
  }
  const KindRow* kind = kind_for_extension(ext);
  if (kind && kind->by_extension) return kind->type;
  if (const auto sniffed = qv::text::sniff_media_type(contents); sniffed && *sniffed != "text/plain") return *sniffed;
  if (ext == "bin") return "application/octet-stream";
  if (kind) return kind->type;
  return "text/html";
}

AssetReply asset_protocol_reply(const AssetProvider& assets, const AssetRequest& request) {
  // Only the path of a URL on the local page origin counts; query and
  // fragment play no part, and any other URL is served as the empty path.
  std::string_view url = request.url;
  url = url.substr(0, url.find_first_of("?#"));
  const std::string_view raw_path =
      url.starts_with(kLocalPageOrigin) ? url.substr(kLocalPageOrigin.size()) : std::string_view();

  // The path: one trailing "/" off, percent-decoded, read as UTF-8.
  std::string_view trimmed = raw_path;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = qv::text::utf8_lossy(qv::text::percent_decode(trimmed));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // The path itself, as a page name, as a folder's index, then the root index;
  // stored data that does not decode counts as missing.
  std::optional<std::string> contents;
  std::string matched_key;
  for (int attempt = 0; attempt < 4 && !contents; ++attempt) {
    switch (attempt) {
      case 0:
        matched_key = asset_key_from_path(path);
        break;
      case 1:
        matched_key = asset_key_from_path(path + ".html");
        break;
      case 2:
        matched_key = asset_key_from_path(path + "/index.html");
        break;
      default:
        matched_key = asset_key_from_path("index.html");
        break;
    }
    contents = assets.fetch(matched_key);
  }
  if (!contents) return failure_reply("asset not found: " + path, request.window_origin);

  // 7: pages go out as UTF-8 text.
  if (matched_key.ends_with(".html") && !qv::text::is_valid_utf8(*contents)) {
    *contents = qv::text::utf8_lossy(*contents);
  }

  AssetReply reply;
  reply.status = 200;
  reply.reason = "OK";
  reply.headers.reserve(2);
  reply.headers.emplace_back("access-control-allow-origin", request.window_origin);
  reply.headers.emplace_back("content-type", content_type_for(path, *contents));
  reply.body = std::move(*contents);
  return reply;
}

}  // namespace qv::shell::assets
