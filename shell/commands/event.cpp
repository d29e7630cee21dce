/*
 * Keeps the page's event listeners and delivers events to them by evaluating scripts in the web
 * views. A listen call records a listener under a new number and has the page store {target,
 * handlerId} under that number in a window object. emit and emit_to pick the matching listeners
 * and send each web view one script naming their numbers. Records hold their web view weakly: a
 * record whose view is gone is dropped on delivery or by unlisten_all, and has_listener never
 * counts it. The mutex guards only the list, and scripts run after it is released.
 */
#include "shell/commands/event.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/json_literal.h"
#include "shell/bridge/arguments.h"
#include "shell/bridge/json_reader.h"
#include "shell/bridge/reply_scripts.h"
#include "shell/commands/set_support.h"

namespace qv::embedded {
extern const std::string_view event_set_js;
}  // namespace qv::embedded

namespace qv::shell::commands {

namespace {

constexpr std::string_view kListenersFunction = "__internal_unstable_listeners_function_id__";
constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";
constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

constexpr std::array<std::pair<EventTarget::Kind, std::string_view>, 5> kKindNames{{
    {EventTarget::Kind::any, "Any"},
    {EventTarget::Kind::any_label, "AnyLabel"},
    {EventTarget::Kind::window, "Window"},
    {EventTarget::Kind::webview, "Webview"},
    {EventTarget::Kind::webview_window, "WebviewWindow"},
}};

std::string_view kind_name(EventTarget::Kind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  // This return is reached only for a value outside the five listed kinds.
  return "Any";
}

std::expected<std::string, std::string> read_event_name(const bridge::IpcBody& body, std::string_view command) {
  auto event = bridge::read_string_arg(body, command, "event");
  // The name is checked here because it is pasted into page scripts. A type error from reading the
  // argument comes back unchanged.
  if (event && !is_valid_event_name(*event))
    return std::unexpected(bridge::arg_error(command, "event", kInvalidEventName));
  return event;
}

std::expected<EventTarget, std::string> read_target(const bridge::IpcBody& body, std::string_view command) {
  auto value = bridge::arg_value(body, command, "target");
  if (!value) return std::unexpected(std::move(value.error()));
  auto target = EventTarget::from_json(**value);
  if (!target) return std::unexpected(bridge::arg_error(command, "target", target.error()));
  return target;
}

}  // namespace

nlohmann::json EventTarget::to_json() const {
  nlohmann::json json{{"kind", kind_name(kind)}};
  // Any carries no label in its JSON. Every other kind carries one, even when it is empty.
  if (kind != Kind::any) json["label"] = label;
  return json;
}

std::expected<EventTarget, std::string> EventTarget::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(bridge::invalid_type(value, "an event target"));
  auto kind = value.find("kind");
  if (kind == value.end()) return std::unexpected(std::string("missing field `kind`"));
  if (!kind->is_string()) return std::unexpected(bridge::invalid_type(*kind, "a string"));
  const std::string& name = kind->get_ref<const std::string&>();
  for (const auto& [k, known] : kKindNames) {
    if (name != known) continue;
    // Any ignores any label sent with it. A kind name that matches nothing gets the error after
    // the loop.
    if (k == Kind::any) return EventTarget{};
    auto label = value.find("label");
    if (label == value.end()) return std::unexpected(std::string("missing field `label`"));
    if (!label->is_string()) return std::unexpected(bridge::invalid_type(*label, "a string"));
    return EventTarget{k, label->get<std::string>()};
  }
  return std::unexpected("unknown variant `" + name +
                         "`, expected one of `Any`, `AnyLabel`, `Window`, `Webview`, `WebviewWindow`");
}

bool target_matches(const EventTarget& listener, const EventTarget& emitted) {
  using Kind = EventTarget::Kind;
  // Any on either side matches every label, so a listener for Any hears an event emitted to Window
  // "main".
  if (listener.kind == Kind::any || emitted.kind == Kind::any) return true;
  if (listener.label != emitted.label) return false;
  // From here on the labels agree, so AnyLabel "main" hears both Webview "main" and WebviewWindow
  // "main".
  if (listener.kind == Kind::any_label || emitted.kind == Kind::any_label) return true;
  // Same kind and same label match: Window "a" hears Window "a". Window "a" does not hear Webview
  // "a" unless one of the two sides is WebviewWindow.
  if (listener.kind == emitted.kind) return true;
  // A window together with its web view is both a window and a web view.
  return listener.kind == Kind::webview_window || emitted.kind == Kind::webview_window;
}

