// The basic URL parser (WHATWG URL Standard), without state override: a transcription of the
// standard's state machine. It works on UTF-8 bytes; every decision is made on ASCII bytes,
// and non-ASCII bytes are only ever copied or percent-encoded.
//
// The URL record is never held as separate strings: every component is written straight into
// the serialisation, in order, and the Url keeps the offsets. The state machine only ever
// changes the component it is writing, which is always the last one written, so the standard's
// steps map onto appending and truncating one buffer (a relative URL copies its base's query
// only once it knows the query is kept).
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/url/dot_segment.h"
#include "platform/url/host.h"
#include "platform/url/percent_encode.h"
#include "platform/url/url.h"
#include "platform/url/url_layout.h"
#include "platform/url/utf8.h"

namespace qv::url {

namespace {

using detail::is_double_dot_segment;
using detail::is_single_dot_segment;

constexpr int kEof = -1;

// What the path state does with each byte: copy it, percent-encode it (the path percent-encode
// set), end the segment ('/', '?', '#'), or, for a backslash, end it only in a special URL.
enum PathByte : std::uint8_t { kPathCopy, kPathEncode, kPathEnd, kPathBackslash };
constexpr std::array<std::uint8_t, 256> kPathBytes = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (unsigned c = 0; c < 256; ++c) {
    kinds[c] = detail::kPathSet.contains(static_cast<unsigned char>(c)) ? kPathEncode : kPathCopy;
  }
  kinds['/'] = kinds['?'] = kinds['#'] = kPathEnd;
  kinds['\\'] = kPathBackslash;
  return kinds;
}();

// The scheme's code points (ASCII alphanumerics, '+', '-' and '.') in lower case; 0 for any other byte.
constexpr std::array<char, 256> kSchemeBytes = [] {
  std::array<char, 256> lower{};
  for (char c = '0'; c <= '9'; ++c) lower[c] = c;
  for (char c = 'a'; c <= 'z'; ++c) lower[c] = lower[c - 32] = c;
  lower['+'] = '+';
  lower['-'] = '-';
  lower['.'] = '.';
  return lower;
}();

// The bytes the authority and host states look for; every other byte is plain. A backslash ends
// the authority only in a special URL.
enum AuthorityByte : std::uint8_t { kPlain, kAuthorityEnd, kBackslash, kAt, kColon, kOpenBracket, kCloseBracket };
constexpr std::array<std::uint8_t, 256> kAuthorityBytes = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds['/'] = kinds['?'] = kinds['#'] = kAuthorityEnd;
  kinds['\\'] = kBackslash;
  kinds['@'] = kAt;
  kinds[':'] = kColon;
  kinds['['] = kOpenBracket;
  kinds[']'] = kCloseBracket;
  return kinds;
}();

bool is_alpha(int c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// URL Standard, "windows drive letter"
// URL Standard, "normalized windows drive letter"
// Two code points: an ASCII alpha, then ':' or '|' (only ':' when `normalized`).
bool is_windows_drive_letter(std::string_view s, bool normalized = false) noexcept {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

// URL Standard, "start with a windows drive letter"
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// URL Standard, "basic url parser" (steps 1 to 3)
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
  // Whether `s` holds a tab or newline, and whether it is all ASCII; eight bytes at a time. The
  // words are only checked for a byte below 0x0E (tab, LF and CR are): a URL seldom holds one, and
  // when it does the exact search decides.
  static void scan(std::string_view s, bool& has_tab_or_newline, bool& ascii) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    std::uint64_t high = 0, low = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      high |= w;
      low |= (w - kOnes * 0x0E) & ~w;
    }
    for (; i < s.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(s[i]);
      high |= b;
      low |= b < 0x0E ? 0x80 : 0;
    }
    ascii = (high & kHighs) == 0;
    has_tab_or_newline = (low & kHighs) != 0 && s.find_first_of("\t\n\r") != std::string_view::npos;
  }

  std::string owned_;
  std::string_view view_;
};

}  // namespace

