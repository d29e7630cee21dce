/*
 * Creates the per-run invoke key and builds the page script that carries it. The key is 16 random
 * bytes in Z85. make_invoke_script fills the embedded template's placeholders in sequence: raw
 * ones with script text, template ones with a string literal of the value's JSON string. An
 * unknown placeholder kind, or a key that cannot be encoded, ends the process through os::fatal.
 */
#include "shell/bridge/invoke_key.h"

#include <array>

#include "platform/os/fatal.h"
#include "platform/os/random.h"
#include "platform/text/json_literal.h"
#include "platform/text/z85.h"
#include "shell/acl/acl.h"

namespace qv::embedded {
extern const std::string_view invoke_js;
extern const std::string_view process_ipc_message_fn_js;
}  // namespace qv::embedded

namespace qv::shell::bridge {

namespace {

constexpr std::string_view kRawPrefix = "__RAW_";
constexpr std::string_view kTemplatePrefix = "__TEMPLATE_";

std::string replace_all(std::string_view text, std::string_view name, std::string_view value) {
  // An empty name would match at every position without advancing, so the text is returned
  // unchanged.
  if (name.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + value.size());
  std::size_t from = 0;
  // The search runs over the input text, not over out, so inserted values are never scanned again.
  // Replacing "ab" by "b" in "aab" gives "ab", not "b".
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, from)) {
    out.append(text, from, at - from);
    out.append(value);
    from = at + name.size();
  }
  out.append(text, from, text.size() - from);
  return out;
}

}  // namespace

std::string invoke_key_from_bytes(std::span<const std::uint8_t, 16> bytes) {
  auto key = text::z85_encode(bytes);
  if (!key) os::fatal("the invoke key could not be encoded");  // 16 is a multiple of 4
  return std::move(*key);
}

std::string make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  os::fill_random(bytes);
  return invoke_key_from_bytes(bytes);
}

std::string fill_invoke_template(std::string_view template_text, std::span<const TemplateValue> values) {
  std::string script(template_text);
  for (const auto& [placeholder, value] : values) {
    if (placeholder.starts_with(kRawPrefix)) {
      script = replace_all(script, placeholder, value);
    } else if (placeholder.starts_with(kTemplatePrefix)) {
      // script_literal wraps the JSON string of the value, so the page receives the value as a
      // string expression rather than as script text.
      script = replace_all(script, placeholder, text::script_literal(text::json_string(value)));
    } else {
      os::fatal("invoke-script placeholder of unknown kind: " + std::string(placeholder));
    }
  }
  return script;
}

std::string make_invoke_script(std::string_view key) {
  // The raw argument encoder is filled first, so the later steps also replace any __TEMPLATE_
  // names that appear inside its text.
  const TemplateValue values[] = {
      {"__RAW_process_ipc_message_fn__", embedded::process_ipc_message_fn_js},
      {"__TEMPLATE_os_name__", kOsName},
      {"__TEMPLATE_fetch_channel_data_command__", acl::kChannelFetchCommand},
      {"__TEMPLATE_invoke_key__", key},
  };
  return fill_invoke_template(embedded::invoke_js, values);
}

}  // namespace qv::shell::bridge
