#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/webview/framing.h"

namespace qv::webview {

using Json = nlohmann::json;

// An error answer of the engine to one command.
struct ProtocolError {
  long code = 0;
  std::string message;
};

// The client side of the engine's debugging protocol over a pair of pipes: commands with
// numeric ids whose answers come back by id, events, and flattened sessions (every message
// may carry a "sessionId"; the browser's own session has none).
class DevToolsConnection {
 public:
  using Result = std::expected<Json, ProtocolError>;
  using ResultHandler = std::function<void(Result)>;
  // method, the params object's JSON text ("{}" when absent), session id ("" for the browser
  // session). The text is checked JSON; a handler parses only what it needs.
  using EventHandler = std::function<void(std::string_view, std::string_view, std::string_view)>;

  DevToolsConnection(int to_engine, int from_engine) : to_(to_engine), from_(from_engine) {}

  void set_event_handler(EventHandler handler) { on_event_ = std::move(handler); }

  // A request paused with a large body (Fetch.requestPaused) is looked at while it arrives, before
  // its body: `check` gets the event's params without the body (the request's members up to its
  // body, closed) and answers whether the body can be dropped unread. The event then comes
  // whole, with its body empty, and the body is never held. For requests that are refused from
  // their head alone. (Every large request's second copy of its body, as text, is dropped.)
  using BodyCheck = std::function<bool(std::string_view params)>;
  void set_body_check(BodyCheck check) { body_check_ = std::move(check); }

  // Sends a command; `done` (optional) runs with its answer when it comes. Returns the id.
  // A failed write (the engine has gone) is reported when reading sees the end.
  std::uint64_t send(std::string_view method, Json params, std::string_view session = {}, ResultHandler done = {});
  // The same with the params already written as one JSON object's text (for the messages sent
  // on every call, which need no document built and then written out).
  std::uint64_t send_text(std::string_view method, std::string_view params_json, std::string_view session = {},
                          ResultHandler done = {});

  enum class ReadStatus { more, ended };
  // Reads what the pipe holds now (non-blocking) and dispatches every whole message.
  ReadStatus read_available();

  // Answers that are still awaited.
  std::size_t awaiting() const { return pending_.size(); }

  // Drops every awaited answer with the given error (used when the engine has ended).
  void fail_all(const ProtocolError& error);

 private:
  void dispatch(std::string_view text);
  bool dispatch_event(std::string_view text);
  void write_out();
  void screen_partial();

  int to_;
  int from_;
  bool write_failed_ = false;
  std::uint64_t next_id_ = 1;
  FrameReader reader_;
  std::unordered_map<std::uint64_t, ResultHandler> pending_;
  EventHandler on_event_;
  BodyCheck body_check_;
  int trims_ = 0;  // after a large message: give freed memory back now, and once more at the next read
  // What is known of the message still arriving.
  struct Screen {
    // drop_text: the body's copy as text is dropped (the layer reads the base64 entries);
    // drop_body: both copies are.
    enum class State { undecided, keep, drop_text, drop_body } state = State::undecided;
    std::size_t from = 0;  // where the next body string is looked for in it
  } screen_;
  std::string out_;
};

}  // namespace qv::webview