// The basic URL parser's state machine over one input. Each state of the standard is one member
// function below, named after it and in the standard's order, grouped as the standard groups them;
// a state function reads the code point at `p_` (`c`), may consume more input by moving `p_` to
// the last code point it used (or back by one, so that the next state starts at `c`), and
// returns the next state.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  // Runs the state machine into `u`; on failure, why() tells the reason.
  bool run(Url& u);
  const char* why() const noexcept { return why_; }

 private:
  // The states, and `failure` for a validation error that returns failure.
  enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
    failure,
  };

  // The states are inlined into the loop of run(): left to itself the compiler keeps them out of
  // line, and the calls cost about a third of the parse time (bench/url_bench.cpp).
  [[gnu::always_inline]] State step(State state, int c);

  [[gnu::always_inline]] State scheme_start_state(int c);
  [[gnu::always_inline]] State scheme_state();
  [[gnu::always_inline]] State no_scheme_state(int c);
  [[gnu::always_inline]] State special_relative_or_authority_state(int c);
  [[gnu::always_inline]] State path_or_authority_state(int c);
  [[gnu::always_inline]] State relative_state(int c);
  [[gnu::always_inline]] State relative_slash_state(int c);
  [[gnu::always_inline]] State special_authority_slashes_state(int c);
  [[gnu::always_inline]] State special_authority_ignore_slashes_state(int c);
  [[gnu::always_inline]] State authority_state();
  [[gnu::always_inline]] State host_state();
  [[gnu::always_inline]] State port_state();
  [[gnu::always_inline]] State file_state(int c);
  [[gnu::always_inline]] State file_slash_state(int c);
  [[gnu::always_inline]] State file_host_state();
  [[gnu::always_inline]] State path_start_state(int c);
  [[gnu::always_inline]] State path_state(int c);
  [[gnu::always_inline]] State opaque_path_state(int c);
  [[gnu::always_inline]] State query_state();
  [[gnu::always_inline]] State fragment_state();

  int at(std::ptrdiff_t i) const noexcept {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  std::ptrdiff_t end_of_input() const noexcept { return static_cast<std::ptrdiff_t>(in_.size()); }
  std::string_view from(std::ptrdiff_t p) const noexcept {
    return static_cast<std::size_t>(p) <= in_.size() ? in_.substr(static_cast<std::size_t>(p)) : std::string_view{};
  }
  std::string_view between(std::ptrdiff_t begin, std::ptrdiff_t end) const noexcept {
    return in_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  }
  State fail(const char* why) noexcept {
    why_ = why;
    return State::failure;
  }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(out().size()); }
  std::string& out() const noexcept { return u_->href_; }

  // URL record operations, as appends to the serialisation.
  void set_scheme(std::string_view scheme);
  void set_empty_host();              // for file URLs: "//" and an empty host
  void copy_authority(const Url& b);  // userinfo, host and port of `b`
  void begin_path();                  // the path starts at the current end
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
  std::ptrdiff_t p_ = 0;  // the pointer: the code point being read
  // The path state's open segment: where its '/' was written, or -1.
  std::ptrdiff_t segment_start_ = -1;
  // Where the host that the authority state hands to the host state ends.
  std::ptrdiff_t host_end_ = -1;
  detail::SchemeTraits scheme_;
  bool has_host_ = false, opaque_path_ = false;
  bool path_started_ = false, has_query_ = false, has_fragment_ = false;
};

