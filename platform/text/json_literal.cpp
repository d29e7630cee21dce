#include "platform/text/json_literal.h"

#include "platform/text/utf8.h"

namespace qv::text {

namespace {

bool needs_json_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_json_escape(c)) continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text, run, text.size() - run);
  out.push_back('"');
}

}  // namespace

std::string json_string(std::string_view utf8) {
  std::string out;
  if (is_valid_utf8(utf8)) {
    out.reserve(utf8.size() + 2);
    append_json_string(out, utf8);
  } else {
    const std::string repaired = utf8_lossy(utf8);
    out.reserve(repaired.size() + 2);
    append_json_string(out, repaired);
  }
  return out;
}

std::string script_literal(std::string_view json_text) {
  static constexpr std::string_view open = "JSON.parse('";
  static constexpr std::string_view close = "')";
  std::string out;
  out.reserve(open.size() + json_text.size() + close.size() + 16);
  out += open;
  std::size_t run = 0;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (c != '\\' && c != '\'' && c != '\n' && c != '\r') continue;
    out.append(json_text, run, i - run);
    run = i + 1;
    // A raw line break would end the script string; between JSON tokens it is plain
    // whitespace, so its escape gives JSON.parse the same text.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back('\\');
      out.push_back(c);
    }
  }
  out.append(json_text, run, json_text.size() - run);
  out += close;
  return out;
}

}  // namespace qv::text
