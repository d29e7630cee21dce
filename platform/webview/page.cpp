/*
 * Sends the engine's protocol messages on behalf of one page through the shared Engine, whose
 * connection, session table and ended flag the methods read. Answering requests, running scripts,
 * reloading and closing are sent without waiting. Window placement, isolated worlds and evaluating
 * for a value go through engine_.call, which waits for the answer and returns either the answer or
 * an EngineError. Most of these methods first check closed_ and the engine's ended flag.
 */
#include "platform/webview/page.h"

#include <utility>

#include "platform/text/json_literal.h"
#include "platform/webview/base64.h"
#include "platform/webview/session.h"

namespace qv::webview {

using text::append_json_string;

void Page::respond(const RequestToken& token, const Response& response) {
  // Once the engine has ended, an answer is dropped silently and the token is not marked as
  // served.
  if (engine_.ended_) return;
  engine_.served_document(token);
  // Written straight out: this runs for every request the page makes to the layer.
  std::string params;
  // The body is base64-encoded, so about four characters go out for every three bytes: a 300-byte
  // body reserves 400. This is only a size hint.
  params.reserve(160 + token.request_id.size() + response.body.size() / 3 * 4 + response.headers.size() * 48);
  params.append("{\"requestId\":");
  append_json_string(params, token.request_id);
  params.append(",\"responseCode\":").append(std::to_string(response.status));
  params.append(",\"responseHeaders\":[");
  for (std::size_t i = 0; i < response.headers.size(); ++i) {
    params.append(i == 0 ? "{\"name\":" : ",{\"name\":");
    append_json_string(params, response.headers[i].first);
    params.append(",\"value\":");
    append_json_string(params, response.headers[i].second);
    params.push_back('}');
  }
  params.append("],\"body\":\"");
  base64_append(params, response.body);
  params.push_back('"');
  if (!response.reason.empty()) {
    params.append(",\"responsePhrase\":");
    append_json_string(params, response.reason);
  }
  params.push_back('}');
  // When the engine takes the answer to hold for later, nothing is sent here. Otherwise it goes
  // out at once on the request's own session.
  if (engine_.hold_start_answer(token.session, "Fetch.fulfillRequest", params)) return;
  engine_.connection_.send_text("Fetch.fulfillRequest", params, token.session);
}

void Page::fail(const RequestToken& token) { engine_.fail_request(token.session, token.request_id); }

// Always targets the page's own session, so the script runs in the main frame's current document,
// whichever that is.
void Page::evaluate(std::string_view script) {
  if (closed_ || engine_.ended_) return;
  std::string params;
  params.reserve(script.size() + 32);
  params.append("{\"expression\":");
  append_json_string(params, script);
  params.push_back('}');
  engine_.connection_.send_text("Runtime.evaluate", params, session_);
}

bool Page::has_context(const ScriptContext& context) const {
  // The session must still be attached and belong to this page, and the unique id must still be
  // listed among that session's contexts; the search is linear.
  if (closed_ || engine_.ended_ || context.unique_id.empty()) return false;
  auto session = engine_.sessions_.find(context.session);
  if (session == engine_.sessions_.end() || session->second->page != this) return false;
  for (const auto& [id, known] : session->second->contexts)
    if (known.unique_id == context.unique_id) return true;
  return false;
}

void Page::evaluate_in(const ScriptContext& context, std::string_view script) {
  if (closed_ || engine_.ended_ || context.unique_id.empty()) return;
  // A context that is gone (its frame navigated or was removed) takes nothing: the engine
  // refuses an unknown id, and a session that has detached is not written to at all.
  auto session = engine_.sessions_.find(context.session);
  if (session == engine_.sessions_.end() || session->second->page != this) return;
  std::string params;
  params.reserve(script.size() + context.unique_id.size() + 48);
  params.append("{\"expression\":");
  append_json_string(params, script);
  params.append(",\"uniqueContextId\":");
  append_json_string(params, context.unique_id);
  params.push_back('}');
  engine_.connection_.send_text("Runtime.evaluate", params, context.session);
}

ScriptFunction::ScriptFunction(std::string_view source) { append_json_string(json_, source); }

void Page::call_in(const ScriptContext& context, const ScriptFunction& function,
                   std::initializer_list<std::string_view> arguments) {
  if (closed_ || engine_.ended_ || context.unique_id.empty()) return;
  auto session = engine_.sessions_.find(context.session);
  if (session == engine_.sessions_.end() || session->second->page != this) return;
  std::string params;
  // The extra 12 per argument covers the `,{"value":` and `}` written around it.
  std::size_t size = function.json_.size() + context.unique_id.size() + 64;
  for (std::string_view argument : arguments) size += argument.size() + 12;
  params.reserve(size);
  // The function source is already a JSON string. Arguments are appended raw, so each must be
  // valid JSON text, for example {"1", "\"a\""} gives [{"value":1},{"value":"a"}].
  params.append("{\"functionDeclaration\":").append(function.json_);
  params.append(",\"uniqueContextId\":");
  append_json_string(params, context.unique_id);
  params.append(",\"arguments\":[");
  bool first = true;
  for (std::string_view argument : arguments) {
    // std::exchange yields true only for the first argument, so only that one is written without a
    // leading comma.
    params.append(std::exchange(first, false) ? "{\"value\":" : ",{\"value\":").append(argument).push_back('}');
  }
  params.append("]}");
  engine_.connection_.send_text("Runtime.callFunctionOn", params, context.session);
}

void Page::reload() {
  if (closed_ || engine_.ended_) return;
  engine_.connection_.send("Page.reload", Json::object(), session_);
}

void Page::close() {
  if (closed_ || engine_.ended_) return;
  // Sent without a session, to the engine itself. The page is marked closed only later, when the
  // engine reports it.
  engine_.connection_.send("Target.closeTarget", {{"targetId", target_id_}});
}

std::expected<int, EngineError> Page::window_id() {
  auto r = engine_.call("Browser.getWindowForTarget", {{"targetId", target_id_}});
  if (!r) return std::unexpected(r.error());
  // An answer that lacks windowId gives 0.
  return r->value("windowId", 0);
}

std::expected<WindowBounds, EngineError> Page::window_bounds(std::chrono::milliseconds limit) {
  auto r = engine_.call("Browser.getWindowForTarget", {{"targetId", target_id_}}, {}, limit);
  if (!r) return std::unexpected(r.error());
  const Json& b = r->value("bounds", Json::object());
  // A missing bounds object leaves every field at 0, and any state other than the three named ones
  // reads as normal.
  WindowBounds out{b.value("left", 0), b.value("top", 0), b.value("width", 0), b.value("height", 0)};
  std::string state = string_member(b, "windowState");
  out.state = state == "minimized"    ? WindowMode::minimized
              : state == "maximized"  ? WindowMode::maximized
              : state == "fullscreen" ? WindowMode::fullscreen
                                      : WindowMode::normal;
  return out;
}

std::expected<void, EngineError> Page::set_window_bounds(int left, int top, int width, int height) {
  auto id = window_id();
  if (!id) return std::unexpected(id.error());
  // A window must be in the normal state before its rectangle can change.
  auto normal = engine_.call("Browser.setWindowBounds", {{"windowId", *id}, {"bounds", {{"windowState", "normal"}}}});
  if (!normal) return std::unexpected(normal.error());
  auto r = engine_.call(
      "Browser.setWindowBounds",
      {{"windowId", *id}, {"bounds", {{"left", left}, {"top", top}, {"width", width}, {"height", height}}}});
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<long, EngineError> Page::make_isolated_world(std::string_view name, std::chrono::milliseconds limit) {
  // A closed page fails at once with engine_ended, before anything is sent.
  if (closed_) return std::unexpected(EngineError{EngineError::Kind::engine_ended, "the page is closed"});
  auto tree = engine_.call("Page.getFrameTree", Json::object(), session_, limit);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const Json& frame = (*tree)["frameTree"]["frame"];
  if (!frame.contains("id") || !frame["id"].is_string())
    return std::unexpected(EngineError{EngineError::Kind::protocol, "the page has no main frame"});
  auto world =
      engine_.call("Page.createIsolatedWorld", {{"frameId", frame["id"]}, {"worldName", name}}, session_, limit);
  if (!world) return std::unexpected(std::move(world.error()));
  // Each of the two calls waits up to `limit` on its own, so the whole can take about twice
  // `limit`.
  return world->value("executionContextId", 0L);
}

std::expected<Evaluation, EngineError> Page::evaluate_for_value(long context, std::string_view expression,
                                                                std::chrono::milliseconds limit) {
  if (closed_) return std::unexpected(EngineError{EngineError::Kind::engine_ended, "the page is closed"});
  auto r = engine_.call("Runtime.evaluate",
                        {{"expression", expression}, {"contextId", context}, {"returnByValue", true}}, session_, limit);
  if (!r) return std::unexpected(std::move(r.error()));
  if (r->contains("exceptionDetails")) return Evaluation{true, nullptr};
  // returnByValue asks the engine for the result as JSON; a script that threw reports only that it
  // threw, with a null value.
  return Evaluation{false, (*r)["result"]["value"]};
}

std::expected<void, EngineError> Page::set_window_state(WindowMode state) {
  auto id = window_id();
  if (!id) return std::unexpected(id.error());
  // Indexed by the WindowMode value, so this order must match the enum's order: normal, minimized,
  // maximized, fullscreen.
  static constexpr const char* names[] = {"normal", "minimized", "maximized", "fullscreen"};
  auto r = engine_.call("Browser.setWindowBounds",
                        {{"windowId", *id}, {"bounds", {{"windowState", names[static_cast<int>(state)]}}}});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace qv::webview
