#include "platform/url/host.h"

#include <algorithm>

#include "platform/url/percent_encode.h"
#include "platform/url/utf8.h"

namespace qv::url::detail {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// URL Standard, "ipv4 number parser"
// The IPv4 number parser. Values above 2^32 are clamped to 2^32 + 1: every such value is
// rejected the same way, and clamping keeps long digit runs from overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  constexpr std::uint64_t kClamp = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  if (radix == 10) {  // the usual case, kept free of the hex digit test
    for (char c : input) {
      const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
      if (digit > 9) return std::nullopt;
      value = std::min(value * 10 + digit, kClamp);
    }
    return value;
  }
  for (char c : input) {
    int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min(value * radix + static_cast<unsigned>(digit), kClamp);
  }
  return value;
}

// The ends-in-a-number checker and then, when it says yes, the IPv4 parser, in one pass over the
// labels of an ASCII domain: whether the domain is an IPv4 address at all, and if so the address
// or failure.
struct Ipv4Reading {
  enum Kind : std::uint8_t { domain, invalid, address } kind;  // domain: it does not end in a number
  std::uint32_t value = 0;
};

Ipv4Reading read_ipv4(std::string_view domain) {
  // URL Standard, "ends in a number checker"
  // The last label, after one empty one, decides. A number starts with a digit; a name seldom does.
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t last_dot = domain.rfind('.');
  const std::string_view last = last_dot == std::string_view::npos ? domain : domain.substr(last_dot + 1);
  if (last.empty() || !is_digit(last.front())) return {Ipv4Reading::domain};
  const auto last_number = parse_ipv4_number(last);
  if (!last_number) {
    // All digits is a number even when it does not parse ("09"), and the address then fails.
    return {std::all_of(last.begin(), last.end(), is_digit) ? Ipv4Reading::invalid : Ipv4Reading::domain};
  }
  // URL Standard, "ipv4 parser"
  std::array<std::uint64_t, 3> numbers{};  // the parts before the last
  std::size_t count = 0;
  if (last_dot != std::string_view::npos) {
    std::string_view rest = domain.substr(0, last_dot);
    while (true) {
      if (count == numbers.size()) return {Ipv4Reading::invalid};  // more than four parts
      const std::size_t dot = rest.find('.');
      const auto n = parse_ipv4_number(rest.substr(0, dot));
      if (!n || *n > 255) return {Ipv4Reading::invalid};
      numbers[count++] = *n;
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
  }
  if (*last_number >= (std::uint64_t{1} << (8 * (4 - count)))) return {Ipv4Reading::invalid};
  std::uint64_t ipv4 = *last_number;
  for (std::size_t i = 0; i < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return {Ipv4Reading::address, static_cast<std::uint32_t>(ipv4)};
}

// URL Standard, "opaque host parser"
bool parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (c != '%' && is_forbidden_host_code_point(static_cast<unsigned char>(c))) return false;
  }
  percent_encode_append(out, input, kC0ControlSet);
  return true;
}

}  // namespace

// URL Standard, "ends in a number checker"
bool ends_in_a_number(std::string_view domain) noexcept {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;  // the only part was the empty one
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// URL Standard, "ipv4 parser"
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    if (count == 4) return std::nullopt;
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

// URL Standard, "ipv4 serializer"
void serialize_ipv4(std::uint32_t address, std::string& out) {
  char text[15];  // "255.255.255.255"
  char* end = text;
  for (int i = 3; i >= 0; --i) {
    const unsigned n = (address >> (8 * i)) & 0xFF;
    if (n >= 100) *end++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *end++ = static_cast<char>('0' + n / 10 % 10);
    *end++ = static_cast<char>('0' + n % 10);
    if (i != 0) *end++ = '.';
  }
  out.append(text, end);
}

// URL Standard, "ipv6 parser"
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < n && hex_value(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (p >= n || !is_digit(input[p])) return std::nullopt;
        while (p < n && is_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// URL Standard, "ipv6 serializer"
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // The first longest run of two or more zero pieces is compressed to "::".
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      out.append(i == 0 ? "::" : ":");
      i += best - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 15;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
}

// URL Standard, "host parser"
bool parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    out.push_back('[');
    serialize_ipv6(*address, out);
    out.push_back(']');
    return true;
  }
  if (is_opaque) return parse_opaque_host(input, out);

  // Most hosts are ASCII with no forbidden domain code point (so no '%' either): domain to ASCII
  // only lower-cases those, and an IPv4 address among them can be read straight from the input.
  // Every other host takes the standard's steps one by one.
  const std::size_t start = out.size();
  if (input.empty()) return parse_special_host_in_full(input, out);
  out.resize(start + input.size());
  char* dest = out.data() + start;
  std::uint8_t seen = 0;  // the OR of each byte's kHostCodePoints bits
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    seen |= tables::kHostCodePoints[b];
    *dest++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  if ((seen & (tables::kForbiddenDomain | tables::kNonAscii)) != 0) {
    out.resize(start);
    return parse_special_host_in_full(input, out);
  }
  const Ipv4Reading ipv4 = read_ipv4(std::string_view(out).substr(start));
  if (ipv4.kind == Ipv4Reading::domain) return true;
  if (ipv4.kind == Ipv4Reading::invalid) return false;
  out.resize(start);
  serialize_ipv4(ipv4.value, out);
  return true;
}

// URL Standard, "host parser" (steps 4 to 9, for a special URL's host)
bool parse_special_host_in_full(std::string_view input, std::string& out) {
  // Percent-decode, read as UTF-8, then domain to ASCII.
  const std::size_t start = out.size();
  if (input.find('%') == std::string_view::npos) {
    if (!domain_to_ascii(input, out)) return false;
  } else {
    std::string decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = utf8_lossy(decoded);
    if (!domain_to_ascii(decoded, out)) return false;
  }
  const std::string_view ascii = std::string_view(out).substr(start);
  if (ends_in_a_number(ascii)) {
    const auto ipv4 = parse_ipv4(ascii);
    if (!ipv4) return false;
    out.resize(start);
    serialize_ipv4(*ipv4, out);
  }
  return true;
}

}  // namespace qv::url::detail
