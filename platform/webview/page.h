// One page of the engine shown in its own window, as the program sees it: the requests it makes
// to the intercepted hosts, the messages its documents post, the scripts run in it.
#pragma once

#include <chrono>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/webview/devtools.h"
#include "platform/webview/launch.h"

namespace qv::webview {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Names one paused request; answered at most once through Page::respond or Page::fail.
struct RequestToken {
  std::string session;
  std::string request_id;
  friend bool operator==(const RequestToken&, const RequestToken&) = default;
};

// The execution context (a document or frame of a page) that posted a message: replies to the
// message are evaluated there, and nowhere else.
struct ScriptContext {
  std::string session;
  std::string unique_id;  // the engine's system-unique id of the context; empty: none
  friend bool operator==(const ScriptContext&, const ScriptContext&) = default;
};

// A function's source made ready once for Page::call_in (written as the JSON string the engine
// is sent), so that a function called for every reply is not escaped again for each call.
class ScriptFunction {
 public:
  explicit ScriptFunction(std::string_view source);

 private:
  friend class Page;
  std::string json_;
};

// A request that the page made to an intercepted URL, held until it is answered.
struct Request {
  RequestToken token;
  std::string method;
  std::string url;
  Headers headers;   // as the engine sent them, in name order; names in the engine's spelling
  std::string body;  // the request's bytes (empty when it has none)
  // The document that made the request: its frame's main-world context (empty when the engine
  // has not told of one). Scripts for the request's caller run there.
  ScriptContext sender;
  friend bool operator==(const Request&, const Request&) = default;
};

struct Response {
  int status = 200;
  std::string reason;  // "OK"; empty lets the engine pick the standard phrase
  Headers headers;
  std::string body;
};

// The engine window's state, as the engine names it.
enum class WindowMode { normal, minimized, maximized, fullscreen };

// What a script evaluated for its value gave: the value (as JSON), or that the script threw.
struct Evaluation {
  bool threw = false;
  Json value;  // null when the script threw or its value has no JSON form
};

// The engine window's outer rectangle in screen pixels and its state.
struct WindowBounds {
  int left = 0, top = 0, width = 0, height = 0;
  WindowMode state = WindowMode::normal;
};

class Page;
class Engine;

// What a page reports. Called on the engine's thread.
class PageClient {
 public:
  virtual ~PageClient() = default;
  // A request to an intercepted URL. Answer it through page.respond(request.token, ...) or
  // page.fail(request.token), now or later; a request never answered stays pending in the page.
  virtual void on_request(Page& page, Request request) = 0;
  // A request whose body did not come with it (a large one), before the body is read: the client
  // may answer or fail it from its head alone (the body is empty here) and return true, and the
  // body is never read; false reads the body, and on_request follows.
  virtual bool on_request_head(Page&, const Request&) { return false; }
  // Whether a request's head alone decides it, so that its body need not be read at all (asked
  // while a large request still arrives; then on_request follows, with the body left empty).
  // Must answer the same for the same head, and do nothing else.
  virtual bool decided_by_head(const Request&) const { return false; }
  // A text that a document posted through window.ipc.postMessage, with the security origin of
  // the context that posted it as the engine reports it ("https://host[:port]"; "null" for an
  // opaque origin, such as a sandboxed frame's, and for a document at a local host that the
  // client did not serve itself) and that context (see evaluate_in). Both views hold until the
  // client next calls into the engine (which may handle other input meanwhile): copy what is
  // kept beyond that.
  virtual void on_message(Page& page, std::string_view text, std::string_view sender_origin,
                          const ScriptContext& sender) = 0;
  // The main frame committed a new document: whatever the previous document set up with the
  // client (listeners, callbacks) is gone with it.
  virtual void on_document(Page&) {}
  // The window may have changed: its main frame was resized, gained or lost focus, was hidden
  // or shown, or its colour scheme changed. Nothing is said of what changed; the client reads
  // the window when it wants to know. Never called for moves, which the page is not told of.
  virtual void on_window_changed(Page&) {}
  // The page's renderer ended under it (a crash, a kill, out of memory; `status` is the
  // engine's word for it, such as "crashed", "killed" or "oom"): the page shows nothing and
  // runs nothing until it is loaded again (see Page::reload).
  virtual void on_crashed(Page&, std::string_view /*status*/) {}
  // The page is gone (its window was closed, or the engine ended).
  virtual void on_closed(Page& page) = 0;
};

struct PageSettings {
  // Scripts run at the creation of every document, in order, after the layer's own script
  // that defines window.ipc.
  std::vector<std::string> document_scripts;
  // Where the first navigation goes, exactly as given.
  std::string start_url;
  PageClient* client = nullptr;
};

// One page of the engine, shown in its own window; owned by the engine.
class Page {
 public:
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Answers a held request. Must run on the engine's thread.
  void respond(const RequestToken& token, const Response& response);
  // Fails a held request at the engine (the page sees a network error), as for a request the
  // client will never answer.
  void fail(const RequestToken& token);
  // Runs a script in the page's main frame; its result is not awaited.
  void evaluate(std::string_view script);
  // Runs a script in the given context (a message's sender); nothing runs when that context
  // is gone, such as after its frame navigated.
  void evaluate_in(const ScriptContext& context, std::string_view script);
  // Whether the context is still there (its document has not gone).
  bool has_context(const ScriptContext& context) const;
  // Calls `function` in the given context with `arguments`, each a JSON value's text; as for
  // evaluate_in, nothing runs when the context is gone. The engine compiles the same function
  // once however often it is called; it reads each argument as a small script of its own (so
  // for a short value a call costs it more than a short script would).
  void call_in(const ScriptContext& context, const ScriptFunction& function,
               std::initializer_list<std::string_view> arguments);
  // Window placement, through the engine's own window. These wait for the engine's answer.
  std::expected<WindowBounds, EngineError> window_bounds(std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::expected<void, EngineError> set_window_bounds(int left, int top, int width, int height);
  std::expected<void, EngineError> set_window_state(WindowMode state);
  // Makes a world named `name` in the page's main frame, apart from the page's own script, which
  // can neither reach nor alter it; returns its execution context (0 when the engine made none).
  // The world goes with the document: after a navigation, make another. Waits at most `limit`
  // for each answer (other engine input is handled meanwhile).
  std::expected<long, EngineError> make_isolated_world(std::string_view name,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Evaluates `expression` in the execution context `context` (such as an isolated world's) and
  // waits at most `limit` for its value.
  std::expected<Evaluation, EngineError> evaluate_for_value(long context, std::string_view expression,
                                                            std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Loads the page's current document again, with everything installed (as after a crash).
  void reload();
  // Asks the engine to close the page and its window; on_closed follows.
  void close();

  bool closed() const { return closed_; }
  const std::string& target_id() const { return target_id_; }

 private:
  friend class Engine;
  Page(Engine& engine, std::string target_id, std::string session, PageSettings settings)
      : engine_(engine),
        target_id_(std::move(target_id)),
        session_(std::move(session)),
        settings_(std::move(settings)) {}
  std::expected<int, EngineError> window_id();

  Engine& engine_;
  std::string target_id_;
  std::string session_;
  PageSettings settings_;
  bool closed_ = false;
  // The blank page the window opened with is dropped from the history once the start page
  // commits, so that the start page is the first entry, as if the page had opened on it.
  bool blank_in_history_ = true;
  bool resetting_history_ = false;
};

}  // namespace qv::webview
