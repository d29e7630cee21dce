#include "platform/url/percent_encode.h"

namespace qv::url::detail {

void percent_encode_append(std::string& out, std::string_view input, const EncodeSet& set) {
  // Copy runs that need no encoding in one go; most components have none.
  std::size_t run = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (!set.contains(c)) continue;
    out.append(input.data() + run, i - run);
    percent_encode_append(out, c, set);
    run = i + 1;
  }
  out.append(input.data() + run, input.size() - run);
}

}  // namespace qv::url::detail