void Parser::set_scheme(std::string_view scheme) {
  out().assign(scheme);
  u_->scheme_end_ = size();
  out().push_back(':');
  scheme_ = detail::scheme_traits(scheme);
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

// URL Standard, "shorten a urls path"
void Parser::shorten_path() {
  const std::string_view p = path();
  if (p.empty()) return;
  // A file URL keeps its drive letter: "file:///C:/.." stays at "/C:".
  if (scheme_.file && p.size() == 3 && is_windows_drive_letter(p.substr(1), true)) return;
  out().resize(u_->pathname_start_ + p.rfind('/'));
}

void Parser::finish() {
  begin_path();
  if (!has_fragment_) u_->hash_start_ = size();
  if (!has_query_) u_->search_start_ = u_->hash_start_;
  // URL Standard, "url serializer"
  // Without "/." the empty first segment would read back as a host: "web+demo:/.//not-a-host/".
  if (!has_host_ && !opaque_path_ && path().starts_with("//")) {
    out().insert(u_->pathname_start_, "/.");
    u_->pathname_start_ += 2;
    u_->search_start_ += 2;
    u_->hash_start_ += 2;
  }
  u_->flags_ = static_cast<std::uint8_t>((scheme_.special ? detail::kSpecial : 0) |
                                         (opaque_path_ ? detail::kOpaquePath : 0) | (has_host_ ? detail::kHasHost : 0));
}

// URL Standard, "basic url parser"
// The loop of the basic URL parser: each pass runs the current state on the code point at the
// pointer, then moves the pointer on; the pass on the end of input is the last.
bool Parser::run(Url& u) {
  u_ = &u;
  out().reserve(in_.size() + 16);
  State state = State::scheme_start;
  for (p_ = 0;; ++p_) {
    state = step(state, at(p_));
    if (state == State::failure) return false;
    if (p_ >= end_of_input()) break;
  }
  finish();
  return true;
}

inline Parser::State Parser::step(State state, int c) {
  switch (state) {
    case State::scheme_start:
      return scheme_start_state(c);
    case State::scheme:
      return scheme_state();
    case State::no_scheme:
      return no_scheme_state(c);
    case State::special_relative_or_authority:
      return special_relative_or_authority_state(c);
    case State::path_or_authority:
      return path_or_authority_state(c);
    case State::relative:
      return relative_state(c);
    case State::relative_slash:
      return relative_slash_state(c);
    case State::special_authority_slashes:
      return special_authority_slashes_state(c);
    case State::special_authority_ignore_slashes:
      return special_authority_ignore_slashes_state(c);
    case State::authority:
      return authority_state();
    case State::host:
      return host_state();
    case State::port:
      return port_state();
    case State::file:
      return file_state(c);
    case State::file_slash:
      return file_slash_state(c);
    case State::file_host:
      return file_host_state();
    case State::path_start:
      return path_start_state(c);
    case State::path:
      return path_state(c);
    case State::opaque_path:
      return opaque_path_state(c);
    case State::query:
      return query_state();
    case State::fragment:
      return fragment_state();
    case State::failure:
      break;
  }
  return State::failure;
}

// ---------------------------------------------------------------- scheme

// URL Standard, "scheme start state"
inline Parser::State Parser::scheme_start_state(int c) {
  --p_;
  return is_alpha(c) ? State::scheme : State::no_scheme;
}

// URL Standard, "scheme state"
// Reads the whole scheme at once: ASCII alphanumerics, '+', '-' and '.' up to a ':'. Without the
// ':' the input has no scheme and is read again from its start.
inline Parser::State Parser::scheme_state() {
  const std::ptrdiff_t n = end_of_input();
  std::ptrdiff_t end = p_;
  while (end < n && kSchemeBytes[static_cast<unsigned char>(in_[end])] != 0) ++end;
  if (at(end) != ':') {
    p_ = -1;  // start over from the first code point
    return State::no_scheme;
  }
  std::string& o = out();
  o.resize(static_cast<std::size_t>(end - p_));
  for (std::ptrdiff_t i = p_; i < end; ++i) o[i - p_] = kSchemeBytes[static_cast<unsigned char>(in_[i])];
  scheme_ = detail::scheme_traits(o);
  u_->scheme_end_ = size();
  o.push_back(':');
  p_ = end;
  if (scheme_.file) return State::file;
  if (scheme_.special && base_ && base_->scheme() == u_->scheme()) return State::special_relative_or_authority;
  if (scheme_.special) return State::special_authority_slashes;
  if (at(p_ + 1) == '/') {
    ++p_;
    return State::path_or_authority;
  }
  opaque_path_ = true;
  begin_path();
  return State::opaque_path;
}

// URL Standard, "no scheme state"
inline Parser::State Parser::no_scheme_state(int c) {
  if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
    return fail("relative URL without a usable base URL");
  }
  if (base_->has_opaque_path() && c == '#') {
    set_scheme(base_->scheme());
    copy_authority(*base_);
    copy_path(*base_);
    opaque_path_ = true;
    copy_query(*base_);
    start_fragment();
    return State::fragment;
  }
  --p_;
  return base_->scheme() != "file" ? State::relative : State::file;
}

// ---------------------------------------------------------------- relative URLs

// URL Standard, "special relative or authority state"
inline Parser::State Parser::special_relative_or_authority_state(int c) {
  if (c == '/' && at(p_ + 1) == '/') {
    ++p_;
    return State::special_authority_ignore_slashes;
  }
  --p_;
  return State::relative;
}

