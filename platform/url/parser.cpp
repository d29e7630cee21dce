// The basic URL parser (WHATWG URL Standard), without state override: a transcription of the
// standard's state machine. It works on UTF-8 bytes; every decision is made on ASCII bytes,
// and non-ASCII bytes are only ever copied or percent-encoded.
//
// The URL record is never held as separate strings: every component is written straight into
// the serialisation, in order, and the Url keeps the offsets. The state machine only ever
// changes the component it is writing, which is always the last one written, so the standard's
// steps map onto appending and truncating one buffer (a relative URL copies its base's query
// only once it knows the query is kept).
#include <cstdint>
#include <cstring>

#include "platform/url/host.h"
#include "platform/url/percent_encode.h"
#include "platform/url/url.h"
#include "platform/url/url_layout.h"
#include "platform/url/utf8.h"

namespace qv::url {

namespace {

constexpr int kEof = -1;

enum class State : std::uint8_t {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
  relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
  port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

bool is_alpha(int c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
char to_lower(int c) noexcept { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Two code points: an ASCII alpha, then ':' or '|' (only ':' when `normalized`).
bool is_windows_drive_letter(std::string_view s, bool normalized = false) noexcept {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool ascii_iequals(std::string_view a, std::string_view lower) noexcept {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) noexcept {
  return !s.empty() && (s[0] == '.' || s[0] == '%') && (s == "." || ascii_iequals(s, "%2e"));
}

bool is_double_dot_segment(std::string_view s) noexcept {
  if (s.size() < 2 || (s[0] != '.' && s[0] != '%')) return false;
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// The input after the standard's clean-up: leading and trailing C0 controls and spaces removed,
// tabs and newlines removed, ill-formed UTF-8 replaced. Borrows the input when nothing changes.
class CleanInput {
 public:
  explicit CleanInput(std::string_view input) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    view_ = input.substr(begin, end - begin);
    bool has_tab_or_newline = false, ascii = true;
    scan(view_, has_tab_or_newline, ascii);
    if (has_tab_or_newline) {
      owned_.reserve(view_.size());
      for (char c : view_) {
        if (c != '\t' && c != '\n' && c != '\r') owned_.push_back(c);
      }
      view_ = owned_;
    }
    if (!ascii && !detail::is_valid_utf8(view_)) {
      owned_ = detail::utf8_lossy(view_);
      view_ = owned_;
    }
  }
  std::string_view view() const noexcept { return view_; }

 private:
  // Whether `s` holds a tab or newline, and whether it is all ASCII; eight bytes at a time.
  static void scan(std::string_view s, bool& has_tab_or_newline, bool& ascii) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    auto has_byte = [](std::uint64_t w, std::uint8_t b) {
      const std::uint64_t v = w ^ (kOnes * b);
      return ((v - kOnes) & ~v & kHighs) != 0;
    };
    std::uint64_t high = 0;
    bool found = false;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      high |= w;
      found |= has_byte(w, '\t') || has_byte(w, '\n') || has_byte(w, '\r');
    }
    for (; i < s.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(s[i]);
      high |= b;
      found |= b == '\t' || b == '\n' || b == '\r';
    }
    has_tab_or_newline = found;
    ascii = (high & kHighs) == 0;
  }

  std::string owned_;
  std::string_view view_;
};

}  // namespace

bool detail::is_special_scheme(std::string_view scheme) noexcept {
  switch (scheme.size()) {
    case 2: return scheme == "ws";
    case 3: return scheme == "ftp" || scheme == "wss";
    case 4: return scheme == "http" || scheme == "file";
    case 5: return scheme == "https";
    default: return false;
  }
}

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  // Runs the state machine into `u`; on failure, why() tells the reason.
  bool run(Url& u);
  const char* why() const noexcept { return why_; }

 private:
  int at(std::ptrdiff_t i) const noexcept {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  std::string_view from(std::ptrdiff_t p) const noexcept {
    return static_cast<std::size_t>(p) <= in_.size() ? in_.substr(static_cast<std::size_t>(p)) : std::string_view{};
  }
  bool fail(const char* why) noexcept {
    why_ = why;
    return false;
  }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(out().size()); }
  std::string& out() const noexcept { return u_->href_; }

  // URL record operations, as appends to the serialisation.
  void set_scheme(std::string_view scheme, bool special);
  void set_empty_host();                  // for file URLs: "//" and an empty host
  void copy_authority(const Url& b);      // userinfo, host and port of `b`
  void begin_path();                      // the path starts at the current end
  std::string_view path() const noexcept { return std::string_view(out()).substr(u_->pathname_start_); }
  void copy_path(const Url& b);
  void copy_query(const Url& b);
  void start_query();
  void start_fragment();
  void shorten_path();
  void finish();

