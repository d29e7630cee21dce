/*
 * Delivers a value to a page callback either inline or through a queue. channel_send puts raw
 * bytes up to 1023 bytes, or JSON text up to 8191 bytes, straight into a script; larger data is
 * stored in the ChannelQueue and the page is given a fetch script with the data's number. The page
 * then calls the channel fetch command, whose handler takes the entry out of the same queue by the
 * number in the Shell-Channel-Id header. The queue is shared through the shared_ptr captured by
 * that handler and guarded by its mutex.
 */
#include "shell/bridge/channel.h"

#include "shell/bridge/headers.h"
#include "shell/bridge/reply_scripts.h"

namespace qv::shell::bridge {

std::uint32_t ChannelQueue::store(std::string data) {
  std::lock_guard lock(lock_);
  std::uint32_t id = next_++;
  while (entries_.contains(id)) id = next_++;
  entries_.emplace(id, std::move(data));
  return id;
}

std::optional<std::string> ChannelQueue::take(std::uint32_t id) {
  std::lock_guard lock(lock_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  // Moved out before erasing, so a second take of the same number finds nothing and returns
  // nullopt.
  std::string data = std::move(it->second);
  entries_.erase(it);
  return data;
}

void channel_send(ChannelQueue& queue, WebView& webview, std::uint32_t callback_id, ChannelData data) {
  if (auto* bytes = std::get_if<RawBytes>(&data)) {
    if (bytes->bytes.size() <= kMaxInlineChannelBytes) {
      webview.evaluate_script(format_bytes_callback_script(callback_id, bytes->bytes));
      return;
    }
    webview.evaluate_script(format_channel_fetch_script(queue.store(std::move(bytes->bytes)), callback_id));
    return;
  }
  // Not RawBytes means the two-alternative variant holds JsonText, so std::get cannot throw here.
  auto& json = std::get<JsonText>(data);
  // The bound is on the text's bytes: 8191 bytes go through run_callback, 8192 go to the queue.
  if (json.text.size() <= kMaxInlineChannelJson) {
    webview.run_callback(callback_id, json.text);
    return;
  }
  webview.evaluate_script(format_channel_fetch_script(queue.store(std::move(json.text)), callback_id));
}

namespace {

// Hands out the data queued under the number in the Shell-Channel-Id header, once.
void fetch(ChannelQueue& queue, CommandCall call) {
  std::optional<std::uint32_t> id;
  if (auto header = call.headers.find(kChannelIdHeader)) id = parse_u32(*header);
  if (!id) return shell_send_reply(std::move(call.reply), error_reply("missing channel id header"));
  std::optional<std::string> data = queue.take(*id);
  if (!data) return shell_send_reply(std::move(call.reply), error_reply("data not found"));
  shell_send_reply(std::move(call.reply), RawBytes{std::move(*data)});
}

}  // namespace

CommandSet channel_command_set(std::shared_ptr<ChannelQueue> queue) {
  return CommandSet{
      .name = std::string(acl::kChannelSetName),
      .commands = {{std::string(acl::kChannelFetchName),
                    [queue = std::move(queue)](CommandCall call) { fetch(*queue, std::move(call)); }}},
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::bridge
