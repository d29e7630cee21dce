// The scripts the shell evaluates in a page to deliver replies, channel data and events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::shell::bridge {

// Above this many bytes, a JSON object or array is handed over as a JSON.parse expression.
inline constexpr std::size_t kMaxInlineJsonLiteral = 10240;
// A JSON.parse expression this long or longer is not used; the JSON text stays as it is.
inline constexpr std::size_t kMaxScriptLiteral = 1073741822;

// "window.__SHELL_INTERNALS__.runCallback(<id>, <json>)"
std::string format_callback_script(std::uint32_t id, std::string_view json_text);

// The same hand-over as format_callback_script, as a call of one function that never changes
// (kCallbackFunction) with two values, the id and the JSON text as a string: the page then
// compiles no literal of the reply's size. JSON.parse reads JSON text as a literal does, but for
// a "__proto__" member (which a literal makes the prototype); a text that may hold one, its name
// perhaps written with \u escapes, keeps the script (`by_call` false). So does a text of at most
// kLongestScriptReply bytes: the engine compiles each argument of a call as a script of its own,
// so a short reply costs it less as one script than as a call.
inline constexpr std::string_view kCallbackFunction =
    "function (id, text) { window.__SHELL_INTERNALS__.runCallback(id, JSON.parse(text)) }";
inline constexpr std::size_t kLongestScriptReply = 512;
struct CallbackArguments {
  bool by_call = false;
  std::string id;    // a JSON number
  std::string text;  // the reply's JSON text as a JSON string
};
// Empty arguments (by_call false) when the reply must go by script.
CallbackArguments callback_arguments(std::uint32_t id, std::string_view json_text);

// The callback script whose value is the bytes as an ArrayBuffer.
std::string format_bytes_callback_script(std::uint32_t id, std::string_view bytes);

// The bytes as a JSON array of numbers, e.g. "[1,2,255]".
std::string bytes_as_json_array(std::string_view bytes);

// Has the page fetch the channel data queued under `data_id` and run callback `id` with it.
std::string format_channel_fetch_script(std::uint32_t data_id, std::uint32_t id);

// Runs the listeners `listener_ids_json` (a JSON array) of `event` through `function_name`.
std::string format_event_script(std::string_view function_name, std::string_view event, std::string_view payload_json,
                                std::string_view listener_ids_json);

// "console.error(<message as a JSON string>)"
std::string format_console_error(std::string_view message);

}  // namespace qv::shell::bridge