// URL Standard, "path or authority state"
inline Parser::State Parser::path_or_authority_state(int c) {
  if (c == '/') return State::authority;
  --p_;
  return State::path;
}

// URL Standard, "relative state"
inline Parser::State Parser::relative_state(int c) {
  set_scheme(base_->scheme());
  if (c == '/' || (scheme_.special && c == '\\')) return State::relative_slash;
  copy_authority(*base_);
  copy_path(*base_);
  if (c == '?') {
    start_query();
    return State::query;
  }
  if (c == '#') {
    copy_query(*base_);
    start_fragment();
    return State::fragment;
  }
  if (c != kEof) {
    shorten_path();
    --p_;
    return State::path;
  }
  copy_query(*base_);
  return State::relative;  // the end of input: nothing more to read
}

// URL Standard, "relative slash state"
inline Parser::State Parser::relative_slash_state(int c) {
  if (scheme_.special && (c == '/' || c == '\\')) return State::special_authority_ignore_slashes;
  if (c == '/') return State::authority;
  copy_authority(*base_);
  --p_;
  return State::path;
}

// ---------------------------------------------------------------- authority

// URL Standard, "special authority slashes state"
inline Parser::State Parser::special_authority_slashes_state(int c) {
  if (c == '/' && at(p_ + 1) == '/') {
    ++p_;
  } else {
    --p_;
  }
  return State::special_authority_ignore_slashes;
}

// URL Standard, "special authority ignore slashes state"
inline Parser::State Parser::special_authority_ignore_slashes_state(int c) {
  if (c == '/' || c == '\\') return State::special_authority_ignore_slashes;
  --p_;
  return State::authority;
}

// URL Standard, "authority state"
// The authority runs to the first '/', '?', '#' (or '\' in a special URL). Everything before its
// last '@' is userinfo; an earlier '@' comes out as "%40", as encoding it gives. The same pass
// finds where the host state will end the host: at the first ':' outside brackets after that '@'.
inline Parser::State Parser::authority_state() {
  const std::ptrdiff_t n = end_of_input();
  std::ptrdiff_t end = p_, last_at = -1, host_end = -1;
  bool inside_brackets = false;
  for (; end < n; ++end) {
    const std::uint8_t kind = kAuthorityBytes[static_cast<unsigned char>(in_[end])];
    if (kind == kPlain) continue;
    if (kind == kAuthorityEnd || (kind == kBackslash && scheme_.special)) break;
    if (kind == kAt) {  // the host starts after this '@' if none follows
      last_at = end;
      host_end = -1;
      inside_brackets = false;
    } else if (kind == kColon && !inside_brackets && host_end < 0) {
      host_end = end;
    } else if (kind == kOpenBracket) {
      inside_brackets = true;
    } else if (kind == kCloseBracket) {
      inside_brackets = false;
    }
  }
  host_end_ = host_end < 0 ? end : host_end;
  std::string& o = out();
  o.resize(u_->scheme_end_ + 1);
  o.append("//");
  const std::uint32_t username_start = size();
  if (last_at >= 0) {
    if (last_at + 1 == end) return fail("credentials without a host");
    const std::string_view userinfo = between(p_, last_at);
    const std::size_t colon = userinfo.find(':');
    detail::percent_encode_append(o, userinfo.substr(0, colon), detail::kUserinfoSet);
    u_->username_end_ = size();
    if (colon != std::string_view::npos) {
      o.push_back(':');
      detail::percent_encode_append(o, userinfo.substr(colon + 1), detail::kUserinfoSet);
      if (size() == u_->username_end_ + 1) o.pop_back();  // an empty password is not written
    }
    if (size() != username_start) o.push_back('@');
    p_ = last_at;
  } else {
    u_->username_end_ = size();
    --p_;
  }
  u_->host_start_ = size();
  return State::host;
}

// URL Standard, "host state"
// The host runs to a ':' outside brackets (a port follows) or to the end of the authority; the
// authority state has found which.
inline Parser::State Parser::host_state() {
  const std::ptrdiff_t n = end_of_input();
  const std::ptrdiff_t end = host_end_;
  const std::string_view host = between(p_, end);
  const bool port_follows = end < n && in_[end] == ':';
  if (host.empty() && (port_follows || scheme_.special)) return fail("missing host");
  if (!detail::parse_host(host, !scheme_.special, out())) return fail("invalid host");
  u_->host_end_ = size();
  has_host_ = true;
  if (port_follows) {
    p_ = end;
    return State::port;
  }
  p_ = end - 1;
  return State::path_start;
}

