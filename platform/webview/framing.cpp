/*
 * Buffers a NUL-delimited stream in one array, where begin_, scanned_ and end_ mark the first
 * unconsumed message, how much of it is known to hold no NUL, and the end of received bytes.
 * Callers write through prepare then commit (or append) and take messages with next; prepare and
 * relocate compact or resize, and drop_string cuts a string's content out as it arrives.
 */
#include "platform/webview/framing.h"

#include <algorithm>
#include <cstring>

namespace qv::webview {

void FrameReader::relocate(std::size_t size) {
  const std::size_t pending = end_ - begin_;
  // Same size: the tail slides to the front in place; only a size change allocates and copies.
  if (size == capacity_) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, pending);
  } else {
    auto fresh = std::make_unique_for_overwrite<char[]>(size);
    if (pending > 0) std::memcpy(fresh.get(), buffer_.get() + begin_, pending);
    buffer_ = std::move(fresh);
    capacity_ = size;
  }
  // drop_at_ is an absolute index, so it shifts with begin_.
  if (dropping_) drop_at_ -= begin_;
  begin_ = 0;
  end_ = pending;
}

char* FrameReader::prepare(std::size_t min) {
  const std::size_t pending = end_ - begin_;
  if (capacity_ > kUsualCapacity && pending + min <= kUsualCapacity) {
    // A large message is done: its room goes back.
    relocate(kUsualCapacity);
  } else if (capacity_ - end_ < min) {
    // Example: capacity 0, pending 0, min 10000 gives 4096, then 8192, then 16384.
    std::size_t size = capacity_ < 4096 ? 4096 : capacity_;
    while (size - pending < min) size *= 2;
    // Grown only when moving the unconsumed tail to the front does not make room.
    relocate(size);
  } else if (begin_ > 0 && begin_ == end_) {
    // All consumed: the indices restart at the front without copying.
    drop_at_ = 0;
    begin_ = end_ = 0;
  }
  return buffer_.get() + end_;
}

void FrameReader::commit(std::size_t n) {
  end_ += n;
  if (dropping_) drop_received();
}

void FrameReader::drop_string(std::size_t offset) {
  dropping_ = true;
  escaped_ = false;
  drop_at_ = begin_ + offset;
  drop_received();
}

void FrameReader::drop_received() {
  char* data = buffer_.get();
  std::size_t i = drop_at_;
  for (; i < end_; ++i) {
    if (escaped_) {
      escaped_ = false;
    } else if (data[i] == '\\') {
      escaped_ = true;
    } else if (data[i] == '"' || data[i] == '\0') {  // the closing quote (a NUL: the message ended early)
      dropping_ = false;
      break;
    }
  }
  // The bytes from i on (the closing quote and what follows, or none yet) close the gap, so
  // drop_at_ is where newly committed bytes will be checked.
  std::memmove(data + drop_at_, data + i, end_ - i);
  end_ -= i - drop_at_;
  scanned_ = std::min(scanned_, drop_at_ - begin_);  // what follows the string is yet to be searched
}

void FrameReader::release_room() {
  if (capacity_ > kUsualCapacity && end_ - begin_ <= kUsualCapacity / 2) relocate(kUsualCapacity);
}

void FrameReader::append(std::string_view bytes) {
  std::memcpy(prepare(bytes.size()), bytes.data(), bytes.size());
  commit(bytes.size());
}

bool FrameReader::next(std::string_view& message) {
  const char* start = buffer_.get() + begin_;
  const std::size_t available = end_ - begin_;
  // Only bytes not searched before are scanned, so a message cut over many reads is searched once.
  const void* nul = available > scanned_ ? std::memchr(start + scanned_, '\0', available - scanned_) : nullptr;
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
