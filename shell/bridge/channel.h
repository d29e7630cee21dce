// Channels: values sent to a page callback, inline when small, queued for the page to fetch
// with the channel fetch command when large.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"

namespace qv::shell::bridge {

inline constexpr std::size_t kMaxInlineChannelBytes = 1023;  // raw bytes shorter than 1024 go inline
inline constexpr std::size_t kMaxInlineChannelJson = 8191;

// Data queued for fetching, by data number. Shared by the whole application.
class ChannelQueue {
 public:
  // Stores the data under a fresh number (one not in use) and returns the number.
  std::uint32_t store(std::string data);
  // Removes and returns the data stored under `id`.
  std::optional<std::string> take(std::uint32_t id);

 private:
  std::mutex lock_;
  std::map<std::uint32_t, std::string> entries_;
  std::uint32_t next_ = 0;
};

using ChannelData = std::variant<JsonText, RawBytes>;

// Sends `data` to the page's callback `callback_id` through `webview`.
void channel_send(ChannelQueue& queue, WebView& webview, std::uint32_t callback_id, ChannelData data);

// The channel set (acl::kChannelSetName) with its one command, acl::kChannelFetchName.
CommandSet channel_command_set(std::shared_ptr<ChannelQueue> queue);

}  // namespace qv::shell::bridge
