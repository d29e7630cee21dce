// Arbitrary request URLs against the program's asset table: every reply must
// be a well-formed 200 with the page or a 500, and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/assets.h"
#include "platform/text/utf8.h"
#include "shell/assets/asset_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qv::shell::assets::AssetTable table = qv::config::make_asset_table();
  static const std::string page = *table.fetch("/index.html");
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Both as a full URL and as a path on the local origin.
  const std::string on_origin = std::string(qv::shell::assets::kLocalPageOrigin) + std::string(input);
  for (const std::string_view url : {input, std::string_view(on_origin)}) {
    const auto reply = qv::shell::assets::asset_protocol_reply(table, {url, "GET", "https://app.quillvane.example"});
    // Every path falls back to the page; a 500 here would mean a lookup went wrong.
    if (reply.status != 200 || reply.body != page || reply.headers.size() != 2) std::abort();
    if (reply.headers[0].first != "access-control-allow-origin" || reply.headers[1].first != "content-type")
      std::abort();
  }
  // The key builder and the type chooser on their own, with raw bytes.
  const std::string key = qv::shell::assets::asset_key_from_path(input);
  if (key.empty()) std::abort();
  (void)qv::shell::assets::content_type_for(input, input);
  (void)table.fetch(input);
  if (!qv::text::is_valid_utf8(qv::text::utf8_lossy(input))) std::abort();
  return 0;
}
