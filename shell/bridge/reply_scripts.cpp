/*
 * Builds the script texts the shell evaluates in a page: runCallback calls carrying a reply inline
 * or through JSON.parse, string arguments for the fixed callback function, byte arrays as
 * ArrayBuffers, a channel-fetch invoke, event dispatch and console errors. WebView::run_callback
 * evaluates the callback script.
 */
#include "shell/bridge/reply_scripts.h"

#include "platform/text/json_literal.h"
#include "shell/acl/command_key.h"
#include "shell/bridge/headers.h"
#include "shell/bridge/web_view_interface.h"

namespace qv::shell::bridge {
namespace {

constexpr std::string_view kRunCallback = "window.__SHELL_INTERNALS__.runCallback(";

// Text placed between single quotes in a script: backslash and single quote escaped.
std::string single_quoted_content(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string format_callback_script(std::uint32_t id, std::string_view json_text) {
  std::string script;
  std::string id_text = std::to_string(id);
  // Checking for empty first keeps front() from reading an empty view.
  bool structured = !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
  // A 20000-byte object goes through script_literal; a 100-byte object, or a string or number of
  // any size, stays inline. If the literal would reach kMaxScriptLiteral, control falls through to
  // the inline form.
  if (json_text.size() > kMaxInlineJsonLiteral && structured) {
    std::string literal = text::script_literal(json_text);
    if (literal.size() < kMaxScriptLiteral) {
      script.reserve(kRunCallback.size() + id_text.size() + literal.size() + 3);
      script.append(kRunCallback).append(id_text).append(", ").append(literal).append(")");
      return script;
    }
  }
  // The 3 is ", " and the closing parenthesis.
  script.reserve(kRunCallback.size() + id_text.size() + json_text.size() + 3);
  script.append(kRunCallback).append(id_text).append(", ").append(json_text).append(")");
  return script;
}

CallbackArguments callback_arguments(std::uint32_t id, std::string_view json_text) {
  CallbackArguments out;
  // A reply of 512 bytes or fewer always stays a script, with by_call false.
  if (json_text.size() <= kLongestScriptReply) return out;
  // A large structured text already goes through JSON.parse in the script; any other text is
  // read as a literal there, which JSON.parse matches unless the text may hold "__proto__".
  bool structured = !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
  bool parsed_by_script = structured && json_text.size() > kMaxInlineJsonLiteral;
  // Only texts that would be read as a literal need the check: a large structured text is read by
  // JSON.parse on both paths, so "__proto__" acts the same in both.
  if (!parsed_by_script &&
      (json_text.find("__proto__") != std::string_view::npos || json_text.find("\\u") != std::string_view::npos))
    return out;
  out.by_call = true;
  out.id = std::to_string(id);
  out.text.reserve(json_text.size() + json_text.size() / 8 + 2);
  // The reserve assumes about one escape per eight bytes; the append still grows the text if more
  // are needed.
  text::append_json_string(out.text, json_text);
  return out;
}

void WebView::run_callback(std::uint32_t id, std::string_view json_text) {
  evaluate_script(format_callback_script(id, json_text));
}

std::string bytes_as_json_array(std::string_view bytes) {
  std::string out;
  // A byte takes at most three digits and a comma; an empty input gives "[]".
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // The cast makes bytes above 0x7F print as 128 to 255 rather than as negative numbers.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

std::string format_bytes_callback_script(std::uint32_t id, std::string_view bytes) {
  return std::string(kRunCallback) + std::to_string(id) + ", new Uint8Array(" + bytes_as_json_array(bytes) +
         ").buffer)";
}

std::string format_channel_fetch_script(std::uint32_t data_id, std::uint32_t id) {
  // The data id travels as the channel header's value in decimal; the fetched response is passed
  // to callback `id`, and a failed fetch is only logged.
  return "window.__SHELL_INTERNALS__.invoke('" + std::string(acl::kChannelFetchCommand) + "', null, { headers: { '" +
         std::string(kChannelIdHeader) + "': '" + std::to_string(data_id) + "' } }).then((response) => " +
         std::string(kRunCallback) + std::to_string(id) + ", response)).catch(console.error)";
}

std::string format_event_script(std::string_view function_name, std::string_view event, std::string_view payload_json,
                                std::string_view listener_ids_json) {
  // `fn &&` makes a missing function a no-op; the payload and listener ids are written in as
  // given, so they must already be JSON text.
  std::string script = "(function () { const fn = window['";
  script += single_quoted_content(function_name);
  script += "']; fn && fn({event: '";
  script += single_quoted_content(event);
  script += "', payload: ";
  script += payload_json;
  script += "}, ";
  script += listener_ids_json;
  script += ") })()";
  return script;
}

std::string format_console_error(std::string_view message) {
  return "console.error(" + text::json_string(message) + ")";
}

}  // namespace qv::shell::bridge
