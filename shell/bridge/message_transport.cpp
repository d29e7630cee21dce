#include "shell/bridge/message_transport.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/json_scan.h"
#include "platform/url/url.h"
#include "shell/acl/acl.h"
#include "shell/bridge/arguments.h"
#include "shell/bridge/headers.h"
#include "shell/bridge/invoke_key.h"
#include "shell/bridge/json_reader.h"
#include "shell/bridge/reply_scripts.h"

namespace qv::shell::bridge {
namespace {

using nlohmann::json;

std::unexpected<std::string> missing(std::string_view member) {
  return std::unexpected("missing field `" + std::string(member) + "`");
}
std::unexpected<std::string> wrong_type(const json& value, std::string_view expected) {
  return std::unexpected(invalid_type(value, expected));
}

std::expected<std::string, std::string> read_text(const json& object, std::string_view member) {
  auto it = object.find(member);
  if (it == object.end()) return missing(member);
  if (!it->is_string()) return wrong_type(*it, "a string");
  return it->get<std::string>();
}

std::expected<std::uint32_t, std::string> read_u32(const json& object, std::string_view member) {
  auto it = object.find(member);
  if (it == object.end()) return missing(member);
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xFFFF'FFFFu)
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  if (it->is_number_integer()) return std::unexpected(invalid_value(*it, "u32"));
  return wrong_type(*it, "u32");
}

std::expected<void, std::string> read_options(const json& options, PostedMessage& message) {
  if (options.is_null()) return {};
  if (!options.is_object()) return wrong_type(options, "struct options");
  if (auto headers = options.find("headers"); headers != options.end() && !headers->is_null()) {
    if (!headers->is_object()) return wrong_type(*headers, "a map of header names to header values");
    for (const auto& [name, value] : headers->items()) {
      if (!is_valid_header_name(name)) return std::unexpected("invalid HTTP header name " + write_json(name));
      if (!value.is_string())
        return std::unexpected("invalid type for HTTP header " + write_json(name) + ": " + describe_json_value(value) +
                               ", expected a string");
      const std::string& text = value.get_ref<const std::string&>();
      if (!is_valid_header_value(text)) return std::unexpected("invalid HTTP header value for " + write_json(name));
      message.headers.append(name, text);
    }
  }
  if (auto blocked = options.find("customProtocolIpcBlocked"); blocked != options.end()) {
    if (!blocked->is_boolean()) return wrong_type(*blocked, "a boolean");
    message.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  return {};
}

using text::json_scan::Scanner;

bool scan_u32(Scanner& scan, std::uint32_t& out) {
  std::int64_t value = 0;
  if (scan.peek() == '-' || !scan.integer(value) || value > 0xFFFF'FFFF) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool scan_text(Scanner& scan, std::string& out) {
  std::string buffer;
  std::string_view text;
  if (!scan.string(text, buffer)) return false;
  out.assign(text);
  return true;
}

bool scan_options(Scanner& scan, PostedMessage& message) {
  if (scan.peek() == 'n') return scan.skip_value();  // null (anything else starting so fails)
  std::vector<std::pair<std::string, std::string>> headers;
  bool seen_headers = false, seen_blocked = false;
  bool read = scan.object([&](std::string_view name, Scanner& s) {
    if (name == "headers") {
      if (std::exchange(seen_headers, true)) return false;
      if (s.peek() == 'n') return s.skip_value();
      return s.object([&](std::string_view header, Scanner& v) {
        std::string value;
        if (!scan_text(v, value) || !is_valid_header_name(header) || !is_valid_header_value(value)) return false;
        headers.emplace_back(header, std::move(value));
        return true;
      });
    }
    if (name == "customProtocolIpcBlocked") {
      if (std::exchange(seen_blocked, true)) return false;
      if (s.peek() == 't' || s.peek() == 'f') {
        message.custom_protocol_ipc_blocked = s.peek() == 't';
        return s.skip_value();
      }
      return false;
    }
    return s.skip_value();
  });
  if (!read) return false;
  // In name order, as the full reader gives them; a name given twice is left to it.
  std::sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto same_name = [](const auto& a, const auto& b) { return a.first == b.first; };
  if (std::adjacent_find(headers.begin(), headers.end(), same_name) != headers.end()) return false;
  for (auto& [name, value] : headers) message.headers.append(std::move(name), std::move(value));
  return true;
}

// A posted message nests its own object above the call's arguments: that level is not counted
// against the nesting limit, which is the same for the arguments on both transports.
constexpr std::size_t kMessageLevels = 1;

// A message as the scanner reads it: every member but the payload, which is still its JSON text.
struct ScannedMessage {
  PostedMessage message;
  std::string_view payload;  // into the message's text, or into `repaired`
  std::string repaired;      // the text with its lone surrogates written as U+FFFD, when it had any
};

// The message read straight from its text, without a document: every member of the expected
// type, a member given twice counting once with its last value (as the full reader does). False
// for anything else, which goes to the full reader, which words the errors; a message read here
// is exactly the one the full reader would give.
bool scan_posted_message(std::string_view text, ScannedMessage& out) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark, as the full reader skips it
  if (text::json_scan::has_lone_surrogate(text)) {
    out.repaired = text::json_scan::replace_lone_surrogates(text);
    text = out.repaired;
  }
  Scanner scan(text, text::json_scan::kMaxDepth + kMessageLevels);
  PostedMessage& message = out.message;
  bool cmd = false, callback = false, error = false, payload = false, key = false;
  bool read = scan.object([&](std::string_view name, Scanner& s) {
    if (name == "cmd") return (cmd = true, scan_text(s, message.cmd));
    if (name == "callback") return (callback = true, scan_u32(s, message.callback));
    if (name == "error") return (error = true, scan_u32(s, message.error));
    if (name == "payload") return (payload = true, s.skip_value(&out.payload));
    if (name == "options") {
      message.headers = {};
      message.custom_protocol_ipc_blocked = false;
      return scan_options(s, message);
    }
    if (name == kInvokeKeyName) return (key = true, scan_text(s, message.invoke_key));
    return s.skip_value();
  });
  return read && scan.at_end() && cmd && callback && error && payload && key;
}

// Reads a message. `admit` is asked about the presented key before the payload becomes a
// document (on the full reader's path, once the message is read): a key it refuses ends the
// read with nullopt, so that a refused message costs no more than its scan.
std::expected<std::optional<PostedMessage>, std::string> read_posted_message(
    std::string_view text, const std::function<bool(std::string_view)>& admit) {
  ScannedMessage scanned;
  if (scan_posted_message(text, scanned)) {
    if (admit && !admit(scanned.message.invoke_key)) return std::nullopt;
    scanned.message.payload = json::parse(scanned.payload, nullptr, false);
    if (!scanned.message.payload.is_discarded()) return std::move(scanned.message);
  }

  auto parsed = read_json(text, kMessageLevels);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  json& object = *parsed;
  if (!object.is_object()) return wrong_type(object, "struct message");

  PostedMessage message;
  auto cmd = read_text(object, "cmd");
  if (!cmd) return std::unexpected(std::move(cmd.error()));
  message.cmd = std::move(*cmd);
  auto callback = read_u32(object, "callback");
  if (!callback) return std::unexpected(std::move(callback.error()));
  message.callback = *callback;
  auto error = read_u32(object, "error");
  if (!error) return std::unexpected(std::move(error.error()));
  message.error = *error;
  auto payload = object.find("payload");
  if (payload == object.end()) return missing("payload");
  message.payload = std::move(*payload);
  if (auto options = object.find("options"); options != object.end()) {
    if (auto read = read_options(*options, message); !read) return std::unexpected(std::move(read.error()));
  }
  auto key = read_text(object, kInvokeKeyName);
  if (!key) return std::unexpected(std::move(key.error()));
  message.invoke_key = std::move(*key);
  if (admit && !admit(message.invoke_key)) return std::nullopt;
  return message;
}

}  // namespace

std::expected<PostedMessage, std::string> parse_posted_message(std::string_view text) {
  auto read = read_posted_message(text, {});
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(**read);
}

void reply_by_script(ChannelQueue& channels, WebView& webview, std::string_view command, IpcReply reply,
                     std::uint32_t callback, std::uint32_t error, bool custom_protocol_ipc_blocked) {
  bool channel_allowed = command != acl::kChannelFetchCommand && !custom_protocol_ipc_blocked;
  if (auto* failure = std::get_if<ErrorValue>(&reply)) {
    webview.run_callback(error, write_json(failure->value));
  } else if (auto* json_text = std::get_if<JsonText>(&reply)) {
    bool structured = json_text->text.starts_with('{') || json_text->text.starts_with('[');
    if (structured && channel_allowed) channel_send(channels, webview, callback, std::move(*json_text));
    else webview.run_callback(callback, json_text->text);
  } else {
    auto& bytes = std::get<RawBytes>(reply);
    if (channel_allowed) channel_send(channels, webview, callback, std::move(bytes));
    else webview.run_callback(callback, bytes_as_json_array(bytes.bytes));
  }
}

void handle_posted_message(const Bridge& bridge, const std::shared_ptr<WebView>& webview, std::string_view text,
                           std::string_view source_url) {
  auto caller = url::parse(source_url);
  handle_posted_message(bridge, webview, text, caller ? std::optional<url::Url>(std::move(*caller)) : std::nullopt);
}

void handle_posted_message(const Bridge& bridge, const std::shared_ptr<WebView>& webview, std::string_view text,
                           const std::optional<url::Url>& caller, std::shared_ptr<WebView> sender) {
  if (!sender) sender = webview;
  // The engine layer takes the source from the frame's committed URL; one that does not parse
  // has no origin to check, so the call is dropped like any other unverifiable caller. A wrong
  // key drops it too, before its payload is read.
  auto parsed = read_posted_message(text, [&](std::string_view key) { return caller && bridge.admit_key(key); });
  if (!parsed) {
    sender->evaluate_script(format_console_error(parsed.error()));
    return;
  }
  if (!*parsed) return;
  PostedMessage& message = **parsed;
  IpcRequest request{std::move(message.cmd),
                     message.callback,
                     message.error,
                     *caller,
                     std::move(message.payload),
                     std::move(message.headers),
                     std::move(message.invoke_key)};
  bool blocked = message.custom_protocol_ipc_blocked;
  route_call(
      bridge, sender, std::move(request),
      [channels = bridge.channels(), blocked, sender](const std::shared_ptr<WebView>&, std::string_view command,
                                                      IpcReply reply, std::uint32_t callback, std::uint32_t error) {
        reply_by_script(*channels, *sender, command, std::move(reply), callback, error, blocked);
      });
}

}  // namespace qv::shell::bridge
