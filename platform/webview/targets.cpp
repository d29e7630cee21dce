// Targets: attaching every target the engine makes, the set-up of the program's pages, their
// frames and execution contexts, and their history.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/json_literal.h"
#include "platform/webview/engine.h"
#include "platform/webview/session.h"

namespace qv::embedded {
extern const std::string_view post_message_js;
extern const std::string_view window_watch_js;
}  // namespace qv::embedded

namespace qv::webview {
namespace {

// Fills every `placeholder` in a script with `value`.
std::string filled(std::string_view script, std::string_view placeholder, std::string_view value) {
  std::string out;
  out.reserve(script.size() + value.size());
  for (std::size_t from = 0;;) {
    const std::size_t at = script.find(placeholder, from);
    out.append(script.substr(from, at - from));
    if (at == std::string_view::npos) return out;
    out.append(value);
    from = at + placeholder.size();
  }
}

// Defines window.ipc over the binding named in session.h.
const std::string& post_message_script() {
  static const std::string script =
      filled(embedded::post_message_js, "__TEMPLATE_binding__", text::json_string(kBinding));
  return script;
}

// Tells the layer of the window's changes through the window binding (an identifier in its world).
const std::string& window_watch_script() {
  static const std::string script = filled(embedded::window_watch_js, "__TEMPLATE_window_binding__", kWindowBinding);
  return script;
}

constexpr auto kInstallLimit = std::chrono::seconds(30);

}  // namespace

void Engine::on_event(std::string_view method, const Json& params, std::string_view session_id) {
  if (method == "Target.attachedToTarget") return on_attached(params, session_id);
  if (method == "Target.targetCrashed") return on_crashed(params);

  if (method == "Target.detachedFromTarget" || method == "Target.targetDestroyed") {
    std::string target = string_member(params, "targetId");
    std::string detached = string_member(params, "sessionId");
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      Session& s = *it->second;
      if (s.id == detached || (!target.empty() && s.target_id == target)) {
        if (s.page && s.type == "page") close_page(*s.page);
        // What was followed for its frames and its held document requests goes with it.
        for (const auto& [frame, document] : s.frames) navigating_.erase(frame);
        std::erase_if(document_requests_, [&](const auto& held) { return held.first.starts_with(s.id + '\n'); });
        std::erase(unclaimed_pages_, s.id);
        if (held_starts_.erase(s.id) > 0) run_held_workers();
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
    return;
  }

  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return;
  Session& session = *found->second;
  if (method == "Page.frameStartedNavigating") {
    // A navigation to another document: its id is the one its document commits with.
    std::string type = string_member(params, "navigationType");
    std::string navigation = string_member(params, "loaderId");
    if (type != "sameDocument" && type != "historySameDocument" && !navigation.empty())
      navigating_[string_member(params, "frameId")] = std::move(navigation);
  } else if (method == "Page.frameNavigated") {
    const Json& frame = params.value("frame", Json::object());
    std::string frame_id = string_member(frame, "id");
    Session::Frame& document = session.frames[frame_id];
    document.url = string_member(frame, "url") + string_member(frame, "urlFragment");
    document.served =
        std::ranges::find(served_navigations_, string_member(frame, "loaderId")) != served_navigations_.end();
    if (!frame.contains("parentId")) {
      session.main_frame = std::move(frame_id);
      drop_blank_from_history(session);
      if (PageClient* client = session.client()) client->on_document(*session.page);
    }
  } else if (method == "Page.domContentEventFired" || method == "Page.loadEventFired") {
    drop_blank_from_history(session);  // again, when the engine was mid-swap at the commit
  } else if (method == "Page.navigatedWithinDocument") {
    // The same document at another URL: it stays served or not.
    session.frames[string_member(params, "frameId")].url = string_member(params, "url");
  } else if (method == "Page.frameDetached") {
    std::string frame = string_member(params, "frameId");
    session.frames.erase(frame);
    navigating_.erase(frame);
  } else if (method == "Runtime.executionContextCreated") {
    const Json& context = params.value("context", Json::object());
    const Json& aux = context.value("auxData", Json::object());
    if (context.contains("id") && context["id"].is_number_integer())
      session.contexts[context["id"].get<long>()] = {string_member(aux, "frameId"), string_member(context, "uniqueId"),
                                                     string_member(context, "origin"), aux.value("isDefault", false)};
  } else if (method == "Runtime.executionContextDestroyed") {
    if (params.contains("executionContextId") && params["executionContextId"].is_number_integer())
      session.contexts.erase(params["executionContextId"].get<long>());
  } else if (method == "Runtime.executionContextsCleared") {
    session.contexts.clear();
  }
}

void Engine::on_attached(const Json& params, std::string_view parent_session) {
  auto owned = std::make_unique<Session>();
  Session& session = *owned;
  session.id = string_member(params, "sessionId");
  const Json& info = params.value("targetInfo", Json::object());
  session.target_id = string_member(info, "targetId");
  session.type = string_member(info, "type");
  if (session.id.empty()) return;
  sessions_[session.id] = std::move(owned);

  auto parent = sessions_.find(parent_session);
  Page* parent_page = parent != sessions_.end() ? parent->second->page : nullptr;

  if (session.type == "iframe" && parent_page) {
    // A frame of one of the program's pages running in a process of its own: it gets the same
    // bridge.
    session.page = parent_page;
    install(session, [](auto) {});
    return;
  }
  const bool opened_by_page = !string_member(info, "openerId").empty() || !string_member(info, "openerFrameId").empty();
  if (session.type == "page" && parent_session.empty() && !opened_by_page) {
    if (pages_expected_ > 0) {
      // The app window, or one open_page asked for: held paused until open_page installs the
      // bridge in it.
      --pages_expected_;
      unclaimed_pages_.push_back(session.id);
      return;
    }
    // A window the program did not ask for, such as the one a second start of the program
    // hands to this engine: it is no page of the program, and is not left paused.
    connection_.send("Target.closeTarget", {{"targetId", session.target_id}});
    return;
  }
  guard(session);
}

void Engine::on_crashed(const Json& params) {
  // Only a page's own renderer matters here: a frame in another process that crashes leaves
  // its page running.
  std::string target = string_member(params, "targetId");
  for (auto& [id, session] : sessions_) {
    if (session->target_id != target || session->type != "page") continue;
    if (PageClient* client = session->client()) client->on_crashed(*session->page, string_member(params, "status"));
    return;
  }
}

void Engine::guard(Session& session) {
  // Anything else (pages opened by a page, their frames, workers of every kind) runs without
  // the bridge: a window the shell did not make is no page of the shell. It stays attached, so
  // that its requests to the local hosts are held and refused, never sent to the network; so do
  // the targets it makes in turn. A target that has no such domain refuses the command and
  // runs all the same.
  if (!local_patterns_.empty()) connection_.send("Fetch.enable", {{"patterns", local_patterns_}}, session.id);
  connection_.send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                   session.id);
  // A service worker may answer a start document itself, which no request interception sees: it
  // starts only once no start document is held.
  if (session.type == "service_worker" && !held_starts_.empty()) return held_workers_.push_back(session.id);
  connection_.send("Runtime.runIfWaitingForDebugger", Json::object(), session.id);
}

void Engine::install(Session& session, std::function<void(std::expected<void, EngineError>)> done, bool hold_start) {
  const PageSettings& settings = session.page->settings_;

  struct Pending {
    int left = 0;
    std::optional<EngineError> error;
    std::function<void(std::expected<void, EngineError>)> done;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  const std::string id = session.id;
  auto step = [this, pending, id](std::string method, Json params) {
    ++pending->left;
    connection_.send(method, std::move(params), id, [pending, method](DevToolsConnection::Result r) {
      if (!r && !pending->error) pending->error = protocol_error(method, r.error());
      if (--pending->left == 0) {
        if (pending->error) pending->done(std::unexpected(*pending->error));
        else pending->done({});
      }
    });
  };
  // The order matters: requests are held and the scripts and binding are in place before the
  // target is let run. The commands go out together; the engine handles them in order.
  // `done` runs once the renderer has answered every command it handles: only then has the engine
  // kept their effect for a document that commits in another renderer (see open_page). The
  // commands after them are the engine's own and take effect as they arrive, so nothing waits
  // for their answers.
  step("Page.enable", Json::object());
  step("Runtime.enable", Json::object());
  if (hold_start) {
    // Every document's response is held too, until release_start puts the local hosts' patterns
    // back: the start page loads meanwhile but does not commit.
    Json patterns = local_patterns_;
    patterns.push_back({{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}});
    step("Fetch.enable", {{"patterns", std::move(patterns)}});
  } else if (!local_patterns_.empty()) {
    step("Fetch.enable", {{"patterns", local_patterns_}});
  }
  step("Page.addScriptToEvaluateOnNewDocument", {{"source", post_message_script()}});
  for (const auto& script : settings.document_scripts)
    step("Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
  step("Runtime.addBinding", {{"name", kBinding}});
  if (session.type == "page") {
    // The window's own changes are told by events in a world of the layer's own, not polled.
    step("Runtime.addBinding", {{"name", kWindowBinding}, {"executionContextName", kWindowWorld}});
    step("Page.addScriptToEvaluateOnNewDocument", {{"source", window_watch_script()}, {"worldName", kWindowWorld}});
  }
  connection_.send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                   id);
  connection_.send("Runtime.runIfWaitingForDebugger", Json::object(), id);
}

std::expected<Page*, EngineError> Engine::open_page(PageSettings settings) {
  if (ended_) return std::unexpected(ended_error());
  if (unclaimed_pages_.empty() && pages_.empty()) {
    // The app window appears on its own shortly after the engine starts.
    pump_until([&] { return !unclaimed_pages_.empty(); }, kInstallLimit);
  } else if (unclaimed_pages_.empty()) {
    ++pages_expected_;
    auto created = call("Target.createTarget", {{"url", "about:blank"}, {"newWindow", true}});
    if (!created) {
      --pages_expected_;
      return std::unexpected(created.error());
    }
    pump_until([&] { return !unclaimed_pages_.empty(); }, kInstallLimit);
  }
  if (unclaimed_pages_.empty()) {
    if (ended_) return std::unexpected(failure_before_use());
    return std::unexpected(EngineError{EngineError::Kind::launch_failed, "the web engine opened no window"});
  }
  Session& session = *sessions_.at(unclaimed_pages_.front());
  unclaimed_pages_.pop_front();

  pages_.push_back(std::unique_ptr<Page>(new Page(*this, session.target_id, session.id, std::move(settings))));
  Page& page = *pages_.back();
  session.page = &page;

  // The start page loads at once, beside the set-up, but commits only once the renderer of the
  // blank page has answered the scripts, the bindings and the domains it handles. The engine
  // keeps their effect for the target only from that answer on; the start page commits in a
  // renderer of its own, which is given what the engine has kept by then. Committed before that
  // answer (one start in twenty on a quiet machine, most starts on a loaded one: the start-up
  // stress suite catches it), the first document runs without the bridge. So the start
  // document's response, or the program's own answer for a page of a local host, is held until
  // the answers are in. The engine's own commands (request interception, attaching, letting the
  // target run, navigating) act in the browser in the order they arrive and are not waited for.
  // Answers that come after a wait gave up land in the shared state, not in a gone stack frame.
  auto installed = std::make_shared<std::optional<std::expected<void, EngineError>>>();
  held_starts_[session.id];
  install(
      session,
      [this, installed, id = session.id, &page](std::expected<void, EngineError> r) {
        // A page given up on never shows a document without its set-up.
        if (r && !page.closed_) release_start(id);
        *installed = std::move(r);
      },
      true);
  connection_.send("Page.navigate", {{"url", page.settings_.start_url}}, page.session_);
  if (!pump_until([&] { return installed->has_value(); }, kInstallLimit)) {
    page.closed_ = true;
    return std::unexpected(ended_ ? failure_before_use()
                                  : EngineError{EngineError::Kind::protocol, "the web engine did not set up the page"});
  }
  if (!**installed) {
    page.closed_ = true;
    return std::unexpected((*installed)->error());
  }
  return &page;
}

void Engine::release_start(const std::string& session) {
  auto held = held_starts_.find(session);
  if (held == held_starts_.end()) return;
  auto commands = std::move(held->second);
  held_starts_.erase(held);
  for (auto& [method, params] : commands) connection_.send_text(method, params, session);
  // No later document is held.
  if (local_patterns_.empty()) connection_.send("Fetch.disable", Json::object(), session);
  else connection_.send("Fetch.enable", {{"patterns", local_patterns_}}, session);
  run_held_workers();
}

void Engine::run_held_workers() {
  if (!held_starts_.empty()) return;
  for (const auto& worker : held_workers_)
    if (sessions_.contains(worker)) connection_.send("Runtime.runIfWaitingForDebugger", Json::object(), worker);
  held_workers_.clear();
}

// Keeps the program's answer to a request of a page whose start document is held: the only
// request such a page makes is that document's.
bool Engine::hold_start_answer(std::string_view session, std::string_view method, std::string& params) {
  if (held_starts_.empty()) return false;
  auto held = held_starts_.find(session);
  if (held == held_starts_.end()) return false;
  held->second.emplace_back(method, std::move(params));
  return true;
}

void Engine::drop_blank_from_history(Session& session) {
  Page* page = session.page;
  if (!page || !page->blank_in_history_ || page->resetting_history_ || session.type != "page") return;
  // Only once a page other than the blank one has committed in the main frame.
  auto main = session.frames.find(session.main_frame);
  if (main == session.frames.end() || main->second.url == kBlankPageUrl || main->second.url == "about:blank") return;
  page->resetting_history_ = true;
  connection_.send("Page.resetNavigationHistory", Json::object(), session.id, [page](DevToolsConnection::Result r) {
    page->resetting_history_ = false;
    if (r) page->blank_in_history_ = false;
  });
}

void Engine::close_page(Page& page) {
  if (page.closed_) return;
  page.closed_ = true;
  if (page.settings_.client) page.settings_.client->on_closed(page);
}

}  // namespace qv::webview
