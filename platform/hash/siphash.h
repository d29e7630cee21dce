#pragma once

// SipHash with 128-bit output (Aumasson and Bernstein, "SipHash: a fast
// short-input PRF", and the 128-bit variant of its reference code).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::hash {

struct Hash128 {
  std::uint64_t h1 = 0;  // first output word
  std::uint64_t h2 = 0;  // second output word
  friend bool operator==(const Hash128&, const Hash128&) = default;
};

// Incremental SipHash-c-d with 128-bit output: feeding the input in pieces
// gives the same result as feeding it at once.
template <int CompressionRounds, int FinalizationRounds>
class SipHasher128 {
 public:
  SipHasher128(std::uint64_t k0, std::uint64_t k1) noexcept;

  void write(std::string_view bytes) noexcept;
  void write_u64_le(std::uint64_t value) noexcept;
  Hash128 finish() const noexcept;

 private:
  void compress(std::uint64_t m) noexcept;

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;    // pending bytes, little-endian
  std::size_t tail_len_ = 0;  // 0..7
  std::uint64_t total_len_ = 0;
};

using SipHasher13_128 = SipHasher128<1, 3>;
using SipHasher24_128 = SipHasher128<2, 4>;

// One-shot SipHash-1-3, 128-bit output.
Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept;
// One-shot SipHash-2-4, 128-bit output.
Hash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept;

extern template class SipHasher128<1, 3>;
extern template class SipHasher128<2, 4>;

}  // namespace qv::hash
