// One command call as it travels from a transport to a command, and the one-shot reply path back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/acl.h"
#include "shell/bridge/web_view_interface.h"

namespace qv::shell::bridge {

// Raw bytes of a request body or a reply.
struct RawBytes {
  std::string bytes;
  friend bool operator==(const RawBytes&, const RawBytes&) = default;
};

// A call's arguments: a JSON value, or raw bytes (transport A without a JSON content type).
using IpcBody = std::variant<nlohmann::json, RawBytes>;

// A reply: success with JSON text, success with raw bytes, or an error carrying a JSON value.
struct JsonText {
  std::string text;
  friend bool operator==(const JsonText&, const JsonText&) = default;
};
struct ErrorValue {
  nlohmann::json value;
  friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};
using IpcReply = std::variant<JsonText, RawBytes, ErrorValue>;

// An error reply whose value is `message` as a JSON string (refusals, argument errors).
inline IpcReply error_reply(std::string message) { return ErrorValue{nlohmann::json(std::move(message))}; }

// One parsed call, from either transport.
struct IpcRequest {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::Url caller;
  IpcBody body;
  HeaderMap headers;
  std::string invoke_key;  // as presented
};

// The transport's reply function: carries one reply to the page.
using ReplyFn = std::function<void(const std::shared_ptr<WebView>& webview, std::string_view command, IpcReply reply,
                                   std::uint32_t callback, std::uint32_t error)>;

// The shared one-shot responder: a lock-guarded optional reply function; taking it empties it.
class Responder {
 public:
  explicit Responder(ReplyFn fn) : fn_(std::move(fn)) {}

 private:
  friend struct ReplyHandle;
  friend void shell_send_reply(struct ReplyHandle handle, IpcReply reply);
  std::mutex lock_;
  std::optional<ReplyFn> fn_;
};

// Where one call's reply goes. Copies share the responder; only one reply is ever sent.
struct ReplyHandle {
  std::shared_ptr<WebView> webview;
  std::string command;
  std::shared_ptr<Responder> responder;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
};

// Runs the responder's reply function once, under the responder's lock, with the handle's web
// view, command and identifiers. A second reply for the same responder is a fatal failure.
void shell_send_reply(ReplyHandle handle, IpcReply reply);

// A call as a command router or a command set receives it. Consumed whether taken or not;
// dropping it sends nothing (the bridge keeps its own reference to the responder).
struct CommandCall {
  std::shared_ptr<WebView> webview;
  std::string command;
  IpcBody body;
  HeaderMap headers;
  ReplyHandle reply;
  std::optional<std::vector<acl::CommandGrant>> grants;  // the grants that allowed the call
};

// The application's command router: takes the call (true) or declines it (false).
using CommandRouter = std::function<bool(CommandCall)>;

// The default router: declines every call.
inline bool decline_all(CommandCall) { return false; }

}  // namespace qv::shell::bridge
