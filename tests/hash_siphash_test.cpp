/*
 * Tests the 128-bit SipHash functions against two published SipHash-2-4 vectors and against an
 * independent reference written here. It also checks that the streaming hasher gives the same
 * result however the input is split, and that the length prefix is written as little-endian bytes.
 * The reference pads the whole message up front and is validated against the published
 * empty-message vector, and then serves as the comparison for every length and key tried
 * afterwards.
 */
#include "platform/hash/siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using qv::hash::Hash128;

// A second, deliberately plain SipHash-c-d-128: the message is padded into a
// byte vector first, words are assembled byte by byte, and the state lives in
// an array. It shares no code with the library's streaming version.
Hash128 reference_siphash128(int c, int d, std::uint64_t k0, std::uint64_t k1, const std::vector<unsigned char>& msg) {
  // The four state words start as the key halves XORed with the standard SipHash initialisation
  // constants.
  std::array<std::uint64_t, 4> v = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                                    k1 ^ 0x7465646279746573ULL};
  // The 128-bit variant tweaks v1 before any message word is absorbed, which makes its output
  // differ from the 64-bit form.
  v[1] ^= 0xee;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto sipround = [&] {
    v[0] += v[1];
    v[1] = rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = rotl(v[0], 32);
    v[2] += v[3];
    v[3] = rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = rotl(v[2], 32);
  };
  // Zero bytes are added until the length is 7 mod 8, and then the low byte of the original length
  // fills the last position. A 0-byte message becomes one 8-byte block; an 8-byte message becomes
  // 16 bytes, ending in 0x08.
  std::vector<unsigned char> padded = msg;
  while (padded.size() % 8 != 7) padded.push_back(0);
  padded.push_back(static_cast<unsigned char>(msg.size() & 0xff));
  for (std::size_t off = 0; off < padded.size(); off += 8) {
    std::uint64_t m = 0;
    // Reading from byte 7 down to byte 0 puts byte off+0 in the lowest bits, which makes each
    // 8-byte block a little-endian word.
    for (int i = 7; i >= 0; --i) m = (m << 8) | padded[off + i];
    v[3] ^= m;
    // The c compression rounds are run per block, with the word XORed into v3 before them and into
    // v0 after them.
    for (int r = 0; r < c; ++r) sipround();
    v[0] ^= m;
  }
  v[2] ^= 0xee;
  // The 128-bit finalisation XORs 0xee into v2 and runs d rounds to get h1, then XORs 0xdd into v1
  // and runs d more rounds to get h2.
  for (int r = 0; r < d; ++r) sipround();
  Hash128 out;
  out.h1 = v[0] ^ v[1] ^ v[2] ^ v[3];
  v[1] ^= 0xdd;
  for (int r = 0; r < d; ++r) sipround();
  out.h2 = v[0] ^ v[1] ^ v[2] ^ v[3];
  return out;
}

std::string as_string(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The published vectors list h1's eight bytes and then h2's, each least significant first, so the
// hash is laid out the same way before it is compared.
std::array<unsigned char, 16> to_bytes(Hash128 h) {
  std::array<unsigned char, 16> out{};
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<unsigned char>(h.h1 >> (8 * i));
    out[8 + i] = static_cast<unsigned char>(h.h2 >> (8 * i));
  }
  return out;
}

// The reference test key 00 01 .. 0f, read as two little-endian words.
constexpr std::uint64_t kRefK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<unsigned char> counting_message(std::size_t n) {
  std::vector<unsigned char> m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<unsigned char>(i);
  return m;
}

TEST(SipHash, PublishedSipHash24Vectors128) {
  // Published 128-bit vectors of the reference implementation: key 00..0f,
  // message 00 .. (n-1), output bytes h1 then h2, each little-endian.
  const std::array<unsigned char, 16> empty = {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6,
                                               0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93};
  // This vector is for the one-byte message 00 under the same key.
  const std::array<unsigned char, 16> one = {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44,
                                             0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45};
  EXPECT_EQ(to_bytes(qv::hash::siphash24_128(kRefK0, kRefK1, "")), empty);
  EXPECT_EQ(to_bytes(qv::hash::siphash24_128(kRefK0, kRefK1, as_string(counting_message(1)))), one);
  // Running the reference against the published empty vector ties it to the standard before the
  // next test uses it as the only check for SipHash-1-3.
  EXPECT_EQ(to_bytes(reference_siphash128(2, 4, kRefK0, kRefK1, {})), empty);
}

TEST(SipHash, SipHash13MatchesIndependentReferenceForEveryLength) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> keys = {
      {0, 0}, {0, 0xE207DE9EB6020399ULL}, {kRefK0, kRefK1}, {~0ULL, ~0ULL}};
  for (auto [k0, k1] : keys) {
    // Lengths 0 to 64 cover every remainder mod 8 and up to eight full blocks, so every tail size
    // and the padding path are exercised for each key.
    for (std::size_t n = 0; n <= 64; ++n) {
      const auto msg = counting_message(n);
      EXPECT_EQ(qv::hash::siphash13_128(k0, k1, as_string(msg)), reference_siphash128(1, 3, k0, k1, msg))
          << "length " << n << " k1 " << k1;
      EXPECT_EQ(qv::hash::siphash24_128(k0, k1, as_string(msg)), reference_siphash128(2, 4, k0, k1, msg))
          << "length " << n;
    }
  }
}

// The 37-byte message is four full blocks plus a 5-byte tail. Splits at every first position, with
// the second cut every 5 bytes after it, produce empty pieces and pieces that cross block
// boundaries, so partly filled words must carry over between writes.
TEST(SipHash, PiecewiseWritesEqualOneWrite) {
  const std::string msg = as_string(counting_message(37));
  const Hash128 whole = qv::hash::siphash13_128(0, 0xE207DE9EB6020399ULL, msg);
  for (std::size_t split1 = 0; split1 <= msg.size(); ++split1) {
    for (std::size_t split2 = split1; split2 <= msg.size(); split2 += 5) {
      qv::hash::SipHasher13_128 h(0, 0xE207DE9EB6020399ULL);
      h.write(std::string_view(msg).substr(0, split1));
      h.write(std::string_view(msg).substr(split1, split2 - split1));
      h.write(std::string_view(msg).substr(split2));
      EXPECT_EQ(h.finish(), whole) << split1 << "," << split2;
    }
  }
}

TEST(SipHash, LengthPrefixWriteIsLittleEndianBytes) {
  // The asset index hashes a key as its length in 8 little-endian bytes, then the key.
  const std::string key = "/index.html";
  qv::hash::SipHasher13_128 h(0, 0xE207DE9EB6020399ULL);
  // The key is 11 bytes long, so the prefix is 11 followed by seven zero bytes, as built by hand
  // below.
  h.write_u64_le(key.size());
  h.write(key);
  std::vector<unsigned char> msg = {11, 0, 0, 0, 0, 0, 0, 0};
  msg.insert(msg.end(), key.begin(), key.end());
  EXPECT_EQ(h.finish(), reference_siphash128(1, 3, 0, 0xE207DE9EB6020399ULL, msg));
}

}  // namespace
