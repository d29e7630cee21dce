/*
 * Parses JSON through the library's SAX interface, so that nesting depth can be bounded, and
 * writes reply values. read_json first replaces lone surrogate escapes. It then feeds the text to
 * BoundedBuilder, which passes each event to the library's document builder but refuses to open an
 * object or array past the limit. A library error becomes its message without the tag, and a
 * refused level becomes a fixed depth message.
 */
#include "shell/bridge/json_reader.h"

#include "platform/text/json_scan.h"

namespace qv::shell::bridge {
namespace {

using nlohmann::json;
namespace json_scan = text::json_scan;

// The library's document builder with a bound on nesting: its parser keeps its own state off the
// stack, but everything that later walks the value recurses once per level.
class BoundedBuilder {
 public:
  BoundedBuilder(json& result, std::size_t max_depth) : builder_(result), max_depth_(max_depth) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(json::string_t& value) { return builder_.string(value); }
  bool binary(json::binary_t& value) { return builder_.binary(value); }
  // enter runs first; when it fails, the document builder is not called, and the false return
  // stops sax_parse without an exception.
  bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
  bool key(json::string_t& name) { return builder_.key(name); }
  // Each close lowers depth_ so that it counts the containers still open. A failed enter also
  // raised it, but the parse stops there, so no close follows.
  bool end_object() { return --depth_, builder_.end_object(); }
  bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
  bool end_array() { return --depth_, builder_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    return builder_.parse_error(position, token, e);  // throws it
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool enter() {
    // With a bound of 3, "[[[1]]]" passes, and "[[[[1]]]]" fails at the fourth '['.
    if (++depth_ <= max_depth_) return true;
    too_deep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

std::expected<json, std::string> read_json(std::string_view text, std::size_t wrapping_levels) {
  std::string repaired;
  if (json_scan::has_lone_surrogate(text)) {
    repaired = json_scan::replace_lone_surrogates(text);
    text = repaired;
  }
  json value;
  // wrapping_levels raises the bound above kMaxDepth, while the error message below still names
  // kMaxDepth.
  BoundedBuilder builder(value, json_scan::kMaxDepth + wrapping_levels);
  try {
    json::sax_parse(text, &builder);
  } catch (const json::exception& e) {
    // The reader's message without its "[json.exception...] " tag.
    std::string_view message = e.what();
    // For a message like "[json.exception.parse_error.101] parse error ...", only the text after
    // "] " is kept; a message without the closing "] " is kept whole.
    if (message.starts_with('[')) {
      if (std::size_t end = message.find("] "); end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    return std::unexpected(std::string(message));
  }
  // Checked after the try, because a refused level ends the parse with a false return rather than
  // a throw.
  if (builder.too_deep())
    return std::unexpected("parse error: arrays and objects nested deeper than " +
                           std::to_string(json_scan::kMaxDepth) + " levels");
  return value;
}

std::string write_json(const nlohmann::json& value) {
  // Compact output with non-ASCII characters left as they are; invalid UTF-8 inside strings is
  // replaced rather than thrown on.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::shell::bridge
