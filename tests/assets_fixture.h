// Builds asset tables at run time for tests: contents are compressed with the
// same encoder the build uses and laid out with the same index builder.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/hash/perfect_hash_builder.h"
#include "shell/assets/asset_table.h"

namespace qv::testing {

inline std::string brotli_compress(const std::string& contents) {
  std::string out(BrotliEncoderMaxCompressedSize(contents.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, contents.size(),
                             reinterpret_cast<const std::uint8_t*>(contents.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("compression failed");
  out.resize(size);
  return out;
}

// Owns the arrays an AssetTable refers to. Not movable: the table holds views into it.
class OwnedAssetTable {
 public:
  struct File {
    std::string key;
    std::string stored;  // already compressed (or deliberately damaged)
  };

  explicit OwnedAssetTable(std::vector<File> files, std::uint64_t hash_key = 0xE207DE9EB6020399ULL)
      : files_(std::move(files)) {
    std::vector<std::string> keys;
    for (const auto& f : files_) keys.push_back(f.key);
    std::string error;
    const auto layout = qv::hash::build_layout(keys, {.first_hash_key = hash_key}, &error);
    if (!layout) throw std::runtime_error(error);
    hash_key_ = layout->hash_key;
    pairs_ = layout->pairs;
    entries_.resize(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i)
      entries_[layout->slot_of_key[i]] = {files_[i].key, files_[i].stored};
  }
  OwnedAssetTable(const OwnedAssetTable&) = delete;
  OwnedAssetTable& operator=(const OwnedAssetTable&) = delete;

  static std::unique_ptr<OwnedAssetTable> from_contents(const std::vector<std::pair<std::string, std::string>>& kv) {
    std::vector<File> files;
    for (const auto& [k, v] : kv) files.push_back({k, brotli_compress(v)});
    return std::make_unique<OwnedAssetTable>(std::move(files));
  }

  void drop_pairs() { pairs_.clear(); }

  shell::assets::AssetTable table() const {
    return shell::assets::AssetTable(shell::assets::AssetIndex{pairs_, entries_, hash_key_}, {},
                                     shell::assets::PageHashIndex{{}, {}, 0xE207DE9EB6020399ULL});
  }

 private:
  std::vector<File> files_;
  std::uint64_t hash_key_ = 0;
  std::vector<qv::hash::DisplacementPair> pairs_;
  std::vector<shell::assets::IndexEntry<std::string_view>> entries_;
};

// The fallback page's five lines for a given second remote host.
inline std::string fallback_page(std::string_view host) {
  std::string page = "<!doctype html>\r\n<meta charset=\"utf-8\">\r\n<title>Quillvane</title>\r\n";
  page += "<meta http-equiv=\"refresh\" content=\"0;url=https://";
  page += host;
  page += "/beta/?desktop=1\">\r\n";
  page +=
      "<p style=\"font-family:system-ui;background:#000;color:#ddd;padding:20px\">Opening Quillvane\xE2\x80\xA6</p>\r\n";
  return page;
}

}  // namespace qv::testing
