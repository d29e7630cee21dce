#include "shell/bridge/router.h"

#include <string>

#include "platform/os/error_output.h"
#include "shell/bridge/invoke_key.h"

namespace qv::shell::bridge {
namespace {

// Compares without an early exit, so the time taken tells nothing of where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Bridge::Bridge(std::string invoke_key, std::shared_ptr<const acl::PermissionTable> table,
               acl::LocalOriginRule local_origin, CommandRouter router)
    : invoke_key_(std::move(invoke_key)),
      table_(std::move(table)),
      local_origin_(std::move(local_origin)),
      router_(router ? std::move(router) : CommandRouter(decline_all)) {}

bool Bridge::key_matches(std::string_view presented) const { return constant_time_equal(presented, invoke_key_); }

bool Bridge::admit_key(std::string_view presented) const {
  if (key_matches(presented)) return true;
  // Dropped, not written, when standard error is full: a flood of such calls never holds up
  // the main thread.
  os::write_error_unblocked(wrong_key_line(presented, invoke_key_));
  return false;
}

std::string wrong_key_line(std::string_view presented, std::string_view expected) {
  // The expected key is a secret and never written; neither is a presented value that holds
  // it. Of any other value a short prefix is written, escaped, with its length: a page can
  // present values of any size, and standard error is no place for them.
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::size_t kShown = 32;
  std::string line(kInvokeKeyName);
  line += " expected <hidden> but received ";
  if (!expected.empty() && presented.find(expected) != std::string_view::npos) {
    line += "<hidden>";
  } else {
    for (char ch : presented.substr(0, kShown)) {
      auto c = static_cast<unsigned char>(ch);
      if (c == '\\') {
        line += "\\\\";
      } else if (c >= 0x20 && c < 0x7F) {
        line += ch;
      } else {
        line += "\\x";
        line += kHex[c >> 4];
        line += kHex[c & 0xF];
      }
    }
    if (presented.size() > kShown) line += "...";
  }
  line += " (" + std::to_string(presented.size()) + " bytes)\n";
  return line;
}

void route_call(const Bridge& bridge, const std::shared_ptr<WebView>& webview, IpcRequest request, ReplyFn reply) {
  acl::CallOrigin origin = acl::classify_origin(request.caller, bridge.local_origin());

  if (!bridge.admit_key(request.invoke_key)) return;  // the reply function is released unused: the page gets nothing

  ReplyHandle handle{webview, request.command, std::make_shared<Responder>(std::move(reply)), request.callback,
                     request.error};

  auto permitted =
      acl::check_permission(bridge.permissions(), request.command, origin, webview->label(), webview->window_label());

  const std::optional<acl::SetCommand> in_set = acl::split_command_key(request.command);

  if (!permitted) {
    shell_send_reply(std::move(handle), error_reply(std::move(permitted.error())));
    return;
  }

  CommandCall call{
      webview, {}, std::move(request.body), std::move(request.headers), handle, std::move(permitted->grants)};
  if (in_set) {
    call.command = std::string(in_set->command);
    switch (bridge.command_sets().dispatch(in_set->set, std::move(call))) {
      case CommandSetStore::Outcome::taken:
        break;
      case CommandSetStore::Outcome::declined:
        shell_send_reply(std::move(handle), error_reply("Command " + std::string(in_set->command) + " not found"));
        break;
      case CommandSetStore::Outcome::no_such_set:
        shell_send_reply(std::move(handle), error_reply("plugin " + std::string(in_set->set) + " not found"));
        break;
    }
    return;
  }
  call.command = request.command;
  if (!bridge.router()(std::move(call)))
    shell_send_reply(std::move(handle), error_reply("Command " + request.command + " not found"));
  // Leaving releases the router's reference to the reply handle.
}

}  // namespace qv::shell::bridge
