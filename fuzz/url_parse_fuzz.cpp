// Parses arbitrary bytes as a URL, alone and against a base URL, and checks that a URL's
// serialisation parses back to the same serialisation (the URL Standard guarantees it). The bytes
// are also a host: the host parser's shortcut for plain ASCII hosts must agree with its full steps.
// Input layout: "<base>\n<input>" uses the first line as the base; otherwise no base.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/host.h"
#include "platform/url/url.h"

namespace {

void check_round_trip(const qv::url::Url& url, std::string_view input) {
  const auto again = qv::url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::fprintf(stderr, "href does not parse back to itself\n input: %.*s\n href:  %.*s\n again: %.*s\n",
                 static_cast<int>(input.size()), input.data(), static_cast<int>(url.href().size()), url.href().data(),
                 again ? static_cast<int>(again->href().size()) : 6, again ? again->href().data() : "failed");
    std::abort();
  }
  // The getters must agree with each other.
  std::string rebuilt_tail = url.pathname();
  if (const auto q = url.query()) rebuilt_tail.append("?").append(*q);
  if (const auto f = url.fragment()) rebuilt_tail.append("#").append(*f);
  if (!url.href().ends_with(rebuilt_tail) || !url.href().starts_with(url.protocol())) {
    std::fprintf(stderr, "getters disagree with href: %.*s\n", static_cast<int>(url.href().size()), url.href().data());
    std::abort();
  }
  (void)url.origin();
  (void)url.host();
}

void parse_and_check(std::string_view input, const qv::url::Url* base) {
  const auto url = qv::url::parse(input, base);
  if (url.has_value() != qv::url::can_parse(input, base)) std::abort();
  if (url) check_round_trip(*url, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  parse_and_check(bytes, nullptr);
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos) {
    const auto base = qv::url::parse(bytes.substr(0, newline));
    if (base) parse_and_check(bytes.substr(newline + 1), &*base);
  }
  (void)qv::url::domain_to_ascii(bytes);
  if (!bytes.starts_with('[')) {  // an IPv6 address takes neither way
    std::string shortcut, full;
    const bool shortcut_ok = qv::url::detail::parse_host(bytes, false, shortcut);
    if (shortcut_ok != qv::url::detail::parse_special_host_in_full(bytes, full) || (shortcut_ok && shortcut != full)) {
      std::fprintf(stderr, "host shortcut disagrees: %s against %s\n", shortcut.c_str(), full.c_str());
      std::abort();
    }
  }
  return 0;
}