  std::string_view in_;
  const Url* base_;
  const char* why_ = "invalid URL";
  Url* u_ = nullptr;
  bool special_ = false, has_host_ = false, opaque_path_ = false;
  bool path_started_ = false, has_query_ = false, has_fragment_ = false;
};

void Parser::set_scheme(std::string_view scheme, bool special) {
  out().assign(scheme);
  u_->scheme_end_ = size();
  out().push_back(':');
  special_ = special;
}

void Parser::set_empty_host() {
  out().resize(u_->scheme_end_ + 1);
  out().append("//");
  u_->username_end_ = u_->host_start_ = u_->host_end_ = size();
  u_->port_.reset();
  has_host_ = true;
}

void Parser::copy_authority(const Url& b) {
  out().resize(u_->scheme_end_ + 1);
  has_host_ = (b.flags_ & detail::kHasHost) != 0;
  u_->port_ = b.port_;
  if (!has_host_) {
    u_->username_end_ = u_->host_start_ = u_->host_end_ = size();
    return;
  }
  // "//", userinfo, host and port sit between the scheme's ':' and the path.
  const std::uint32_t from_start = b.scheme_end_ + 1;
  const std::uint32_t shift = size() - from_start;
  out().append(b.href_, from_start, b.pathname_start_ - from_start);
  u_->username_end_ = b.username_end_ + shift;
  u_->host_start_ = b.host_start_ + shift;
  u_->host_end_ = b.host_end_ + shift;
}

void Parser::begin_path() {
  if (path_started_) return;
  path_started_ = true;
  u_->pathname_start_ = size();
}

void Parser::copy_path(const Url& b) {
  begin_path();
  out().append(b.href_, b.pathname_start_, b.search_start_ - b.pathname_start_);
}

void Parser::copy_query(const Url& b) {
  if (const auto q = b.query()) {
    start_query();
    out().append(*q);
  }
}

void Parser::start_query() {
  begin_path();
  u_->search_start_ = size();
  out().push_back('?');
  has_query_ = true;
}

void Parser::start_fragment() {
  begin_path();
  if (!has_query_) u_->search_start_ = size();
  u_->hash_start_ = size();
  out().push_back('#');
  has_fragment_ = true;
}

void Parser::shorten_path() {
  const std::string_view p = path();
  if (p.empty()) return;
  // A file URL keeps its drive letter: "file:///C:/.." stays at "/C:".
  if (u_->scheme() == "file" && p.size() == 3 && is_windows_drive_letter(p.substr(1), true)) return;
  out().resize(u_->pathname_start_ + p.rfind('/'));
}

void Parser::finish() {
  begin_path();
  if (!has_fragment_) u_->hash_start_ = size();
  if (!has_query_) u_->search_start_ = u_->hash_start_;
  // Without "/." the empty first segment would read back as a host: "web+demo:/.//not-a-host/".
  if (!has_host_ && !opaque_path_ && path().starts_with("//")) {
    out().insert(u_->pathname_start_, "/.");
    u_->pathname_start_ += 2;
    u_->search_start_ += 2;
    u_->hash_start_ += 2;
  }
  u_->flags_ = static_cast<std::uint8_t>((special_ ? detail::kSpecial : 0) | (opaque_path_ ? detail::kOpaquePath : 0) |
                                         (has_host_ ? detail::kHasHost : 0));
}

bool Parser::run(Url& u) {
  u_ = &u;
  out().reserve(in_.size() + 16);
  State state = State::scheme_start;
  std::ptrdiff_t p = 0;
  const auto n = static_cast<std::ptrdiff_t>(in_.size());
  // The path state's open segment: where its '/' was written, or -1.
  std::ptrdiff_t segment_start = -1;

  for (;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          state = State::scheme;
        } else {
          state = State::no_scheme;
        }
        --p;
        break;

      case State::scheme: {
        std::ptrdiff_t end = p;
        while (end < n && (is_alpha(at(end)) || is_digit(at(end)) || in_[end] == '+' || in_[end] == '-' ||
                           in_[end] == '.')) {
          ++end;
        }
        if (at(end) != ':') {
          state = State::no_scheme;
          p = -1;  // start over from the first code point
          break;
        }
        std::string& o = out();
        o.resize(static_cast<std::size_t>(end - p));
        for (std::ptrdiff_t i = p; i < end; ++i) o[i - p] = to_lower(static_cast<unsigned char>(in_[i]));
        const bool special = detail::is_special_scheme(o);
        u.scheme_end_ = size();
        o.push_back(':');
        special_ = special;
        p = end;
        if (u.scheme() == "file") {
          state = State::file;
        } else if (special && base_ && base_->scheme() == u.scheme()) {
          state = State::special_relative_or_authority;
        } else if (special) {
          state = State::special_authority_slashes;
        } else if (at(p + 1) == '/') {
          state = State::path_or_authority;
          ++p;
        } else {
          opaque_path_ = true;
          begin_path();
          state = State::opaque_path;
        }
        break;
      }

      case State::no_scheme:
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
          return fail("relative URL without a usable base URL");
        }
        if (base_->has_opaque_path() && c == '#') {
          set_scheme(base_->scheme(), base_->is_special());
          copy_authority(*base_);
          copy_path(*base_);
          opaque_path_ = true;
          copy_query(*base_);
          start_fragment();
          state = State::fragment;
        } else if (base_->scheme() != "file") {
          state = State::relative;
          --p;
        } else {
          state = State::file;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        set_scheme(base_->scheme(), base_->is_special());
        if (c == '/' || (special_ && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_authority(*base_);
          copy_path(*base_);
          if (c == '?') {
            start_query();
            state = State::query;
          } else if (c == '#') {
            copy_query(*base_);
            start_fragment();
            state = State::fragment;
          } else if (c != kEof) {
            shorten_path();
            state = State::path;
            --p;
          } else {
            copy_query(*base_);
          }
        }
        break;

      case State::relative_slash:
        if (special_ && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority(*base_);
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority: {
        // The authority runs to the first '/', '?', '#' (or '\' in a special URL). Everything before
        // its last '@' is userinfo; an earlier '@' comes out as "%40", as encoding it gives.
        std::ptrdiff_t end = p, last_at = -1;
        for (; end < n; ++end) {
          const char ch = in_[end];
          if (ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special_)) break;
          if (ch == '@') last_at = end;
        }
        std::string& o = out();
        o.resize(u.scheme_end_ + 1);
        o.append("//");
        const std::uint32_t username_start = size();
        if (last_at >= 0) {
          if (last_at + 1 == end) return fail("credentials without a host");
          const std::string_view userinfo = in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(last_at - p));
          const std::size_t colon = userinfo.find(':');
          detail::percent_encode_append(o, userinfo.substr(0, colon), detail::kUserinfoSet);
          u.username_end_ = size();
          if (colon != std::string_view::npos) {
            o.push_back(':');
            detail::percent_encode_append(o, userinfo.substr(colon + 1), detail::kUserinfoSet);
            if (size() == u.username_end_ + 1) o.pop_back();  // an empty password is not written
          }
          if (size() != username_start) o.push_back('@');
          p = last_at;
        } else {
          u.username_end_ = size();
          --p;
        }
        u.host_start_ = size();
        state = State::host;
        break;
      }

      case State::host: {
        // The host runs to a ':' outside brackets (a port follows) or to the end of the authority.
        std::ptrdiff_t end = p;
        bool inside_brackets = false;
        for (; end < n; ++end) {
          const char ch = in_[end];
          if ((ch == ':' && !inside_brackets) || ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special_)) break;
          if (ch == '[') inside_brackets = true;
          if (ch == ']') inside_brackets = false;
        }
        const std::string_view host = in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        const bool port_follows = end < n && in_[end] == ':';
        if (host.empty() && (port_follows || special_)) return fail("missing host");
        if (!detail::parse_host(host, !special_, out())) return fail("invalid host");
        u.host_end_ = size();
        has_host_ = true;
        if (port_follows) {
          state = State::port;
          p = end;
        } else {
          state = State::path_start;
          p = end - 1;
        }
        break;
      }

