// What the engine layer keeps of one attached target, and the small helpers its parts share.
// Private to the layer (engine.cpp, targets.cpp, events.cpp, page.cpp).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/webview/engine.h"

namespace qv::webview {

// The engine binding behind window.ipc. The page sees only window.ipc.postMessage.
inline constexpr std::string_view kBinding = "__qvWebviewPostMessage";
// The binding through which the layer's own world of a page's main frame tells that the window
// may have changed (resized, focused, blurred, hidden or shown, its colour scheme). It exists only
// in that world, which the page's own script cannot reach.
inline constexpr std::string_view kWindowBinding = "__qvWebviewWindowChanged";
inline constexpr std::string_view kWindowWorld = "webview window watch";

// One attached target: a page of the program or one of its frames in another process (page !=
// nullptr), or any other target (popups, workers, their frames), which runs without the bridge
// and whose requests to the local hosts are refused.
struct Engine::Session {
  std::string id;
  std::string target_id;
  std::string type;
  Page* page = nullptr;
  std::string main_frame;  // id of the main frame, once committed
  struct Frame {
    std::string url;      // the committed URL
    bool served = false;  // its document is one the client served (see Engine::served_document)
  };
  std::unordered_map<std::string, Frame> frames;  // frame id -> its committed document
  struct Context {
    std::string frame;        // the frame whose document it is
    std::string unique_id;    // the engine's system-unique id, for evaluating in it
    std::string origin;       // its security origin as the engine serialises it
    bool main_world = false;  // the document's own world (not an isolated one)
  };
  std::unordered_map<long, Context> contexts;  // execution context id -> context

  // The main-world context of a frame's document (none: empty).
  ScriptContext document_context(std::string_view frame) const {
    for (const auto& [id, context] : contexts)
      if (context.main_world && context.frame == frame) return {this->id, context.unique_id};
    return {};
  }

  // The page's client, when the target belongs to an open page of the program.
  PageClient* client() const { return page && !page->closed_ ? page->settings_.client : nullptr; }
};

inline EngineError ended_error() { return {EngineError::Kind::engine_ended, "the web engine has ended"}; }

inline EngineError protocol_error(std::string_view method, const ProtocolError& e) {
  return {EngineError::Kind::protocol, "the web engine refused " + std::string(method) + ": " + e.message};
}

inline std::string string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace qv::webview
