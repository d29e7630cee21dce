/*
 * Builds the shell's argument-error texts and reads typed arguments out of a call body. Every
 * lookup goes through find_arg, then arg_value for required members or optional_arg_value for
 * optional ones; each typed reader checks the member's JSON kind before converting it, and wraps
 * any failure with arg_error so the text names both key and command. A raw-bytes body fails every
 * lookup, and channel references are parsed from a prefixed decimal string.
 */
#include "shell/bridge/arguments.h"

#include <charconv>

#include "shell/bridge/json_reader.h"

namespace qv::shell::bridge {

namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  // Numbers are printed with the library's dump and strings through write_json, giving the quoted
  // form the header shows; arrays, objects and binary values are named by kind only, never by
  // content.
  switch (value.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
    case T::number_unsigned:
      return "integer `" + value.dump() + "`";
    case T::number_float:
      return "floating point `" + value.dump() + "`";
    case T::string:
      return "string " + write_json(value);
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    case T::binary:
      return "bytes";
    // A discarded value leaves the switch and is described by the text below.
    case T::discarded:
      break;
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

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string type_error(std::string_view command, std::string_view key, const nlohmann::json& found,
                       std::string_view expected) {
  return arg_error(command, key, invalid_type(found, expected));
}

std::string missing_arg_error(std::string_view command, std::string_view key) {
  // The message repeats command and key, so the whole text reads, for example, "invalid args
  // `path` for command `open`: command open missing required key path".
  return arg_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
}

std::expected<const nlohmann::json*, std::string> find_arg(const IpcBody& body, std::string_view command,
                                                           std::string_view key) {
  // Only a raw-bytes body is an error at this step; a JSON body that is not an object yields
  // nullptr, just as a missing member does.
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

std::expected<const nlohmann::json*, std::string> arg_value(const IpcBody& body, std::string_view command,
                                                            std::string_view key) {
  auto member = find_arg(body, command, key);
  // nullptr covers both a missing member and a non-object body, so both become the missing-key
  // error; an error from find_arg passes through unchanged.
  if (member && *member == nullptr) return std::unexpected(missing_arg_error(command, key));
  return member;
}

std::expected<const nlohmann::json*, std::string> optional_arg_value(const IpcBody& body, std::string_view command,
                                                                     std::string_view key) {
  auto member = find_arg(body, command, key);
  // A present member holding JSON null is folded into nullptr, so callers cannot tell null from
  // absent; any other value, and any error, passes through.
  if (member && *member != nullptr && (*member)->is_null()) return nullptr;
  return member;
}

std::expected<std::string, std::string> read_string_arg(const IpcBody& body, std::string_view command,
                                                        std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_string()) return std::unexpected(type_error(command, key, **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string_arg(const IpcBody& body,
                                                                                std::string_view command,
                                                                                std::string_view key) {
  auto value = optional_arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // nullptr here stands for absent, null or a non-object body, and each of them gives an empty
  // optional rather than an error.
  if (*value == nullptr) return std::optional<std::string>();
  if (!(*value)->is_string()) return std::unexpected(type_error(command, key, **value, "a string"));
  return std::optional<std::string>((*value)->get<std::string>());
}

std::expected<bool, std::string> read_bool_arg(const IpcBody& body, std::string_view command, std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_boolean()) return std::unexpected(type_error(command, key, **value, "a boolean"));
  return (*value)->get<bool>();
}

std::expected<double, std::string> read_f64_arg(const IpcBody& body, std::string_view command, std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // Integers and floats both pass; the library converts a 64-bit integer to double, which can
  // round values beyond 2^53.
  if (!(*value)->is_number()) return std::unexpected(type_error(command, key, **value, "f64"));
  return (*value)->get<double>();
}

std::expected<std::uint32_t, std::string> read_u32_arg(const IpcBody& body, std::string_view command,
                                                       std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  const nlohmann::json& number = **value;
  // Floats such as 3.0 are rejected as the wrong type rather than range-checked; 4294967296 and -1
  // fail as invalid values, 1.5 as an invalid type.
  if (number.is_number_integer()) {  // signed or unsigned
    const bool fits = number.is_number_unsigned()
                          ? number.get<std::uint64_t>() <= UINT32_MAX
                          : number.get<std::int64_t>() >= 0 && number.get<std::int64_t>() <= UINT32_MAX;
    // Reading through uint64 also suits a signed value here, since the check above has bounded it
    // to 0..UINT32_MAX.
    if (fits) return static_cast<std::uint32_t>(number.get<std::uint64_t>());
    return std::unexpected(arg_error(command, key, invalid_value(number, "u32")));
  }
  return std::unexpected(type_error(command, key, number, "u32"));
}

std::expected<std::vector<std::string>, std::string> read_string_list_arg(const IpcBody& body, std::string_view command,
                                                                          std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return std::unexpected(type_error(command, key, **value, "a sequence"));
  std::vector<std::string> list;
  // The first non-string element stops the read, and the error describes that element rather than
  // the whole array.
  for (const nlohmann::json& element : **value) {
    if (!element.is_string()) return std::unexpected(type_error(command, key, element, "a string"));
    list.push_back(element.get<std::string>());
  }
  return list;
}

std::expected<std::vector<std::uint8_t>, std::string> bytes_from_json(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence of bytes"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const nlohmann::json& element : value) {
    // Only integer elements in 0..255 pass: [1, 256] fails on 256 and [1.0] fails as a float, each
    // with "invalid value: ..., expected u8". The text carries no key or command; read_bytes_arg
    // adds them.
    if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255)
      return std::unexpected(invalid_value(element, "u8"));
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> read_bytes_arg(const IpcBody& body, std::string_view command,
                                                                     std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  auto bytes = bytes_from_json(**value);
  if (!bytes) return std::unexpected(arg_error(command, key, bytes.error()));
  return bytes;
}

std::optional<std::uint32_t> channel_from_json(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  text.remove_prefix(kChannelPrefix.size());
  std::uint32_t id = 0;
  // For an unsigned target from_chars takes only decimal digits, with no sign or spaces, and
  // reports values above UINT32_MAX as out of range. "__CHANNEL__:42" gives 42, "__CHANNEL__:42x"
  // fails the end check and "__CHANNEL__:" fails as empty.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::expected<std::uint32_t, std::string> read_channel_arg(const IpcBody& body, std::string_view command,
                                                           std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // Any value that is not a well-formed channel string, a number included, is reported as an
  // invalid value rather than an invalid type.
  if (auto id = channel_from_json(**value)) return *id;
  return std::unexpected(arg_error(command, key, invalid_value(**value, "a channel reference")));
}

std::expected<std::string, std::string> read_label_arg(const CommandCall& call, std::string fallback) {
  auto label = read_optional_string_arg(call.body, call.command, "label");
  if (!label) return std::unexpected(std::move(label.error()));
  // A label that is present but not a string is an error, not a reason to use the fallback.
  return label->value_or(std::move(fallback));
}

std::expected<std::string, nlohmann::json> shell_read_string_arg(const IpcBody& body, std::string_view command,
                                                                 std::string_view key) {
  auto value = read_string_arg(body, command, key);
  // The argument error text becomes a JSON string value, the same form error_reply wraps.
  if (!value) return std::unexpected(nlohmann::json(std::move(value.error())));
  return std::move(*value);
}

}  // namespace qv::shell::bridge
