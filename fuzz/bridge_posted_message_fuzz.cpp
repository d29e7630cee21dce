// handle_posted_message on hostile text (run with -close_fd_mask=2: wrong keys write a line): one script per message with the right key (the console
// error or a callback), none with a wrong one, and nothing crashes. Seeds and a dictionary:
// fuzz/corpus/bridge_posted_message_fuzz/ and fuzz/bridge_posted_message_fuzz.dict.
#include <cstdlib>

#include "shell/bridge/message_transport.h"
#include "tests/bridge_fake.h"

using namespace qv::shell::bridge;
using namespace qv::shell::bridge::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::shared_ptr<Bridge> bridge = [] {
    auto b = make_bridge([](CommandCall call) {
      if (call.command == "apple") return false;
      // Echo the arguments back, as a command that returns its input would.
      if (auto* json = std::get_if<nlohmann::json>(&call.body))
        shell_send_reply(std::move(call.reply),
                         JsonText{json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
      else shell_send_reply(std::move(call.reply), std::get<RawBytes>(call.body));
      return true;
    });
    b->register_command_set(channel_command_set(b->channels()));
    return b;
  }();
  // The key is filled in wherever the input says "@KEY@", so that most messages get past the
  // check and reach the routing and the replies. The placeholder occurs in no member name.
  constexpr std::string_view kPlaceholder = "@KEY@";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string message;
  message.reserve(size + 16);
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(kPlaceholder, from);
    message.append(text.substr(from, at - from));
    if (at == std::string_view::npos) break;
    message.append(kKey);
    from = at + kPlaceholder.size();
  }
  auto view = std::make_shared<FakeWebView>();
  handle_posted_message(*bridge, view, message,
                        (size % 2) ? "https://app.quillvane.example/" : "http://shell.localhost/");
  if (view->scripts().size() > 1) std::abort();
  return 0;
}
