#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace qv::webview {

// Collects the bytes of a NUL-delimited message stream (the engine's debugging pipe), however
// the reads cut them, and hands out whole messages. The buffer grows to hold the largest
// message; consumed bytes are dropped lazily so that many small messages cost no copying. Once
// a large message is done the buffer goes back to its usual size: one large message does not
// keep its room for the rest of the run.
class FrameReader {
 public:
  // The buffer's usual size, which holds every message but rare large ones.
  static constexpr std::size_t kUsualCapacity = 1024 * 1024;

  // Space for at least `min` more bytes; write into it, then call commit(n).
  char* prepare(std::size_t min);
  void commit(std::size_t n);

  // Convenience for tests and callers that already hold bytes.
  void append(std::string_view bytes);

  // The next whole message without its NUL, or false when none is complete yet. The view
  // stays valid until the next prepare/append.
  bool next(std::string_view& message);

  // Gives the room of a large message back once it is done (call when the messages handed out
  // are no longer used: it invalidates their views).
  void release_room();

  // Bytes received but not yet part of a whole message.
  std::size_t pending() const { return end_ - begin_; }
  // Those bytes: the start of the message still arriving. Valid until the next prepare/append.
  std::string_view partial() const { return {buffer_.get() + begin_, end_ - begin_}; }

  // Drops the content of a JSON string of the message still arriving, as its bytes come: from
  // `offset` of partial() (just after the string's opening quote) up to its closing quote, which
  // is kept with everything after it. The message then holds the string empty.
  void drop_string(std::size_t offset);
  // Whether a string's content is being dropped.
  bool dropping() const { return dropping_; }
  // The buffer's size.
  std::size_t capacity() const { return capacity_; }

 private:
  // Moves the unconsumed bytes to the start of a buffer of `size` bytes (a new one when the size
  // changes). Memory beyond what is written is never touched, so the part of a large buffer that
  // a message does not fill costs no resident memory.
  void relocate(std::size_t size);

  // Drops the received bytes of the string being dropped.
  void drop_received();

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // start of the first unconsumed message
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no NUL
  std::size_t end_ = 0;      // end of received bytes
  bool dropping_ = false;    // dropping a string's content, from drop_at_ on
  bool escaped_ = false;     // the last byte dropped was an escaping backslash
  std::size_t drop_at_ = 0;
};

}  // namespace qv::webview
