#include "shell/commands/args.h"

#include "shell/bridge/arguments.h"

namespace qv::shell::commands {

namespace {

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + bridge::describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace

std::string arg_error(std::string_view command, std::string_view key, std::string_view message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += message;
  return text;
}

namespace {

// The member `key` of the body, or nullptr when the body has none; an error for a raw-bytes body.
std::expected<const nlohmann::json*, std::string> find_member(const bridge::IpcBody& body, std::string_view command,
                                                            std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&body);
  if (json == nullptr) {
    return std::unexpected(arg_error(command, key,
                                     "command " + std::string(command) + " expected a value for key " +
                                         std::string(key) + " but the IPC call used a bytes payload"));
  }
  if (!json->is_object()) return nullptr;
  auto member = json->find(key);
  return member == json->end() ? nullptr : &*member;
}

}  // namespace

std::expected<const nlohmann::json*, std::string> arg_value(const bridge::IpcBody& body, std::string_view command,
                                                          std::string_view key) {
  auto member = find_member(body, command, key);
  if (member && *member == nullptr) {
    return std::unexpected(
        arg_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  return member;
}

std::expected<const nlohmann::json*, std::string> optional_arg_value(const bridge::IpcBody& body,
                                                                   std::string_view command, std::string_view key) {
  auto member = find_member(body, command, key);
  if (member && *member != nullptr && (*member)->is_null()) return nullptr;
  return member;
}

std::expected<std::string, std::string> read_string_arg(const bridge::IpcBody& body, std::string_view command,
                                                        std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_string()) return std::unexpected(arg_error(command, key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

std::expected<std::uint32_t, std::string> read_u32_arg(const bridge::IpcBody& body, std::string_view command,
                                                       std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  const nlohmann::json& number = **value;
  if (number.is_number_integer()) {  // signed or unsigned
    const bool fits = number.is_number_unsigned() ? number.get<std::uint64_t>() <= UINT32_MAX
                                                  : number.get<std::int64_t>() >= 0 && number.get<std::int64_t>() <= UINT32_MAX;
    if (fits) return static_cast<std::uint32_t>(number.get<std::uint64_t>());
    return std::unexpected(arg_error(command, key, "invalid value: " + bridge::describe_json_value(number) + ", expected u32"));
  }
  return std::unexpected(arg_error(command, key, invalid_type(number, "u32")));
}

}  // namespace qv::shell::commands
