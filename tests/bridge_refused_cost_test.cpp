// A call refused for its invoke key costs nothing beyond its arrival: its body is never read into
// a document, on either transport. Measured as how far the process's resident memory rises above
// where it stood while the call is handled (its peak, reset before the call).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bridge_fake.h"
#include "shell/bridge/http_transport.h"
#include "shell/bridge/message_transport.h"

namespace qv::shell::bridge {
namespace {

using namespace testing;

constexpr std::size_t kBody = 32 * 1024 * 1024;
constexpr std::size_t kAllowed = 4 * 1024 * 1024;  // a document of the body would take the body's size and more

std::size_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line[field.size()] == ':') return std::stoull(line.substr(field.size() + 1)) * 1024;
  return 0;
}

// Runs `handle` and gives how far the resident memory rose above its level before.
template <class Handle>
std::size_t peak_rise(Handle&& handle) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const std::size_t before = status_bytes("VmRSS");
  handle();
  const std::size_t peak = status_bytes("VmHWM");
  return peak > before ? peak - before : 0;
}

std::string large_arguments() { return "{\"op\":\"" + std::string(kBody, 'x') + "\",\"arg\":[1,{\"a\":null}]}"; }

TEST(RefusedCost, WrongKeyOverHttpNeverReadsTheBody) {
#if defined(__SANITIZE_THREAD__)
  // The body is released during the call, and ThreadSanitizer marks every released byte in
  // memory of its own: the rise would be the sanitizer's.
  GTEST_SKIP() << "resident memory is not the program's under ThreadSanitizer";
#endif
  int routed = 0;
  auto bridge = make_bridge([&](CommandCall) { return ++routed, false; });
  auto view = std::make_shared<FakeWebView>();
  Responses responses;
  HttpRequest request{"POST",
                      "http://ipc.localhost/apple",
                      {{"Content-Type", "application/json"},
                       {"Shell-Invoke-Key", "wrong"},
                       {"Origin", std::string(kRemotePage)},
                       {"Shell-Callback", "1"},
                       {"Shell-Error", "2"}},
                      large_arguments()};
  Deferral deferral = responses.deferral();
  ::testing::internal::CaptureStderr();
  const std::size_t rise =
      peak_rise([&] { serve_ipc_request(*bridge, view, std::move(request), std::move(deferral)); });
  ::testing::internal::GetCapturedStderr();
  EXPECT_LT(rise, kAllowed);
  EXPECT_EQ(responses.size(), 0u);
  EXPECT_EQ(routed, 0);
}

TEST(RefusedCost, WrongKeyAsAPostedMessageNeverReadsThePayload) {
  int routed = 0;
  auto bridge = make_bridge([&](CommandCall) { return ++routed, false; });
  auto view = std::make_shared<FakeWebView>();
  const std::string message = "{\"cmd\":\"apple\",\"callback\":1,\"error\":2,\"payload\":" + large_arguments() +
                              ",\"options\":{\"customProtocolIpcBlocked\":true},\"__SHELL_INVOKE_KEY__\":\"wrong\"}";
  ::testing::internal::CaptureStderr();
  const std::size_t rise = peak_rise([&] { handle_posted_message(*bridge, view, message, kRemotePage); });
  ::testing::internal::GetCapturedStderr();
  EXPECT_LT(rise, kAllowed);
  EXPECT_TRUE(view->scripts().empty());
  EXPECT_EQ(routed, 0);
}

}  // namespace
}  // namespace qv::shell::bridge
