// The invoke key that every command call presents, and the page-side sender that carries it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::shell::bridge {

// The system name the page's bridge works with (its local hosts, its transport choice); the
// pages of this program rely on its value.
inline constexpr std::string_view kOsName = "windows";

// The name under which a posted message presents the key, which also opens the standard-error
// line for a wrong key.
inline constexpr std::string_view kInvokeKeyName = "__SHELL_INVOKE_KEY__";

// A fresh key: 16 bytes from the system's random generator in Z85, 20 characters.
std::string make_invoke_key();

// The key for the given bytes (the Z85 text of the four big-endian groups).
std::string invoke_key_from_bytes(std::span<const std::uint8_t, 16> bytes);

// One value of the invoke-script template. A placeholder named "__RAW_..." takes the value as
// script text, unchanged; one named "__TEMPLATE_..." takes it as a string expression, the
// JSON.parse expression of the value's JSON string.
struct TemplateValue {
  std::string_view placeholder;
  std::string_view value;
};

// Fills the placeholders in the order given: each replaces every occurrence of its name in the
// text so far, left to right and without overlap; what was put in is not scanned again by the
// same step, and the next step works on the result.
std::string fill_invoke_template(std::string_view template_text, std::span<const TemplateValue> values);

// The invoke script of this run: the shell's template with the argument encoder, the system
// name "windows", the channel fetch command key and the key filled in, in that order.
std::string make_invoke_script(std::string_view key);

}  // namespace qv::shell::bridge
