#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::webview {

// Collects the bytes of a NUL-delimited message stream (the engine's debugging pipe), however
// the reads cut them, and hands out whole messages. The buffer grows to hold the largest
// message; consumed bytes are dropped lazily so that many small messages cost no copying.
class FrameReader {
 public:
  // Space for at least `min` more bytes; write into it, then call commit(n).
  char* prepare(std::size_t min);
  void commit(std::size_t n);

  // Convenience for tests and callers that already hold bytes.
  void append(std::string_view bytes);

  // The next whole message without its NUL, or false when none is complete yet. The view
  // stays valid until the next prepare/append.
  bool next(std::string_view& message);

  // Bytes received but not yet part of a whole message.
  std::size_t pending() const { return end_ - begin_; }

 private:
  std::string buffer_;
  std::size_t begin_ = 0;       // start of the first unconsumed message
  std::size_t scanned_ = 0;     // bytes after begin_ known to hold no NUL
  std::size_t end_ = 0;         // end of received bytes
};

}  // namespace qv::webview
