/*
 * Turns UTF-8 text into a JSON string literal and wraps JSON text in a script expression.
 * append_json_string copies plain printable ASCII in runs, sends each byte from 0x80 through
 * decode_utf8_char, and escapes the rest one byte at a time. json_string calls it on an empty
 * string. script_literal works on its own.
 */
#include "platform/text/json_literal.h"

#include "platform/text/utf8.h"

namespace qv::text {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // The common run: printable ASCII that needs no escape, copied at once.
    std::size_t run = i;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++run;
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Char decoded = decode_utf8_char(text, i);
      if (decoded.valid) {
        out.append(text.data() + i, decoded.length);
      } else {
        out.append(kReplacementCharacter);
      }
      // Both cases advance by the length the decoder reports, so the bytes it read as one unit are
      // written once, either as themselves or as one U+FFFD.
      i += decoded.length;
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    ++i;
  }
  out.push_back('"');
}

std::string json_string(std::string_view utf8) {
  std::string out;
  append_json_string(out, utf8);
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
    // Copies the unescaped stretch before this character in one append, and run then points just
    // past it. Example: {"a":"it's"} becomes JSON.parse('{"a":"it\'s"}').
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
