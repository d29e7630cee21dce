// The event command set ("plugin:event|listen", "unlisten", "emit", "emit_to") and the shell's
// event delivery to the page's listeners.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"
#include "shell/bridge/web_view_interface.h"

namespace qv::shell::commands {

// Who an event is for, or whose events a listener hears.
struct EventTarget {
  enum class Kind { any, any_label, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;  // empty for `any`

  static EventTarget any() { return {}; }
  static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }

  // {"kind":"Any"} or {"kind":"<Kind>","label":"<label>"}
  nlohmann::json to_json() const;
  // The error is the message part of an argument error.
  static std::expected<EventTarget, std::string> from_json(const nlohmann::json& value);

  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Whether a listener registered for `listener` hears an event emitted to `emitted`.
bool target_matches(const EventTarget& listener, const EventTarget& emitted);

// Event names are written into page scripts, so only these characters are accepted:
// ASCII letters and digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view event);

// The registered listeners of every web view and the set's commands. Thread-safe; page scripts
// are evaluated outside the lock. A listener belongs to the web view it was registered through
// (a transport hands the calling document's side of the web view): its record, its events and
// its removal are that view's alone, and a view that is gone gets nothing.
class EventSet {
 public:
  // Registers a listener of the web view and has the page record it; returns its event
  // identifier. The page holds the record before any event can be delivered to it.
  std::uint32_t listen(const std::shared_ptr<bridge::WebView>& webview, std::string event, EventTarget target,
                       std::uint32_t handler);
  // Removes the web view's own listener and has the page forget it.
  void unlisten(const std::shared_ptr<bridge::WebView>& webview, std::string_view event, std::uint32_t id);

  // Delivers `event` with the payload (JSON text) to every listener of the event.
  void emit(std::string_view event, std::string_view payload_json);
  // Delivers `event` to the listeners whose target matches `target`.
  void emit_to(const EventTarget& target, std::string_view event, std::string_view payload_json);
  // Whether some live web view listens to `event` for `target` (the close flow asks this).
  bool has_listener(std::string_view event, const EventTarget& target) const;
  // Forgets every listener of a web view whose document went away (its page state is gone).
  void unlisten_all(const bridge::WebView& webview);

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::uint32_t id = 0;       // the event identifier the page holds
    std::uint32_t handler = 0;  // the page's callback identifier
    std::weak_ptr<bridge::WebView> webview;
  };

  // Delivers to the matching listeners, one script per web view. No target: every listener.
  void deliver(const EventTarget* target, std::string_view event, std::string_view payload_json);

  mutable std::mutex lock_;
  std::vector<Listener> listeners_;  // in registration order
  std::uint32_t next_id_ = 0;
};

// The event set's page script (defines `__SHELL_EVENT_PLUGIN_INTERNALS__`).
std::string event_set_script();

// The script the listen command has the page run: records listener {target, handlerId} under the
// event identifier in `__internal_unstable_listeners_object_id__`.
std::string listen_script(std::string_view event, const EventTarget& target, std::uint32_t handler,
                          std::uint32_t event_id);
// The script that removes that record again.
std::string unlisten_script(std::string_view event, std::uint32_t event_id);

// The set as the bridge registers it: name "event", its commands "listen", "unlisten", "emit" and
// "emit_to", and the page script.
bridge::CommandSet event_command_set(std::shared_ptr<EventSet> events);

}  // namespace qv::shell::commands
