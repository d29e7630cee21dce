#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// Appends `text` as a JSON string (RFC 8259): enclosed in double quotes; a double quote, a
// backslash and every control character below U+0020 escaped (\b \f \n \r \t, else \u00XX);
// well-formed UTF-8 kept as it is, and every maximal subpart of ill-formed UTF-8 written as
// U+FFFD, as a decoder following the WHATWG Encoding Standard reads it (a reader of the result,
// such as the web engine, rejects text that is not UTF-8). Written straight into `out`, for the
// messages sent on every call.
void append_json_string(std::string& out, std::string_view text);

// The same, as a new string.
std::string json_string(std::string_view utf8);

// A script expression that evaluates to the value of the JSON text:
//   JSON.parse('<json_text with a backslash before every backslash and single quote>')
// The JSON text is assumed valid; a valid JSON text never holds a raw line break inside a
// string, but one between tokens is escaped too so that the expression stays one valid script
// string whatever it is given.
std::string script_literal(std::string_view json_text);

}  // namespace qv::text
