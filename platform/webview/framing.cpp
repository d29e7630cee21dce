#include "platform/webview/framing.h"

#include <cstring>

namespace qv::webview {

char* FrameReader::prepare(std::size_t min) {
  if (begin_ > 0 && (begin_ == end_ || buffer_.size() - end_ < min)) {
    // Move the unconsumed tail to the front before growing.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < min) {
    std::size_t size = buffer_.size() < 4096 ? 4096 : buffer_.size();
    while (size - end_ < min) size *= 2;
    buffer_.resize(size);
  }
  return buffer_.data() + end_;
}

void FrameReader::commit(std::size_t n) { end_ += n; }

void FrameReader::append(std::string_view bytes) {
  std::memcpy(prepare(bytes.size()), bytes.data(), bytes.size());
  commit(bytes.size());
}

bool FrameReader::next(std::string_view& message) {
  const char* start = buffer_.data() + begin_;
  const std::size_t available = end_ - begin_;
  const void* nul = available > scanned_
                        ? std::memchr(start + scanned_, '\0', available - scanned_)
                        : nullptr;
  if (!nul) {
    scanned_ = available;
    return false;
  }
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
  message = std::string_view(start, length);
  begin_ += length + 1;
  scanned_ = 0;
  return true;
}

}  // namespace qv::webview