bool is_valid_event_name(std::string_view event) {
  // An empty name passes, because all_of holds when there are no characters.
  return std::ranges::all_of(event, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::string event_set_script() { return std::string(embedded::event_set_js); }

std::string listen_script(std::string_view event, const EventTarget& target, std::uint32_t handler,
                          std::uint32_t event_id) {
  std::string script = "(function () { const name = '";
  script += kListenersObject;
  // The window property is defined once. A defineProperty with only a value makes it non-writable
  // and non-configurable, so later page scripts cannot replace the table.
  script += "'; if (!Object.prototype.hasOwnProperty.call(window, name)) { Object.defineProperty(window, name, "
            "{ value: Object.create(null) }); } const listeners = window[name]; const event = ";
  // The event name goes in as a JSON string literal and the numbers as decimal text, so no
  // argument text is pasted into the script unquoted.
  script += text::json_string(event);
  script += "; if (!(event in listeners)) { listeners[event] = Object.create(null); } "
            "Object.defineProperty(listeners[event], ";
  script += std::to_string(event_id);
  script += ", { value: { target: ";
  script += bridge::write_json(target.to_json());
  script += ", handlerId: ";
  script += std::to_string(handler);
  // configurable: true is what lets the delete in unlisten_script remove the record. A
  // non-configurable property would survive that delete.
  script += " }, configurable: true }); })()";
  return script;
}

std::string unlisten_script(std::string_view event, std::uint32_t event_id) {
  std::string script = "(function () { const listeners = window['";
  script += kListenersObject;
  // The script checks for the table and for the event entry, so it does nothing when the page
  // never recorded the listener.
  script += "']; const entry = listeners && listeners[";
  script += text::json_string(event);
  script += "]; if (entry) { delete entry[";
  script += std::to_string(event_id);
  script += "]; } })()";
  return script;
}

std::uint32_t EventSet::listen(const std::shared_ptr<bridge::WebView>& webview, std::string event, EventTarget target,
                               std::uint32_t handler) {
  std::uint32_t id;
  {
    std::lock_guard lock(lock_);
    // Numbers start at 1 and rise by one with each listen across all web views, so a number
    // identifies one listener in the whole set.
    id = ++next_id_;
    listeners_.push_back(Listener{event, target, id, handler, webview});
  }
  // The page holds the record before any event can be delivered to it: both scripts run in order.
  if (webview) webview->evaluate_script(listen_script(event, target, handler, id));
  return id;
}

void EventSet::unlisten(const std::shared_ptr<bridge::WebView>& webview, std::string_view event, std::uint32_t id) {
  {
    std::lock_guard lock(lock_);
    // Only the caller's own: another document cannot take a listener away by its number.
    std::erase_if(listeners_,
                  [&](const Listener& l) { return l.id == id && l.event == event && l.webview.lock() == webview; });
  }
  // The page is told to forget the number even when no record of this view matched, for example
  // when the number belongs to another view.
  if (webview) webview->evaluate_script(unlisten_script(event, id));
}

void EventSet::unlisten_all(const bridge::WebView& webview) {
  std::lock_guard lock(lock_);
  std::erase_if(listeners_, [&](const Listener& l) {
    // Expired records of any view are removed too, so this call also clears records left behind by
    // closed views.
    auto held = l.webview.lock();
    return !held || held.get() == &webview;
  });
}

void EventSet::emit(std::string_view event, std::string_view payload_json) { deliver(nullptr, event, payload_json); }

void EventSet::emit_to(const EventTarget& target, std::string_view event, std::string_view payload_json) {
  deliver(&target, event, payload_json);
}

bool EventSet::has_listener(std::string_view event, const EventTarget& target) const {
  std::lock_guard lock(lock_);
  return std::ranges::any_of(listeners_, [&](const Listener& l) {
    // Records of dead views are not counted. Because this method is const it cannot remove them;
    // deliver does that.
    return l.event == event && target_matches(l.target, target) && !l.webview.expired();
  });
}

void EventSet::deliver(const EventTarget* target, std::string_view event, std::string_view payload_json) {
  // One script per web view, naming its listeners in registration order.
  std::vector<std::pair<std::shared_ptr<bridge::WebView>, nlohmann::json>> batches;
  {
    std::lock_guard lock(lock_);
    // Removing dead records first keeps the list from growing as views close.
    std::erase_if(listeners_, [](const Listener& l) { return l.webview.expired(); });
    for (const Listener& l : listeners_) {
      if (l.event != event || (target && !target_matches(l.target, *target))) continue;
      auto webview = l.webview.lock();
      if (!webview) continue;
      // A linear search keyed by web view keeps each view's numbers together in registration
      // order. Example: listeners 3 (view A), 5 (view B) and 7 (view A) of "save" give A the array
      // [3,7] and B the array [5].
      auto batch = std::ranges::find_if(batches, [&](const auto& b) { return b.first == webview; });
      if (batch == batches.end()) batch = batches.insert(batches.end(), {webview, nlohmann::json::array()});
      batch->second.push_back(l.id);
    }
  }
  // These scripts run after the lock is released. The shared pointers in the batches keep each
  // view alive until its script is handed over.
  for (const auto& [webview, ids] : batches) {
    webview->evaluate_script(bridge::format_event_script(kListenersFunction, event, payload_json, ids.dump()));
  }
}

namespace {

CommandResult listen(EventSet& events, const bridge::CommandCall& call) {
  auto event = read_event_name(call.body, call.command);
  if (!event) return std::unexpected(std::move(event.error()));
  auto target = read_target(call.body, call.command);
  if (!target) return std::unexpected(std::move(target.error()));
  auto handler = bridge::read_u32_arg(call.body, call.command, "handler");
  if (!handler) return std::unexpected(std::move(handler.error()));
  // The reply is the new event number, which the page later passes back to unlisten as "eventId".
  return json_result(events.listen(call.webview, std::move(*event), std::move(*target), *handler));
}

CommandResult unlisten(EventSet& events, const bridge::CommandCall& call) {
  auto event = read_event_name(call.body, call.command);
  if (!event) return std::unexpected(std::move(event.error()));
  auto id = bridge::read_u32_arg(call.body, call.command, "eventId");
  if (!id) return std::unexpected(std::move(id.error()));
  events.unlisten(call.webview, *event, *id);
  return json_result(nullptr);
}

// "emit", and with a target "emit_to".
template <bool with_target>
CommandResult emit(EventSet& events, const bridge::CommandCall& call) {
  std::optional<EventTarget> target;
  if (with_target) {
    // The target is read before the event name, so a call that is wrong in both reports the target
    // error.
    auto read = read_target(call.body, call.command);
    if (!read) return std::unexpected(std::move(read.error()));
    target = std::move(*read);
  }
  auto event = read_event_name(call.body, call.command);
  if (!event) return std::unexpected(std::move(event.error()));
  auto payload = bridge::optional_arg_value(call.body, call.command, "payload");  // absent means null
  if (!payload) return std::unexpected(std::move(payload.error()));
  // An absent payload and a null payload both go out as the text null. Any other payload is
  // serialized again from the parsed body.
  const std::string payload_json = *payload ? bridge::write_json(**payload) : "null";
  if (target) events.emit_to(*target, *event, payload_json);
  else events.emit(*event, payload_json);
  return json_result(nullptr);
}

}  // namespace

bridge::CommandSet event_command_set(std::shared_ptr<EventSet> events) {
  return bridge::CommandSet{
      .name = "event",
      .commands =
          {
              {"listen", answer(events, listen)},
              {"unlisten", answer(events, unlisten)},
              {"emit", answer(events, emit<false>)},
              {"emit_to", answer(events, emit<true>)},
          },
      .page_script = event_set_script(),
  };
}

}  // namespace qv::shell::commands
