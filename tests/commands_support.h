// Test support for the command sets: a call whose reply is captured.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_fake.h"
#include "shell/bridge/call.h"

namespace qv::test {

// Records the scripts it is asked to run (the bridge's own test fake).
using RecordingWebView = shell::bridge::testing::FakeWebView;

// The one reply a call received, if any.
struct CapturedReply {
  std::optional<shell::bridge::IpcReply> reply;
  int count = 0;
};

inline shell::bridge::CommandCall make_call(std::shared_ptr<shell::bridge::WebView> webview, std::string command,
                                            shell::bridge::IpcBody body, std::shared_ptr<CapturedReply> sink) {
  using namespace shell::bridge;
  auto responder = std::make_shared<Responder>(
      [sink](const std::shared_ptr<WebView>&, std::string_view, IpcReply reply, std::uint32_t, std::uint32_t) {
        sink->reply = std::move(reply);
        ++sink->count;
      });
  CommandCall call;
  call.webview = webview;
  call.command = command;
  call.body = std::move(body);
  call.reply = ReplyHandle{webview, command, responder, 1, 2};
  return call;
}

// The reply as "ok:<json text>" or "error:<error value as JSON>", for compact expectations.
inline std::string describe(const CapturedReply& captured) {
  using namespace shell::bridge;
  if (!captured.reply) return "<no reply>";
  if (const auto* ok = std::get_if<JsonText>(&*captured.reply)) return "ok:" + ok->text;
  if (const auto* error = std::get_if<ErrorValue>(&*captured.reply)) return "error:" + error->value.dump();
  return "bytes";
}

}  // namespace qv::test
