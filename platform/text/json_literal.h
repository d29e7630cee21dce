#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// The JSON string text of a UTF-8 text (RFC 8259): enclosed in double quotes; a double quote,
// a backslash and every control character below U+0020 escaped (\b \f \n \r \t, else \u00XX);
// every other byte kept as it is. Invalid UTF-8 is replaced by U+FFFD, as a JSON serialiser
// that only writes valid text does.
std::string json_string(std::string_view utf8);

// A script expression that evaluates to the value of the JSON text:
//   JSON.parse('<json_text with a backslash before every backslash and single quote>')
// The JSON text is assumed valid; a valid JSON text never holds a raw line break inside a
// string, but one between tokens is escaped too so that the expression stays one valid script
// string whatever it is given.
std::string script_literal(std::string_view json_text);

}  // namespace qv::text