      case State::port: {
        std::ptrdiff_t end = p;
        std::uint32_t port = 0;
        for (; end < n && is_digit(at(end)); ++end) {
          port = port * 10 + static_cast<std::uint32_t>(in_[end] - '0');
          if (port > 65535) return fail("port out of range");
        }
        const int next = at(end);
        if (!(next == kEof || next == '/' || next == '?' || next == '#' || (special_ && next == '\\'))) {
          return fail("invalid port");
        }
        if (end > p && default_port(u.scheme()) != port) {
          u.port_ = static_cast<std::uint16_t>(port);
          out().push_back(':');
          out().append(std::to_string(port));
        }
        state = State::path_start;
        p = end - 1;
        break;
      }

      case State::file:
        set_scheme("file", true);
        set_empty_host();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ && base_->scheme() == "file") {
          copy_authority(*base_);
          copy_path(*base_);
          if (c == '?') {
            start_query();
            state = State::query;
          } else if (c == '#') {
            copy_query(*base_);
            start_fragment();
            state = State::fragment;
          } else if (c != kEof) {
            if (!starts_with_windows_drive_letter(from(p))) {
              shorten_path();
            } else {
              out().resize(u.pathname_start_);
            }
            state = State::path;
            --p;
          } else {
            copy_query(*base_);
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ && base_->scheme() == "file") {
            copy_authority(*base_);
            // The base's drive letter carries over: "file:///C:/a" + "/b" is "file:///C:/b".
            const std::string_view bp = std::string_view(base_->href_).substr(
                base_->pathname_start_, base_->search_start_ - base_->pathname_start_);
            if (!starts_with_windows_drive_letter(from(p)) && bp.size() >= 3 &&
                is_windows_drive_letter(bp.substr(1, 2), true) && (bp.size() == 3 || bp[3] == '/')) {
              begin_path();
              out().append(bp.substr(0, 3));
            }
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host: {
        std::ptrdiff_t end = p;
        while (end < n && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' && in_[end] != '#') ++end;
        const std::string_view buffer = in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        p = end - 1;
        if (is_windows_drive_letter(buffer)) {
          // Not a host: the drive letter goes on as the first path segment.
          begin_path();
          segment_start = size();
          out().push_back('/');
          out().append(buffer);
          state = State::path;
        } else {
          if (!buffer.empty()) {
            out().resize(u.host_start_);
            if (!detail::parse_host(buffer, false, out())) return fail("invalid host");
            if (std::string_view(out()).substr(u.host_start_) == "localhost") out().resize(u.host_start_);
            u.host_end_ = size();
          }
          state = State::path_start;
        }
        break;
      }

      case State::path_start:
        if (special_) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;

      case State::path: {
        if (segment_start < 0) {
          begin_path();
          segment_start = size();
          out().push_back('/');
        }
        const bool slash = c == '/' || (special_ && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          std::string& o = out();
          const std::string_view segment = std::string_view(o).substr(static_cast<std::size_t>(segment_start) + 1);
          if (is_double_dot_segment(segment)) {
            o.resize(static_cast<std::size_t>(segment_start));
            shorten_path();
            if (!slash) o.push_back('/');
          } else if (is_single_dot_segment(segment)) {
            o.resize(static_cast<std::size_t>(segment_start));
            if (!slash) o.push_back('/');
          } else if (static_cast<std::uint32_t>(segment_start) == u.pathname_start_ && u.scheme() == "file" &&
                     is_windows_drive_letter(segment)) {
            o[static_cast<std::size_t>(segment_start) + 2] = ':';
          }
          segment_start = -1;
          if (c == '?') {
            start_query();
            state = State::query;
          } else if (c == '#') {
            start_fragment();
            state = State::fragment;
          }
        } else {
          // Copy the rest of the segment in one go.
          std::ptrdiff_t end = p;
          while (end < n) {
            const char ch = in_[end];
            if (ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special_)) break;
            ++end;
          }
          detail::percent_encode_append(out(), in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                        detail::kPathSet);
          p = end - 1;
        }
        break;
      }

      case State::opaque_path:
        if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        } else if (c == ' ') {
          const int next = at(p + 1);
          if (next == '?' || next == '#') {
            out().append("%20");
          } else {
            out().push_back(' ');
          }
        } else if (c != kEof) {
          detail::percent_encode_append(out(), static_cast<unsigned char>(c), detail::kC0ControlSet);
        }
        break;

      case State::query: {
        // The query runs to the first '#'; encode it in one go.
        const std::size_t hash = in_.find('#', static_cast<std::size_t>(p));
        const std::size_t end = hash == std::string_view::npos ? in_.size() : hash;
        detail::percent_encode_append(out(), in_.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p)),
                                      special_ ? detail::kSpecialQuerySet : detail::kQuerySet);
        p = static_cast<std::ptrdiff_t>(end);
        if (hash != std::string_view::npos) {
          start_fragment();
          state = State::fragment;
        }
        break;
      }

      case State::fragment:
        detail::percent_encode_append(out(), from(p), detail::kFragmentSet);
        p = n;
        break;
    }
    if (p >= n) break;
  }
  finish();
  return true;
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  const CleanInput clean(input);
  // Offsets are 32-bit; nothing near that size is a URL anyone means.
  if (clean.view().size() > (std::size_t{1} << 30)) return std::unexpected(ParseError{"URL too long"});
  Parser parser(clean.view(), base);
  Url url;
  if (!parser.run(url)) return std::unexpected(ParseError{parser.why()});
  return url;
}

bool can_parse(std::string_view input, const Url* base) {
  const CleanInput clean(input);
  if (clean.view().size() > (std::size_t{1} << 30)) return false;
  Parser parser(clean.view(), base);
  Url url;
  return parser.run(url);
}

}  // namespace qv::url
