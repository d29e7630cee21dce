#pragma once

#include <string>
#include <string_view>

namespace qv::webview {

// Appends `text` as a JSON string: in double quotes, with '"', '\' and control characters
// escaped, UTF-8 kept as it is, and every byte that is not part of well-formed UTF-8 written as
// U+FFFD (the engine rejects a message that is not UTF-8). For the messages sent on every call,
// written straight into their text without building a document first.
void append_json_string(std::string& out, std::string_view text);

}  // namespace qv::webview
