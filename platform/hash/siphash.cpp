/*
 * Implements incremental SipHash-c-d with 128-bit output. write buffers bytes into a little-endian
 * tail and compresses each full 8-byte word. finish works on copies of the state, so the hasher
 * can still be written to afterwards. The 1-3 and 2-4 variants are instantiated here.
 */
#include "platform/hash/siphash.h"

#include <bit>
#include <cstring>

namespace qv::hash {
namespace {

// Holds references to four state words, so one round body serves both the members and the local
// copies in finish.
struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

std::uint64_t load_le64(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  // Input words are read little-endian whatever the host byte order.
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

}  // namespace

template <int C, int D>
SipHasher128<C, D>::SipHasher128(std::uint64_t k0, std::uint64_t k1) noexcept
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL ^ 0xee),  // 0xee marks the 128-bit output
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

template <int C, int D>
void SipHasher128<C, D>::compress(std::uint64_t m) noexcept {
  State s{v0_, v1_, v2_, v3_};
  v3_ ^= m;
  for (int i = 0; i < C; ++i) s.round();
  v0_ ^= m;
}

template <int C, int D>
void SipHasher128<C, D>::write(std::string_view bytes) noexcept {
  total_len_ += bytes.size();
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // Top up a pending partial word first.
  while (tail_len_ != 0 && n != 0) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(*p)} << (8 * tail_len_);
    ++p;
    --n;
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  // Whole words are read straight from the input once the tail is empty, and the leftover 0..7
  // bytes go to the tail.
  for (; n >= 8; p += 8, n -= 8) compress(load_le64(p));
  for (; n != 0; ++p, --n) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(*p)} << (8 * tail_len_);
    ++tail_len_;
  }
}

template <int C, int D>
void SipHasher128<C, D>::write_u64_le(std::uint64_t value) noexcept {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  write(std::string_view(bytes, 8));
}

template <int C, int D>
Hash128 SipHasher128<C, D>::finish() const noexcept {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  State s{v0, v1, v2, v3};
  // The top byte is the low byte of the total length, above the pending tail; for example, 10
  // bytes written leave 2 in the tail and put 0x0A on top.
  const std::uint64_t b = (total_len_ << 56) | tail_;
  v3 ^= b;
  for (int i = 0; i < C; ++i) s.round();
  v0 ^= b;

  v2 ^= 0xee;
  for (int i = 0; i < D; ++i) s.round();
  Hash128 out;
  out.h1 = v0 ^ v1 ^ v2 ^ v3;

  v1 ^= 0xdd;
  for (int i = 0; i < D; ++i) s.round();
  // The second word comes from D more rounds after a further xor into v1, continuing from the
  // state that gave h1.
  out.h2 = v0 ^ v1 ^ v2 ^ v3;
  return out;
}

template class SipHasher128<1, 3>;
template class SipHasher128<2, 4>;

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  SipHasher13_128 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

Hash128 siphash24_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  SipHasher24_128 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

}  // namespace qv::hash
