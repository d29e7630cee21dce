#include "platform/webview/devtools.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qv::webview {

std::uint64_t DevToolsConnection::send(std::string_view method, Json params, std::string_view session,
                                       ResultHandler done) {
  const std::uint64_t id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  out_ = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  out_.push_back('\0');
  if (done) pending_.emplace(id, std::move(done));
  if (write_failed_) return id;
  // The engine reads its pipe on a thread of its own, so a blocking write always drains.
  std::size_t written = 0;
  while (written < out_.size()) {
    ssize_t n = ::write(to_, out_.data() + written, out_.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      write_failed_ = true;  // the reading side reports the end
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return id;
}

DevToolsConnection::ReadStatus DevToolsConnection::read_available() {
  for (;;) {
    char* into = reader_.prepare(64 * 1024);
    ssize_t n = ::read(from_, into, 64 * 1024);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return ReadStatus::ended;
    reader_.commit(static_cast<std::size_t>(n));
    std::string_view message;
    while (reader_.next(message)) dispatch(message);
    if (static_cast<std::size_t>(n) < 64 * 1024) break;
  }
  return ReadStatus::more;
}

void DevToolsConnection::fail_all(const ProtocolError& error) {
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, handler] : pending) handler(std::unexpected(error));
}

void DevToolsConnection::dispatch(std::string_view text) {
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;  // not ours to judge; skip it
  auto session_it = message.find("sessionId");
  std::string session = session_it != message.end() && session_it->is_string() ? session_it->get<std::string>() : std::string();
  if (auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
    auto it = pending_.find(id->get<std::uint64_t>());
    if (it == pending_.end()) return;
    ResultHandler handler = std::move(it->second);
    pending_.erase(it);
    if (auto error = message.find("error"); error != message.end() && error->is_object()) {
      handler(std::unexpected(ProtocolError{error->value("code", 0L), error->value("message", std::string())}));
    } else {
      auto result = message.find("result");
      handler(result != message.end() ? std::move(*result) : Json::object());
    }
    return;
  }
  if (auto method = message.find("method"); method != message.end() && method->is_string() && on_event_) {
    static const Json empty = Json::object();
    auto params = message.find("params");
    on_event_(method->get_ref<const std::string&>(), params != message.end() ? *params : empty, session);
  }
}

}  // namespace qv::webview
