/*
 * Reads single arguments from a call body for the commands. An absent member, a wrong JSON type or
 * an out-of-range number becomes the shell's argument-error text. find_arg gives a present member
 * as a pointer and an absent one as nullptr, and arg_value and optional_arg_value each decide what
 * nullptr means.
 */
#include "shell/commands/args.h"

namespace qv::shell::commands {

std::string type_error(std::string_view command, std::string_view key, const nlohmann::json& found,
                       std::string_view expected) {
  return arg_error(command, key, bridge::invalid_type(found, expected));
}

std::expected<const nlohmann::json*, std::string> arg_value(const bridge::IpcBody& body, std::string_view command,
                                                          std::string_view key) {
  auto member = bridge::find_arg(body, command, key);
  // An absent member is an error here. Failures from find_arg itself pass through unchanged.
  if (member && *member == nullptr) return std::unexpected(bridge::missing_arg_error(command, key));
  return member;
}

std::expected<const nlohmann::json*, std::string> optional_arg_value(const bridge::IpcBody& body,
                                                                   std::string_view command, std::string_view key) {
  auto member = bridge::find_arg(body, command, key);
  // A JSON null becomes nullptr, the same result as an absent member, which passes through as it
  // is.
  if (member && *member != nullptr && (*member)->is_null()) return nullptr;
  return member;
}

std::expected<std::string, std::string> read_string_arg(const bridge::IpcBody& body, std::string_view command,
                                                        std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_string()) return std::unexpected(type_error(command, key, **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<std::uint32_t, std::string> read_u32_arg(const bridge::IpcBody& body, std::string_view command,
                                                       std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  const nlohmann::json& number = **value;
  if (number.is_number_integer()) {  // signed or unsigned
    // The range is checked on the stored sign: 4294967295 fits, while -1 or 4294967296 get the
    // "invalid value" error. A float such as 1.0 is not an integer and gets the type error below
    // instead.
    const bool fits = number.is_number_unsigned() ? number.get<std::uint64_t>() <= UINT32_MAX
                                                  : number.get<std::int64_t>() >= 0 && number.get<std::int64_t>() <= UINT32_MAX;
    if (fits) return static_cast<std::uint32_t>(number.get<std::uint64_t>());
    return std::unexpected(arg_error(command, key, "invalid value: " + bridge::describe_json_value(number) + ", expected u32"));
  }
  return std::unexpected(type_error(command, key, number, "u32"));
}

}  // namespace qv::shell::commands
