#include "shell/bridge/arguments.h"

#include "shell/bridge/json_reader.h"

namespace qv::shell::bridge {

std::string describe_json_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
    case T::number_unsigned: return "integer `" + value.dump() + "`";
    case T::number_float: return "floating point `" + value.dump() + "`";
    case T::string: return "string " + write_json(value);
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "bytes";
    case T::discarded: break;
  }
  return "unknown value";
}

std::string arg_error(std::string_view command, std::string_view key, std::string_view message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += message;
  return text;
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::expected<const nlohmann::json*, std::string> find_arg(const IpcBody& body, std::string_view command,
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

std::string missing_arg_error(std::string_view command, std::string_view key) {
  return arg_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
}

std::expected<std::string, nlohmann::json> shell_read_string_arg(std::string_view command, std::string_view key,
                                                                 const IpcBody& body) {
  auto member = find_arg(body, command, key);
  if (!member) return std::unexpected(nlohmann::json(std::move(member.error())));
  if (*member == nullptr) return std::unexpected(nlohmann::json(missing_arg_error(command, key)));
  if (!(*member)->is_string()) return std::unexpected(nlohmann::json(arg_error(command, key, invalid_type(**member, "a string"))));
  return (*member)->get<std::string>();
}

}  // namespace qv::shell::bridge
