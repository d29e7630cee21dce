/*
 * Tests the frame reader that splits an incoming byte stream into NUL-terminated messages, and the
 * base64 helpers. Bytes go in through append, or through prepare followed by commit. next then
 * hands out each complete message as a view until no terminator remains, and pending counts the
 * bytes held after the last terminator. The buffer grows for a message larger than kUsualCapacity.
 * release_room shrinks it back only once no large message is still arriving, and drop_string
 * discards a JSON string's content as it streams in.
 */
#include "platform/webview/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/webview/base64.h"

namespace qv::webview {
namespace {

// Copies each view that next yields into an owned string before calling again, so the collected
// messages do not depend on the reader's storage.
std::vector<std::string> drain(FrameReader& reader) {
  std::vector<std::string> out;
  std::string_view m;
  while (reader.next(m)) out.emplace_back(m);
  return out;
}

TEST(FrameReader, WholeMessagesWhateverTheReadsCut) {
  const std::string stream = std::string("{\"id\":1}") + '\0' + "{}" + '\0' + '\0' + "{\"method\":\"x\"}" + '\0';
  const std::vector<std::string> want = {"{\"id\":1}", "{}", "", "{\"method\":\"x\"}"};
  // Every chunk size from 1 byte up to the whole stream is tried, so each terminator lands at
  // every offset within a read. The two adjacent NULs must yield one empty message, and nothing
  // may stay pending at the end.
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    FrameReader reader;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      reader.append(std::string_view(stream).substr(i, chunk));
      for (auto& m : drain(reader)) got.push_back(std::move(m));
    }
    EXPECT_EQ(got, want) << "chunk " << chunk;
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(FrameReader, LargeMessageGrowsTheBufferAndKeepsLaterOnes) {
  FrameReader reader;
  const std::string big(5 * 1024 * 1024, 'x');
  std::string_view m;
  // 5,242,880 bytes in 100,000-byte appends is 53 appends, the last one 42,880 bytes; none holds a
  // NUL, so next must report nothing until the terminator comes.
  for (std::size_t i = 0; i < big.size(); i += 100'000) {
    reader.append(std::string_view(big).substr(i, 100'000));
    EXPECT_FALSE(reader.next(m));
  }
  // The terminator and the next message's first four bytes arrive in one read: the large message
  // completes, and "tail" stays as 4 pending bytes until its own NUL.
  reader.append(std::string("\0tail", 5));
  ASSERT_TRUE(reader.next(m));
  EXPECT_EQ(m.size(), big.size());
  EXPECT_EQ(m, big);
  EXPECT_FALSE(reader.next(m));
  EXPECT_EQ(reader.pending(), 4u);
  reader.append(std::string_view("\0", 1));
  ASSERT_TRUE(reader.next(m));
  EXPECT_EQ(m, "tail");
}

// One large message does not keep its room: once it is done the buffer is back to its usual
// size, with what followed it kept.
TEST(FrameReader, LargeMessageGivesItsRoomBack) {
  FrameReader reader;
  const std::string big(4 * FrameReader::kUsualCapacity, 'x');
  reader.append(big);
  reader.append(std::string("\0next", 5));
  EXPECT_GE(reader.capacity(), big.size());
  std::string_view m;
  ASSERT_TRUE(reader.next(m));
  EXPECT_EQ(m.size(), big.size());
  // Called after next has taken the large message; the 4 pending bytes of "next" must survive the
  // shrink.
  reader.release_room();
  EXPECT_EQ(reader.capacity(), FrameReader::kUsualCapacity);
  reader.append(std::string_view("\0", 1));
  ASSERT_TRUE(reader.next(m));
  EXPECT_EQ(m, "next");

  // A large message still arriving keeps its room.
  reader.append(big);
  // Here the 4x message has no terminator yet, so release_room must leave the grown buffer alone.
  reader.release_room();
  EXPECT_GE(reader.capacity(), big.size());
  reader.append(std::string_view("\0", 1));
  ASSERT_TRUE(reader.next(m));
  EXPECT_EQ(m.size(), big.size());
}

// A string's content is dropped as its bytes come, however the reads cut them (an escaped quote
// does not end it); the closing quote and what follows are kept.
TEST(FrameReader, DroppedStringContentIsNeverKept) {
  // The value opens with an escaped quote and ends with an escaped backslash just before the real
  // closing quote. A scan that looked only at the previous byte would stop early or late, and the
  // chunk sizes cut these escapes at different offsets.
  const std::string stream =
      std::string("{\"a\":\"") + "x\\\"y" + std::string(1000, 'z') + "\\\\\",\"b\":1}" + '\0' + "{}" + '\0';
  const std::string head = "{\"a\":\"";
  for (std::size_t chunk : {1u, 2u, 7u, 64u, 5000u}) {
    FrameReader reader;
    std::vector<std::string> got;
    bool started = false;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      reader.append(std::string_view(stream).substr(i, chunk));
      // drop_string is called once, as soon as the opening quote is in, with the offset just past
      // it.
      if (!started && reader.pending() >= head.size()) {
        reader.drop_string(head.size());
        started = true;
      }
      // Pending stays within the kept head, one chunk and a small slack, although the string
      // carries over 1000 bytes.
      EXPECT_LE(reader.pending(), head.size() + chunk + 8) << chunk;
      for (auto& m : drain(reader)) got.push_back(std::move(m));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"{\"a\":\"\",\"b\":1}", "{}"})) << chunk;
    EXPECT_FALSE(reader.dropping());
  }
}

TEST(FrameReader, PrepareAndCommitLikeAPipeRead) {
  FrameReader reader;
  const std::string part1 = std::string("abc") + '\0' + "de";
  // prepare hands out writable room of at least the asked size, as a pipe read would fill, and
  // commit exposes only the count written. The second round completes the "de" left pending by the
  // first.
  char* into = reader.prepare(64 * 1024);
  std::copy(part1.begin(), part1.end(), into);
  reader.commit(part1.size());
  EXPECT_EQ(drain(reader), std::vector<std::string>{"abc"});
  into = reader.prepare(64 * 1024);
  into[0] = 'f';
  into[1] = '\0';
  reader.commit(2);
  EXPECT_EQ(drain(reader), std::vector<std::string>{"def"});
}

TEST(Base64, RoundTripAndRejects) {
  // Lengths 0 to 6 cover no padding, two '=' and one '='; the last case adds a NUL and bytes with
  // the high bit set.
  const std::string cases[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x80", 3)};
  const std::string encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AP+A"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(base64_encode(cases[i]), encoded[i]);
    EXPECT_EQ(base64_decode(encoded[i]), cases[i]);
  }
  // '!' is outside the alphabet, so decoding fails.
  EXPECT_FALSE(base64_decode("Zm9v!"));
}

}  // namespace
}  // namespace qv::webview