// URL Standard, "port state"
inline Parser::State Parser::port_state() {
  const std::ptrdiff_t n = end_of_input();
  std::ptrdiff_t end = p_;
  std::uint32_t port = 0;
  for (; end < n && is_digit(at(end)); ++end) {
    port = port * 10 + static_cast<std::uint32_t>(in_[end] - '0');
    if (port > 65535) return fail("port out of range");
  }
  const int next = at(end);
  if (!(next == kEof || next == '/' || next == '?' || next == '#' || (scheme_.special && next == '\\'))) {
    return fail("invalid port");
  }
  if (end > p_ && scheme_.default_port != static_cast<int>(port)) {
    u_->port_ = static_cast<std::uint16_t>(port);
    out().push_back(':');
    out().append(std::to_string(port));
  }
  p_ = end - 1;
  return State::path_start;
}

// ---------------------------------------------------------------- file URLs

// URL Standard, "file state"
inline Parser::State Parser::file_state(int c) {
  set_scheme("file");
  set_empty_host();
  if (c == '/' || c == '\\') return State::file_slash;
  if (!base_ || base_->scheme() != "file") {
    --p_;
    return State::path;
  }
  copy_authority(*base_);
  copy_path(*base_);
  if (c == '?') {
    start_query();
    return State::query;
  }
  if (c == '#') {
    copy_query(*base_);
    start_fragment();
    return State::fragment;
  }
  if (c != kEof) {
    if (!starts_with_windows_drive_letter(from(p_))) {
      shorten_path();
    } else {
      out().resize(u_->pathname_start_);
    }
    --p_;
    return State::path;
  }
  copy_query(*base_);
  return State::file;  // the end of input: nothing more to read
}

// URL Standard, "file slash state"
inline Parser::State Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') return State::file_host;
  if (base_ && base_->scheme() == "file") {
    copy_authority(*base_);
    // The base's drive letter carries over: "file:///C:/a" + "/b" is "file:///C:/b".
    const std::string_view bp =
        std::string_view(base_->href_).substr(base_->pathname_start_, base_->search_start_ - base_->pathname_start_);
    if (!starts_with_windows_drive_letter(from(p_)) && bp.size() >= 3 &&
        is_windows_drive_letter(bp.substr(1, 2), true) && (bp.size() == 3 || bp[3] == '/')) {
      begin_path();
      out().append(bp.substr(0, 3));
    }
  }
  --p_;
  return State::path;
}

