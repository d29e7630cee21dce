#include "shell/bridge/router.h"

#include <cstdio>

namespace qv::shell::bridge {
namespace {

constexpr std::string_view kSetPrefix = "plugin:";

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

std::string wrong_key_line(std::string_view presented) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = "__SHELL_INVOKE_KEY__ expected <hidden> but received ";
  for (char ch : presented) {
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
  line += '\n';
  return line;
}

void route_call(const Bridge& bridge, const std::shared_ptr<WebView>& webview, IpcRequest request, ReplyFn reply) {
  acl::CallOrigin origin = acl::classify_origin(request.caller, bridge.local_origin());

  if (!bridge.key_matches(request.invoke_key)) {
    std::string line = wrong_key_line(request.invoke_key);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;  // the reply function is released unused: the page gets nothing
  }

  ReplyHandle handle{webview, request.command, std::make_shared<Responder>(std::move(reply)), request.callback,
                     request.error};

  auto permitted = acl::check_permission(bridge.permissions(), request.command, origin, webview->label(),
                                         webview->window_label());

  std::string_view command = request.command;
  bool in_set = command.starts_with(kSetPrefix);
  std::string_view set_name, set_command;
  if (in_set) {
    std::string_view rest = command.substr(kSetPrefix.size());
    std::size_t bar = rest.find('|');
    set_name = rest.substr(0, bar);
    if (bar != std::string_view::npos) {
      set_command = rest.substr(bar + 1);
      set_command = set_command.substr(0, set_command.find('|'));
    }
  }

  if (!permitted) {
    shell_send_reply(std::move(handle), error_reply(std::move(permitted.error())));
    return;
  }

  CommandCall call{webview, {}, std::move(request.body), std::move(request.headers), handle,
                   std::move(permitted->grants)};
  if (in_set) {
    call.command = std::string(set_command);
    switch (bridge.command_sets().dispatch(set_name, std::move(call))) {
      case CommandSetStore::Outcome::taken:
        break;
      case CommandSetStore::Outcome::declined:
        shell_send_reply(std::move(handle), error_reply("Command " + std::string(set_command) + " not found"));
        break;
      case CommandSetStore::Outcome::no_such_set:
        shell_send_reply(std::move(handle), error_reply("plugin " + std::string(set_name) + " not found"));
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
