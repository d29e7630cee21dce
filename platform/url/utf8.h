// The URL parser reads its input as UTF-8, replacing ill-formed sequences with U+FFFD the way
// the Encoding Standard's "UTF-8 decode without BOM" does; the helpers are the shared ones.
#pragma once

#include "platform/text/utf8.h"

namespace qv::url::detail {

using text::is_ascii;
using text::is_valid_utf8;
using text::utf8_lossy;

}  // namespace qv::url::detail