// URL Standard, "file host state"
inline Parser::State Parser::file_host_state() {
  const std::ptrdiff_t n = end_of_input();
  std::ptrdiff_t end = p_;
  while (end < n && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' && in_[end] != '#') ++end;
  const std::string_view buffer = between(p_, end);
  p_ = end - 1;
  if (is_windows_drive_letter(buffer)) {
    // Not a host: the drive letter goes on as the first path segment.
    begin_path();
    segment_start_ = size();
    out().push_back('/');
    out().append(buffer);
    return State::path;
  }
  if (!buffer.empty()) {
    out().resize(u_->host_start_);
    if (!detail::parse_host(buffer, false, out())) return fail("invalid host");
    if (std::string_view(out()).substr(u_->host_start_) == "localhost") out().resize(u_->host_start_);
    u_->host_end_ = size();
  }
  return State::path_start;
}

// ---------------------------------------------------------------- path, query and fragment

// URL Standard, "path start state"
inline Parser::State Parser::path_start_state(int c) {
  if (scheme_.special) {
    if (c != '/' && c != '\\') --p_;
    return State::path;
  }
  if (c == '?') {
    start_query();
    return State::query;
  }
  if (c == '#') {
    start_fragment();
    return State::fragment;
  }
  if (c != kEof) {
    if (c != '/') --p_;
    return State::path;
  }
  return State::path_start;  // the end of input: nothing more to read
}

// URL Standard, "path state"
// Reads the rest of the path in one go. Each segment is written after its '/' as it is read,
// percent-encoded only when it holds a byte to encode, and then looked at again to handle ".."
// and "." and a drive letter. A segment may already be open (a drive letter read as the file
// host); it goes on where it is.
inline Parser::State Parser::path_state(int /*c*/) {
  std::string& o = out();
  const std::ptrdiff_t n = end_of_input();
  std::ptrdiff_t p = p_;
  while (true) {
    if (segment_start_ < 0) {
      begin_path();
      segment_start_ = size();
      o.push_back('/');
    }
    const std::ptrdiff_t begin = p;
    bool encode = false;
    for (; p < n; ++p) {
      const std::uint8_t kind = kPathBytes[static_cast<unsigned char>(in_[p])];
      if (kind == kPathCopy || (kind == kPathBackslash && !scheme_.special)) continue;
      if (kind != kPathEncode) break;
      encode = true;
    }
    if (encode) {
      detail::percent_encode_append(o, between(begin, p), detail::kPathSet);
    } else {
      o.append(in_.data() + begin, static_cast<std::size_t>(p - begin));
    }
    const int end = at(p);
    const bool slash = end == '/' || end == '\\';  // a backslash ends a segment only when special
    const std::string_view segment = std::string_view(o).substr(static_cast<std::size_t>(segment_start_) + 1);
    if (is_double_dot_segment(segment)) {
      o.resize(static_cast<std::size_t>(segment_start_));
      shorten_path();
      if (!slash) o.push_back('/');
    } else if (is_single_dot_segment(segment)) {
      o.resize(static_cast<std::size_t>(segment_start_));
      if (!slash) o.push_back('/');
    } else if (static_cast<std::uint32_t>(segment_start_) == u_->pathname_start_ && scheme_.file &&
               is_windows_drive_letter(segment)) {
      o[static_cast<std::size_t>(segment_start_) + 2] = ':';
    }
    segment_start_ = -1;
    if (slash) {
      ++p;
      continue;
    }
    p_ = p;
    if (end == '?') {
      start_query();
      return State::query;
    }
    if (end == '#') {
      start_fragment();
      return State::fragment;
    }
    return State::path;  // the end of input
  }
}

// URL Standard, "cannot be a base url path state" (the opaque path state)
inline Parser::State Parser::opaque_path_state(int c) {
  if (c == '?') {
    start_query();
    return State::query;
  }
  if (c == '#') {
    start_fragment();
    return State::fragment;
  }
  if (c == ' ') {
    const int next = at(p_ + 1);
    if (next == '?' || next == '#') {
      out().append("%20");
    } else {
      out().push_back(' ');
    }
  } else if (c != kEof) {
    detail::percent_encode_append(out(), static_cast<unsigned char>(c), detail::kC0ControlSet);
  }
  return State::opaque_path;
}

// URL Standard, "query state"
// The query runs to the first '#'; it is encoded in one go.
inline Parser::State Parser::query_state() {
  const auto p = static_cast<std::size_t>(p_);
  const std::size_t hash = in_.find('#', p);
  const std::size_t end = hash == std::string_view::npos ? in_.size() : hash;
  detail::percent_encode_append(out(), in_.substr(p, end - p),
                                scheme_.special ? detail::kSpecialQuerySet : detail::kQuerySet);
  p_ = static_cast<std::ptrdiff_t>(end);
  if (hash == std::string_view::npos) return State::query;
  start_fragment();
  return State::fragment;
}

// URL Standard, "fragment state"
inline Parser::State Parser::fragment_state() {
  detail::percent_encode_append(out(), from(p_), detail::kFragmentSet);
  p_ = end_of_input();
  return State::fragment;
}

// URL Standard, "basic url parser"
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  const CleanInput clean(input);
  // Offsets are 32-bit; nothing near that size is a URL anyone means.
  if (clean.view().size() > (std::size_t{1} << 30)) return std::unexpected(ParseError{"URL too long"});
  Parser parser(clean.view(), base);
  Url url;
  if (!parser.run(url)) return std::unexpected(ParseError{parser.why()});
  return url;
}

// URL Standard, "dom url canparse"
bool can_parse(std::string_view input, const Url* base) {
  const CleanInput clean(input);
  if (clean.view().size() > (std::size_t{1} << 30)) return false;
  Parser parser(clean.view(), base);
  Url url;
  return parser.run(url);
}

}  // namespace qv::url
