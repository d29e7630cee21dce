// serve_ipc_request on hostile requests (run with -close_fd_mask=2: wrong keys write a line): every request is answered at most once, exactly once
// when the key is right, and nothing crashes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "shell/bridge/http_transport.h"
#include "tests/bridge_fake.h"

using namespace qv::shell::bridge;
using namespace qv::shell::bridge::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::shared_ptr<Bridge> bridge = [] {
    auto b = make_bridge([](CommandCall call) {
      if (call.command == "apple") return false;
      shell_send_reply(std::move(call.reply), JsonText{"1"});
      return true;
    });
    b->register_command_set(channel_command_set(b->channels()));
    return b;
  }();
  static auto view = std::make_shared<FakeWebView>();

  FuzzedDataProvider in(data, size);
  static const char* kMethods[] = {"POST", "OPTIONS", "GET", "post"};
  HttpRequest request;
  request.method = kMethods[in.ConsumeIntegralInRange<int>(0, 3)];
  request.url = "http://ipc.localhost/" + in.ConsumeRandomLengthString(64);
  bool right_key = in.ConsumeBool();
  static const char* kNames[] = {"content-type", "Origin",           "Shell-Callback",
                                 "Shell-Error",  "Shell-Channel-Id", "X-Other"};
  for (const char* name : kNames)
    if (in.ConsumeBool()) request.headers.append(name, in.ConsumeRandomLengthString(48));
  if (right_key) request.headers.append("Shell-Invoke-Key", std::string(kKey));
  else if (in.ConsumeBool()) request.headers.append("Shell-Invoke-Key", in.ConsumeRandomLengthString(24));
  request.body = in.ConsumeRemainingBytesAsString();

  int answers = 0;
  serve_ipc_request(*bridge, view, std::move(request), [&](HttpResponse r) {
    ++answers;
    if (r.status != 200 && r.status != 405 && r.status != 500) std::abort();
  });
  // A wrong key (present, parsed, not ours) is the one case without an answer.
  if (answers > 1 || (right_key && answers != 1)) std::abort();
  return 0;
}
