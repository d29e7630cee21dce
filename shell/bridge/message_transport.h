// Transport B: a posted text message per call, answered by a script evaluated in the page.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url/url.h"
#include "shell/bridge/call.h"
#include "shell/bridge/channel.h"
#include "shell/bridge/router.h"

namespace qv::shell::bridge {

// One posted message, parsed.
struct PostedMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  nlohmann::json payload;
  HeaderMap headers;
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;
};

// Reads the page's call message; the error is the reader's message.
std::expected<PostedMessage, std::string> parse_posted_message(std::string_view text);

// Handles one message that a document posted; `source_url` is the document's URL. A message that
// does not parse gets "console.error(<message>)" in the page and nothing else.
void handle_posted_message(const Bridge& bridge, const std::shared_ptr<WebView>& webview, std::string_view message,
                           std::string_view source_url);
// The same with the document's URL already parsed (nullopt when it does not parse): a web view
// parses it once per document rather than once per message. `sender`, when given, is the posting
// document's side of the web view: the message's scripts (the reply, the console error, event
// listener records and events) run in the posting frame's context rather than the page's main
// frame.
void handle_posted_message(const Bridge& bridge, const std::shared_ptr<WebView>& webview, std::string_view message,
                           const std::optional<url::Url>& caller, std::shared_ptr<WebView> sender = nullptr);

// Carries a reply to the page as a callback script, or through a channel when one may be used.
void reply_by_script(ChannelQueue& channels, WebView& webview, std::string_view command, IpcReply reply,
                     std::uint32_t callback, std::uint32_t error, bool custom_protocol_ipc_blocked);

}  // namespace qv::shell::bridge
