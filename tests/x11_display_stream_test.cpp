// The close relay's reading of the X protocol: the client's set-up with the user's authorization
// put in, and the display's messages with the window manager's close requests taken out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/closing/display_stream.h"

namespace {

using qv::x11::DisplayStream;
using qv::x11::rewrite_setup;
using qv::x11::SetupRewrite;
using qv::x11::SetupStatus;

// Atom and window ids only need to be distinct; the claim callback in run accepts kOurs alone, so
// kOther stands for a window the program does not claim.
constexpr std::uint32_t kProtocols = 0x11223344, kDelete = 0x55667788, kOurs = 0x01200007, kOther = 0x01400001;

// Encodes a 16-bit value in the stream's byte order: card16(0x0102, true) gives the bytes 01 02,
// and false gives 02 01.
std::string card16(std::uint16_t v, bool big) {
  return big ? std::string{char(v >> 8), char(v & 0xff)} : std::string{char(v & 0xff), char(v >> 8)};
}
std::string card32(std::uint32_t v, bool big) {
  return big ? card16(v >> 16, true) + card16(v & 0xffff, true) : card16(v & 0xffff, false) + card16(v >> 16, false);
}

// A client set-up request: the byte-order byte ('B' or 'l'), an unused byte, protocol version
// 11.0, the lengths of the authorization name and data, two unused bytes, then the name and the
// data, each padded to four bytes.
std::string setup_request(bool big, std::string name, std::string data) {
  std::string s = big ? "B" : "l";
  s += '\0' + card16(11, big) + card16(0, big) + card16(name.size(), big) + card16(data.size(), big) +
       std::string(2, '\0');
  // Pads to a multiple of four: a 5-byte string gets 3 NULs, a 4-byte one gets none.
  auto pad = [](std::string t) { return t + std::string((4 - t.size() % 4) % 4, '\0'); };
  return s + pad(name) + pad(data);
}

// A set-up reply with `extra` four-byte units of data after its header.
std::string setup_reply(std::uint16_t extra, bool big = false) {
  // A first byte of 1 marks success; the length field at offset 6 counts the four-byte units after
  // the 8-byte header, so setup_reply(3) is 20 bytes long.
  return std::string{1, 0} + card16(11, big) + card16(0, big) + card16(extra, big) + std::string(4 * extra, 'S');
}

// A fixed 32-byte event with no length field, so the stream can only step over it by size.
std::string event(std::uint8_t type, char fill = 'e') { return std::string(1, char(type)) + std::string(31, fill); }

std::string client_message(std::uint32_t window, std::uint32_t type, std::uint32_t datum, bool sent = true,
                           char format = 32, bool big = false) {
  // Code 33 is ClientMessage; the high bit marks an event delivered by SendEvent.
  std::string m{char(sent ? 33 | 0x80 : 33), format};
  // Sequence number, window, message type and the first data word; with the 16 NULs below, the
  // event is exactly 32 bytes.
  m += card16(7, big) + card32(window, big) + card32(type, big) + card32(datum, big);
  return m + std::string(16, '\0');
}

// A reply (or generic event) whose data holds the bytes of a close request: framing, not content,
// decides what a message is.
std::string with_length(std::uint8_t type, const std::string& body, bool big = false) {
  std::string m{char(type), 0};
  // Type 1 is a reply and type 35 a generic event; both carry a length at offset 4, in four-byte
  // units, counting the bytes beyond the 32-byte header, so two close requests as the body give
  // 16.
  m += card16(9, big) + card32(body.size() / 4, big) + std::string(24, 'r');
  return m + body;
}

struct Relayed {
  std::string out;
  std::vector<std::uint32_t> taken;
};

// Feeds the input in pieces of chunk bytes, collecting the bytes passed on in out and, in taken,
// each window whose close request was removed.
Relayed run(const std::string& in, std::size_t chunk, bool big = false) {
  Relayed r;
  DisplayStream stream(
      big, {kProtocols, kDelete}, [](std::uint32_t w) { return w == kOurs; },
      [&](std::uint32_t w) { r.taken.push_back(w); });
  for (std::size_t at = 0; at < in.size(); at += chunk) stream.feed(std::string_view(in).substr(at, chunk), r.out);
  return r;
}

// Each case is fed whole and in reads of 1, 5, 31 and 33 bytes, so message boundaries fall in the
// middle of reads and inside partial headers.
TEST(DisplayStream, TakesOnlyCloseRequestsToClaimedWindowsWhateverTheReadsCut) {
  const std::string ping = client_message(kOurs, kProtocols, 0x99);  // _NET_WM_PING and the like pass
  const std::string close_ours = client_message(kOurs, kProtocols, kDelete);
  const std::string close_popup = client_message(kOther, kProtocols, kDelete);
  const std::string not_sent = client_message(kOurs, kProtocols, kDelete, false);
  const std::string format8 = client_message(kOurs, kProtocols, kDelete, true, 8);
  const std::string other_type = client_message(kOurs, 0x1234, kDelete);
  const std::string hidden = with_length(1, close_ours + close_ours);  // a reply's data
  const std::string generic = with_length(35, close_ours);             // an XGE event's data
  struct Case {
    const char* what;
    std::string in, out;
    std::vector<std::uint32_t> taken;
  };
  const std::string reply = setup_reply(3);
  const std::vector<Case> cases = {
      {"set-up reply, then events", reply + event(12) + event(22), reply + event(12) + event(22), {}},
      {"a close request to the program's window",
       reply + event(12) + close_ours + event(22),
       reply + event(12) + event(22),
       {kOurs}},
      {"two in a row", reply + close_ours + close_ours, reply, {kOurs, kOurs}},
      {"as the set-up reply's first data", setup_reply(8) + close_ours, setup_reply(8), {kOurs}},
      {"one to a popup of the engine's", reply + close_popup, reply + close_popup, {}},
      {"other protocols, formats and types",
       reply + ping + format8 + other_type,
       reply + ping + format8 + other_type,
       {}},
      {"not sent through SendEvent", reply + not_sent, reply, {kOurs}},
      {"inside a reply and a generic event", reply + hidden + generic + close_ours, reply + hidden + generic, {kOurs}},
      {"an error",
       reply + std::string(1, 0) + std::string(31, 'x') + close_ours,
       reply + std::string(1, 0) + std::string(31, 'x'),
       {kOurs}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {c.in.size(), std::size_t{1}, std::size_t{5}, std::size_t{31}, std::size_t{33}}) {
      const Relayed r = run(c.in, chunk);
      EXPECT_EQ(r.out, c.out) << c.what << ", reads of " << chunk;
      EXPECT_EQ(r.taken, c.taken) << c.what << ", reads of " << chunk;
    }
  }
}

// A big-endian stream read 7 bytes at a time: the close request is still found, and the reply's
// length is read high byte first.
TEST(DisplayStream, ReadsTheClientsByteOrder) {
  const std::string in = setup_reply(2, true) + client_message(kOurs, kProtocols, kDelete, true, 32, true) +
                         with_length(1, std::string(8, 'd'), true) + event(12);
  const Relayed r = run(in, 7, true);
  EXPECT_EQ(r.out, setup_reply(2, true) + with_length(1, std::string(8, 'd'), true) + event(12));
  EXPECT_EQ(r.taken, std::vector<std::uint32_t>{kOurs});
}

TEST(SetupRewrite, PutsTheAuthorizationInPlaceOfTheClientsAndKeepsWhatFollows) {
  for (bool big : {false, true}) {
    const std::string in = setup_request(big, "X", "abcde");
    const std::string want = setup_request(big, "MIT-MAGIC-COOKIE-1", std::string(16, '\x07'));
    // Every strict prefix of the request, the empty one included, must be reported as incomplete
    // rather than invalid.
    for (std::size_t cut = 0; cut < in.size(); ++cut) {
      SetupRewrite out;
      EXPECT_EQ(rewrite_setup(std::string_view(in).substr(0, cut), "MIT-MAGIC-COOKIE-1", std::string(16, '\x07'), out),
                SetupStatus::need_more)
          << cut;
    }
    SetupRewrite out;
    // The bytes of a following request are left alone: consumed stops at the end of the set-up
    // request.
    ASSERT_EQ(rewrite_setup(in + "next request", "MIT-MAGIC-COOKIE-1", std::string(16, '\x07'), out),
              SetupStatus::rewritten);
    EXPECT_EQ(out.bytes, want);
    EXPECT_EQ(out.consumed, in.size());
    EXPECT_EQ(out.big_endian, big);
  }
  SetupRewrite out;
  // 'Q' is neither byte-order byte, so the request is invalid.
  EXPECT_EQ(rewrite_setup("Q and the rest of it", "", "", out), SetupStatus::invalid);
  // No authorization at all: empty strings.
  ASSERT_EQ(rewrite_setup(setup_request(false, "X", "abcd"), "", "", out), SetupStatus::rewritten);
  // An empty name and empty data leave both length fields at zero and add no padding.
  EXPECT_EQ(out.bytes, setup_request(false, "", ""));
}

}  // namespace
