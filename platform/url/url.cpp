// The URL API's getters over a serialised URL, the origin, and the small public helpers.
#include "platform/url/url.h"

#include "platform/url/host.h"
#include "platform/url/url_layout.h"
#include "platform/url/utf8.h"

namespace qv::url {

namespace {

std::string_view slice(const std::string& s, std::uint32_t begin, std::uint32_t end) {
  return std::string_view(s).substr(begin, end - begin);
}

}  // namespace

// URL Standard, "dom url href"
std::string_view Url::href() const { return href_; }

std::string_view Url::scheme() const { return slice(href_, 0, scheme_end_); }

// URL Standard, "dom url protocol"
std::string Url::protocol() const { return std::string(slice(href_, 0, scheme_end_ + 1)); }

// URL Standard, "dom url username"
std::string_view Url::username() const {
  if ((flags_ & detail::kHasHost) == 0) return {};
  return slice(href_, scheme_end_ + 3, username_end_);
}

// URL Standard, "dom url password"
std::string_view Url::password() const {
  if ((flags_ & detail::kHasHost) == 0 || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return slice(href_, username_end_ + 1, host_start_ - 1);
}

// URL Standard, "dom url hostname"
std::string Url::hostname() const {
  if ((flags_ & detail::kHasHost) == 0) return {};
  return std::string(slice(href_, host_start_, host_end_));
}

// URL Standard, "dom url host"
std::string Url::host() const {
  if ((flags_ & detail::kHasHost) == 0) return {};
  return std::string(slice(href_, host_start_, pathname_start_));  // host, then ":port" if any
}

// URL Standard, "dom url port"
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::optional<std::uint16_t> Url::port_number() const { return port_; }

// URL Standard, "dom url pathname"
std::string Url::pathname() const { return std::string(slice(href_, pathname_start_, search_start_)); }

std::optional<std::string_view> Url::query() const {
  if (search_start_ == hash_start_) return std::nullopt;
  return slice(href_, search_start_ + 1, hash_start_);
}

std::optional<std::string_view> Url::fragment() const {
  if (hash_start_ == href_.size()) return std::nullopt;
  return std::string_view(href_).substr(hash_start_ + 1);
}

// URL Standard, "dom url search"
std::string Url::search() const {
  if (hash_start_ - search_start_ <= 1) return {};
  return std::string(slice(href_, search_start_, hash_start_));
}

// URL Standard, "dom url hash"
std::string Url::hash() const {
  if (href_.size() - hash_start_ <= 1) return {};
  return href_.substr(hash_start_);
}

bool Url::has_opaque_path() const { return (flags_ & detail::kOpaquePath) != 0; }

bool Url::is_special() const { return (flags_ & detail::kSpecial) != 0; }

// URL Standard, "url origin"
std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is an HTTP(S) URL.
    const auto inner = parse(slice(href_, pathname_start_, search_start_));
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || s == "file") return "null";
  std::string out(s);
  out.append("://");
  out.append(slice(href_, host_start_, pathname_start_));
  return out;
}

// URL Standard, "domain to ascii"
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  std::string out;
  const bool ok = detail::is_valid_utf8(domain) ? detail::domain_to_ascii(domain, out)
                                                : detail::domain_to_ascii(detail::utf8_lossy(domain), out);
  if (!ok) return std::unexpected(ParseError{"invalid domain"});
  return out;
}

// URL Standard, "default port"
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const int port = detail::scheme_traits(scheme).default_port;
  if (port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace qv::url
