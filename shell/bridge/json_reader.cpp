#include "shell/bridge/json_reader.h"

namespace qv::shell::bridge {

std::expected<nlohmann::json, std::string> read_json(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // The reader's message without its "[json.exception...] " tag.
    std::string_view message = e.what();
    if (message.starts_with('[')) {
      if (std::size_t end = message.find("] "); end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    return std::unexpected(std::string(message));
  }
}

std::string write_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::shell::bridge
