/*
 * Answers asset fetches by finding the key in the perfect-hash index and Brotli-decoding its
 * stored bytes on every call; nothing decoded is kept between calls. Listing hands out the
 * compressed bytes as stored, and a page's hashes are the global hashes followed by that page's
 * own.
 */
#include "shell/assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>
#include <memory>

namespace qv::shell::assets {
namespace {

constexpr std::size_t kWorkBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<std::string> brotli_decode(std::string_view stored, std::size_t size_hint) {
  // Null allocator callbacks leave allocation to the library's defaults; the deleter destroys the
  // instance on every return path, failures included.
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  out.reserve(size_hint);
  // The stored bytes are staged through one work buffer and the decoded
  // bytes through the other, so the decoder's working set stays fixed.
  std::array<std::uint8_t, kWorkBufferSize> in_buf;
  std::array<std::uint8_t, kWorkBufferSize> out_buf;
  std::size_t consumed = 0;  // of `stored`, copied into in_buf so far

  const std::uint8_t* next_in = in_buf.data();
  std::size_t avail_in = 0;
  for (;;) {
    // The next chunk is copied only once the decoder has taken all of the last one; for example
    // 10000 stored bytes go in as 4096, 4096 and 1808.
    if (avail_in == 0 && consumed < stored.size()) {
      const std::size_t n = std::min(kWorkBufferSize, stored.size() - consumed);
      std::memcpy(in_buf.data(), stored.data() + consumed, n);
      consumed += n;
      next_in = in_buf.data();
      avail_in = n;
    }
    std::uint8_t* next_out = out_buf.data();
    std::size_t avail_out = out_buf.size();
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is taken before the result is examined because NEEDS_MORE_OUTPUT means out_buf filled
    // up, and the next call starts writing at its front again.
    out.append(reinterpret_cast<const char*>(out_buf.data()), out_buf.size() - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;  // anything after the stream's last meta-block is not read
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Otherwise the loop goes back to the top and copies the next chunk of stored bytes into
        // in_buf.
        if (consumed == stored.size()) return std::nullopt;  // cut short
        continue;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

void AssetTable::prepare(app::App&) {}

std::optional<std::string> AssetTable::fetch(std::string_view key) const {
  const IndexEntry<std::string_view>* entry = assets_.find(key);
  if (!entry) return std::nullopt;
  // The compressed size is only the first reservation; the string keeps growing as decoding
  // appends past it.
  return brotli_decode(entry->value, entry->value.size());
}

std::vector<StoredAsset> AssetTable::list() const {
  std::vector<StoredAsset> out;
  out.reserve(assets_.entries.size());
  for (const auto& e : assets_.entries) out.emplace_back(e.key, e.value);
  return out;
}

std::vector<PageHash> AssetTable::page_hashes(std::string_view key) const {
  std::vector<PageHash> out(global_hashes_.begin(), global_hashes_.end());
  if (const auto* entry = page_hash_index_.find(key)) out.insert(out.end(), entry->value.begin(), entry->value.end());
  return out;
}

}  // namespace qv::shell::assets
