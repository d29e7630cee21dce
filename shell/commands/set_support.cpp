#include "shell/commands/set_support.h"

#include "shell/bridge/arguments.h"
#include "shell/bridge/json_reader.h"
#include "shell/commands/args.h"

namespace qv::shell::commands {

CommandResult json_result(const nlohmann::json& value) { return bridge::JsonText{bridge::write_json(value)}; }

void send_result(bridge::CommandCall& call, CommandResult result) {
  bridge::shell_send_reply(std::move(call.reply),
                           result ? std::move(*result) : bridge::error_reply(std::move(result.error())));
}

void send_json(bridge::ReplyHandle handle, std::expected<nlohmann::json, std::string> result) {
  bridge::shell_send_reply(std::move(handle), result ? bridge::IpcReply(bridge::JsonText{bridge::write_json(*result)})
                                                     : bridge::error_reply(std::move(result.error())));
}

std::expected<std::string, std::string> read_label_arg(const bridge::CommandCall& call, std::string fallback) {
  auto value = optional_arg_value(call.body, call.command, "label");
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr) return fallback;
  if (!(*value)->is_string()) return std::unexpected(type_error(call.command, "label", **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<bool, std::string> read_bool_arg(const bridge::IpcBody& body, std::string_view command,
                                               std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_boolean()) return std::unexpected(type_error(command, key, **value, "a boolean"));
  return (*value)->get<bool>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string_arg(const bridge::IpcBody& body,
                                                                                std::string_view command,
                                                                                std::string_view key) {
  auto value = optional_arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr) return std::optional<std::string>();
  if (!(*value)->is_string()) return std::unexpected(type_error(command, key, **value, "a string"));
  return std::optional<std::string>((*value)->get<std::string>());
}

std::expected<std::vector<std::string>, std::string> read_string_list_arg(const bridge::IpcBody& body,
                                                                          std::string_view command,
                                                                          std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return std::unexpected(type_error(command, key, **value, "a sequence"));
  std::vector<std::string> list;
  for (const nlohmann::json& element : **value) {
    if (!element.is_string()) return std::unexpected(type_error(command, key, element, "a string"));
    list.push_back(element.get<std::string>());
  }
  return list;
}

std::expected<std::vector<std::uint8_t>, std::string> bytes_from_json(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(bridge::invalid_type(value, "a sequence of bytes"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const nlohmann::json& element : value) {
    if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255)
      return std::unexpected("invalid value: " + bridge::describe_json_value(element) + ", expected u8");
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> read_bytes_arg(const bridge::IpcBody& body,
                                                                     std::string_view command, std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  auto bytes = bytes_from_json(**value);
  if (!bytes) return std::unexpected(arg_error(command, key, bytes.error()));
  return bytes;
}

}  // namespace qv::shell::commands
