/*
 * Parses and serialises media types such as "text/html; charset=utf-8". parse_media_type trims
 * HTTP whitespace, checks the type and subtype as tokens and lower-cases them, then walks the
 * parameters one ';' at a time. It uses collect_quoted_string for quoted values and keeps a
 * parameter only when its name is a token, its value has allowed characters and its name is new.
 * MediaType::serialize writes the result back, quoting values that are not tokens.
 */
#include "platform/text/media_type.h"

#include <algorithm>

namespace qv::text {
namespace {

bool is_http_whitespace(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

// Tab, space to tilde, and U+0080 to U+00FF (here: every byte from 0x80).
bool is_quoted_string_token_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E) || c >= 0x80; }

std::string_view trim_trailing_whitespace(std::string_view s) {
  while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
  return s;
}

void lower_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// "collect an HTTP quoted string" with extract-value set; `pos` is at the opening quote.
std::string collect_quoted_string(std::string_view in, std::size_t& pos) {
  std::string value;
  ++pos;
  while (true) {
    std::size_t stop = in.find_first_of("\"\\", pos);
    if (stop == std::string_view::npos) stop = in.size();
    value.append(in.substr(pos, stop - pos));
    pos = stop;
    // An unterminated string ends at the end of input and keeps what was collected; a backslash as
    // the last byte is kept as a literal backslash.
    if (pos >= in.size()) break;
    char quote_or_backslash = in[pos++];
    if (quote_or_backslash == '\\') {
      if (pos >= in.size()) {
        value.push_back('\\');
        break;
      }
      value.push_back(in[pos++]);
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

bool is_http_token_char(unsigned char c) noexcept {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_http_token(std::string_view s) noexcept {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return is_http_token_char(static_cast<unsigned char>(c)); });
}

// Example: "Text/HTML ; Charset=\"utf-8\"; charset=latin1" gives type "text", subtype "html" and
// one parameter, charset=utf-8, because the second charset is a duplicate.
std::optional<MediaType> parse_media_type(std::string_view input) {
  while (!input.empty() && is_http_whitespace(input.front())) input.remove_prefix(1);
  input = trim_trailing_whitespace(input);

  std::size_t pos = input.find('/');
  std::string_view type = input.substr(0, pos);
  if (!is_http_token(type) || pos == std::string_view::npos) return std::nullopt;
  ++pos;
  std::size_t end = std::min(input.find(';', pos), input.size());
  std::string_view subtype = trim_trailing_whitespace(input.substr(pos, end - pos));
  if (!is_http_token(subtype)) return std::nullopt;
  pos = end;

  MediaType result{std::string(type), std::string(subtype), {}};
  lower_ascii(result.type);
  lower_ascii(result.subtype);

  while (pos < input.size()) {
    ++pos;  // the ";"
    while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
    std::size_t name_end = std::min(input.find_first_of(";=", pos), input.size());
    std::string name(input.substr(pos, name_end - pos));
    lower_ascii(name);
    pos = name_end;
    if (pos < input.size()) {
      // A name with no '=' before the next ';' is dropped, so "a/b;flag;x=1" keeps only x.
      if (input[pos] == ';') continue;
      ++pos;  // the "="
    }
    if (pos >= input.size()) break;

    std::string value;
    if (input[pos] == '"') {
      value = collect_quoted_string(input, pos);
      pos = std::min(input.find(';', pos), input.size());
    } else {
      std::size_t value_end = std::min(input.find(';', pos), input.size());
      value = std::string(trim_trailing_whitespace(input.substr(pos, value_end - pos)));
      pos = value_end;
      // An empty unquoted value, as in "x=;", drops the parameter, while an empty quoted value ""
      // is kept.
      if (value.empty()) continue;
    }
    bool value_ok = std::all_of(value.begin(), value.end(),
                                [](char c) { return is_quoted_string_token_char(static_cast<unsigned char>(c)); });
    // Duplicates are checked only against parameters already kept, so a first occurrence dropped
    // for a bad value does not block a later valid one.
    bool seen =
        std::any_of(result.parameters.begin(), result.parameters.end(), [&](const auto& p) { return p.first == name; });
    if (is_http_token(name) && value_ok && !seen) result.parameters.emplace_back(std::move(name), std::move(value));
  }
  return result;
}

std::string MediaType::serialize() const {
  std::string out = type + "/" + subtype;
  for (const auto& [name, value] : parameters) {
    out += ';';
    out += name;
    out += '=';
    // An empty value is not a token, so it is written as "". A value such as a b is written
    // quoted, with each quote and backslash preceded by a backslash.
    if (is_http_token(value)) {
      out += value;
    } else {
      out += '"';
      for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
  }
  return out;
}

}  // namespace qv::text
