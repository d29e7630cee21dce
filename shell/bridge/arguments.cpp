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

std::expected<std::string, nlohmann::json> shell_read_string_arg(std::string_view command, std::string_view key,
                                                                 const IpcBody& body) {
  auto fail = [&](std::string message) {
    return std::unexpected(nlohmann::json("invalid args `" + std::string(key) + "` for command `" +
                                          std::string(command) + "`: " + message));
  };
  const auto* json = std::get_if<nlohmann::json>(&body);
  if (!json) {
    return fail("command " + std::string(command) + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  auto member = json->is_object() ? json->find(key) : json->end();
  if (!json->is_object() || member == json->end())
    return fail("command " + std::string(command) + " missing required key " + std::string(key));
  if (!member->is_string()) return fail("invalid type: " + describe_json_value(*member) + ", expected a string");
  return member->get<std::string>();
}

}  // namespace qv::shell::bridge
