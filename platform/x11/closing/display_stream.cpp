#include "platform/x11/closing/display_stream.h"

#include <algorithm>

namespace qv::x11 {

namespace {

// Sizes of the X protocol's framing (X Window System Protocol, "Connection Setup" and "Encoding").
constexpr std::size_t kSetupRequestFixed = 12;
constexpr std::size_t kSetupReplyHeader = 8;
constexpr std::size_t kMessage = 32;  // every error and event, and the fixed part of a reply
constexpr std::uint8_t kReply = 1;
constexpr std::uint8_t kGenericEvent = 35;  // X Generic Event Extension: a length of its own
constexpr std::uint8_t kClientMessage = 33;
constexpr std::uint8_t kSentFlag = 0x80;  // the event came through SendEvent

std::size_t pad4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::uint16_t read16(const char* at, bool big) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return big ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
}

std::uint32_t read32(const char* at, bool big) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return big ? std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3]
             : std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

void append16(std::string& out, std::size_t value, bool big) {
  const auto v = static_cast<std::uint16_t>(value);
  if (big) out.append({static_cast<char>(v >> 8), static_cast<char>(v & 0xff)});
  else out.append({static_cast<char>(v & 0xff), static_cast<char>(v >> 8)});
}

void append_padded(std::string& out, std::string_view text) {
  out.append(text);
  out.append(pad4(text.size()) - text.size(), '\0');
}

}  // namespace

SetupStatus rewrite_setup(std::string_view in, std::string_view auth_name, std::string_view auth_data,
                          SetupRewrite& out) {
  if (in.empty()) return SetupStatus::need_more;
  if (in[0] != 'B' && in[0] != 'l') return SetupStatus::invalid;
  const bool big = in[0] == 'B';
  if (in.size() < kSetupRequestFixed) return SetupStatus::need_more;
  const std::size_t name = read16(in.data() + 6, big), data = read16(in.data() + 8, big);
  const std::size_t total = kSetupRequestFixed + pad4(name) + pad4(data);
  if (in.size() < total) return SetupStatus::need_more;
  if (auth_name.size() > 0xffff || auth_data.size() > 0xffff) return SetupStatus::invalid;
  out.bytes.assign(in.substr(0, 6));  // byte order, unused, protocol major and minor version
  append16(out.bytes, auth_name.size(), big);
  append16(out.bytes, auth_data.size(), big);
  out.bytes.append(2, '\0');
  append_padded(out.bytes, auth_name);
  append_padded(out.bytes, auth_data);
  out.consumed = total;
  out.big_endian = big;
  return SetupStatus::rewritten;
}

DisplayStream::DisplayStream(bool big_endian, Atoms atoms, std::function<bool(std::uint32_t window)> take,
                             std::function<void(std::uint32_t window)> taken)
    : big_endian_(big_endian), atoms_(atoms), take_(std::move(take)), taken_(std::move(taken)) {
  header_.reserve(kMessage);
}

std::uint32_t DisplayStream::card32(std::size_t at) const { return read32(header_.data() + at, big_endian_); }
std::uint16_t DisplayStream::card16(std::size_t at) const { return read16(header_.data() + at, big_endian_); }

// A client message of format 32: window at 4, its type at 8, the first datum (the protocol) at 12.
bool DisplayStream::is_close_request() const {
  if ((static_cast<std::uint8_t>(header_[0]) & ~kSentFlag) != kClientMessage || header_[1] != 32) return false;
  if (card32(8) != atoms_.wm_protocols || card32(12) != atoms_.wm_delete_window) return false;
  return take_ && take_(card32(4));
}

void DisplayStream::feed(std::string_view in, std::string& out) {
  while (!in.empty()) {
    // The rest of a message whose header has passed streams straight through: a large reply is
    // never held whole.
    if (remaining_ > 0) {
      const std::size_t n = std::min(remaining_, in.size());
      out.append(in.substr(0, n));
      in.remove_prefix(n);
      remaining_ -= n;
      continue;
    }
    const std::size_t header = set_up_ ? kMessage : kSetupReplyHeader;
    const std::size_t n = std::min(header - header_.size(), in.size());
    header_.append(in.substr(0, n));
    in.remove_prefix(n);
    if (header_.size() < header) return;
    std::size_t length = header;
    if (!set_up_) {
      length += 4 * std::size_t{card16(6)};  // the set-up reply's additional data
      set_up_ = true;
    } else {
      const auto type = static_cast<std::uint8_t>(header_[0]);
      if (type == kReply || (type & ~kSentFlag) == kGenericEvent) length += 4 * std::size_t{card32(4)};
      if (is_close_request()) {
        const std::uint32_t window = card32(4);
        header_.clear();
        if (taken_) taken_(window);
        continue;
      }
    }
    out.append(header_);
    header_.clear();
    remaining_ = length - header;
  }
}

}  // namespace qv::x11
