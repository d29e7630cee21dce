#include "platform/webview/devtools.h"

#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include "platform/text/json_literal.h"
#include "platform/text/json_scan.h"

namespace qv::webview {

namespace json_scan = text::json_scan;

namespace {
// A message is looked at once this much of it has arrived without its end, and given up on when
// its head is longer than the second.
constexpr std::size_t kScreenFrom = 256 * 1024;
constexpr std::size_t kScreenUntil = 4 * 1024 * 1024;
}  // namespace
using text::append_json_string;

std::uint64_t DevToolsConnection::send(std::string_view method, Json params, std::string_view session,
                                       ResultHandler done) {
  return send_text(method, params.dump(-1, ' ', false, Json::error_handler_t::replace), session, std::move(done));
}

std::uint64_t DevToolsConnection::send_text(std::string_view method, std::string_view params_json,
                                            std::string_view session, ResultHandler done) {
  const std::uint64_t id = next_id_++;
  out_.clear();
  out_.append("{\"id\":").append(std::to_string(id)).append(",\"method\":");
  append_json_string(out_, method);
  if (!session.empty()) {
    out_.append(",\"sessionId\":");
    append_json_string(out_, session);
  }
  out_.append(",\"params\":").append(params_json).push_back('}');
  out_.push_back('\0');
  if (done) pending_.emplace(id, std::move(done));
  write_out();
  return id;
}

void DevToolsConnection::write_out() {
  if (write_failed_) return;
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
  // A rare large message (a document script) does not keep its buffer for the run's lifetime.
  if (out_.capacity() > 64 * 1024) std::string().swap(out_);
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
    while (reader_.next(message)) {
      screen_ = {};
      if (message.size() >= FrameReader::kUsualCapacity) trims_ = 2;
      dispatch(message);
    }
    if (body_check_ && screen_.state != Screen::State::keep &&
        (screen_.state != Screen::State::undecided || reader_.pending() >= kScreenFrom))
      screen_partial();
    if (static_cast<std::size_t>(n) < 64 * 1024) break;
  }
  reader_.release_room();
  // What a large message took (its copies, its document, freed here or on a worker thread by
  // the time the engine next writes) goes back to the system rather than stay with the
  // allocator for the rest of the run: pieces below the allocator's mapping threshold would.
  if (trims_ > 0) {
    --trims_;
    malloc_trim(0);
  }
  return ReadStatus::more;
}

void DevToolsConnection::screen_partial() {
  std::string_view partial = reader_.partial();
  if (screen_.state == Screen::State::undecided) {
    // The engine writes the event's method first and the request's body after its head.
    constexpr std::string_view kEvent = "{\"method\":\"Fetch.requestPaused\",\"params\":";
    if (!partial.starts_with(kEvent)) {
      screen_.state = Screen::State::keep;
      return;
    }
    const std::size_t body = partial.find(",\"postData");
    if (body == std::string_view::npos) {
      if (partial.size() > kScreenUntil) screen_.state = Screen::State::keep;
      return;
    }
    // The params up to the body, with the request and the params closed: a text that does not
    // read as the event's params (the marker stood elsewhere) is refused by the check.
    std::string params(partial.substr(kEvent.size(), body - kEvent.size()));
    params += "}}";
    screen_.state = body_check_(params) ? Screen::State::drop_body : Screen::State::drop_text;
    screen_.from = body;
  }
  // The body comes twice: as text ("postData", which nothing reads) and as base64 ("bytes" of
  // each "postDataEntries" entry, the layer's copy).
  constexpr std::string_view kMarkers[] = {"\"postData\":\"", "\"bytes\":\""};
  const std::size_t markers = screen_.state == Screen::State::drop_body ? 2 : 1;
  while (screen_.state != Screen::State::keep && !reader_.dropping()) {
    partial = reader_.partial();
    std::size_t found = std::string_view::npos, length = 0;
    for (std::string_view marker : std::span(kMarkers).first(markers)) {
      const std::size_t at = partial.find(marker, screen_.from);
      if (at < found) found = at, length = marker.size();
    }
    if (found == std::string_view::npos) {
      screen_.from = std::max(screen_.from, partial.size() - std::min(partial.size(), std::size_t{16}));
      return;
    }
    screen_.from = found + length;
    reader_.drop_string(screen_.from);
  }
}

void DevToolsConnection::fail_all(const ProtocolError& error) {
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, handler] : pending) handler(std::unexpected(error));
}

namespace {

// The id of an answer as the engine writes it ({"id":N,...}), or 0 for anything else.
std::uint64_t answer_id(std::string_view text) {
  constexpr std::string_view prefix = "{\"id\":";
  if (!text.starts_with(prefix)) return 0;
  std::uint64_t id = 0;
  std::size_t i = prefix.size();
  for (; i < text.size() && i < prefix.size() + 19 && text[i] >= '0' && text[i] <= '9'; ++i)
    id = id * 10 + (text[i] - '0');
  return i < text.size() && text[i] == ',' ? id : 0;
}

}  // namespace

// An event in the usual shape, read without building a document (every call brings one):
// false when the text is anything else, which then goes through the full parser.
bool DevToolsConnection::dispatch_event(std::string_view text) {
  json_scan::Scanner scan(text);
  std::string_view method, session, params = "{}";
  std::string method_buffer, session_buffer;
  bool has_method = false, has_session = false, has_params = false;
  const bool read = scan.object([&](std::string_view name, json_scan::Scanner& s) {
    if (name == "method") return !std::exchange(has_method, true) && s.string(method, method_buffer);
    if (name == "sessionId") return !std::exchange(has_session, true) && s.string(session, session_buffer);
    if (name == "params") return !std::exchange(has_params, true) && s.peek() == '{' && s.skip_value(&params);
    return name != "id" && s.skip_value();
  });
  if (!read || !scan.at_end() || !has_method) return false;
  if (on_event_) on_event_(method, params, session);
  return true;
}

void DevToolsConnection::dispatch(std::string_view text) {
  // Most answers (to the replies sent on every call) are awaited by nobody: they are dropped
  // without being parsed.
  if (std::uint64_t id = answer_id(text); id != 0 && !pending_.contains(id)) return;
  if (dispatch_event(text)) return;
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;  // not ours to judge; skip it
  auto session_it = message.find("sessionId");
  std::string session =
      session_it != message.end() && session_it->is_string() ? session_it->get<std::string>() : std::string();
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
    auto params = message.find("params");
    const std::string params_text = params != message.end() && params->is_object() ? params->dump() : "{}";
    on_event_(method->get_ref<const std::string&>(), params_text, session);
  }
}

}  // namespace qv::webview
