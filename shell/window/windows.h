// The shell's window store and the close flow: windows by label, close requests that the page
// may veto by listening to "shell://close-requested", and the end of the run with the last window.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window/geometry.h"
#include "shell/window/icon.h"
#include "shell/window/native_window.h"

namespace qv::shell::window {

inline constexpr std::string_view kCloseRequestedEvent = "shell://close-requested";
inline constexpr std::string_view kDestroyedEvent = "shell://destroyed";
inline constexpr std::string_view kResizeEvent = "shell://resize";
inline constexpr std::string_view kMoveEvent = "shell://move";
inline constexpr std::string_view kFocusEvent = "shell://focus";
inline constexpr std::string_view kBlurEvent = "shell://blur";

// One window as the shell keeps it: what its definition says and its native side.
struct WindowRecord {
  std::string label;
  std::string webview_label;
  std::string title;
  SizeRequest size;  // logical pixels
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorated = true;
  bool always_on_top = false;
  std::shared_ptr<const NativeIcon> icon;  // absent: the window has no icon
  std::shared_ptr<NativeWindow> native;
};

// Where window events go: whether the page listens to an event of a window, and delivery of an
// event to the listeners of a window (payload as JSON text).
struct WindowEventSink {
  std::function<bool(std::string_view event, std::string_view window_label)> listens;
  std::function<void(std::string_view window_label, std::string_view event, std::string_view payload)> emit;
};

class Windows {
 public:
  // `on_last_closed` runs when the store becomes empty by a close or by a window that went away.
  Windows(WindowEventSink sink, std::function<void()> on_last_closed)
      : sink_(std::move(sink)), on_last_closed_(std::move(on_last_closed)) {}

  // Fails with the error text when a window with the label exists.
  std::expected<void, std::string> check_label_free(std::string_view label) const;
  void add(std::shared_ptr<WindowRecord> record);
  std::shared_ptr<WindowRecord> find(std::string_view label) const;
  // Every window, in creation order.
  std::vector<std::shared_ptr<WindowRecord>> all() const;
  bool empty() const;

  enum class CloseOutcome { kept, destroyed, not_found };
  // A close request of the user (through the window manager) or the page: with a close-requested
  // listener of the page on this window the event goes out and the window stays; otherwise it is
  // destroyed.
  CloseOutcome request_close(std::string_view label);
  // The native window went away on its own (closed by the user, or the engine ended).
  void window_gone(std::string_view label);

  void emit(std::string_view label, std::string_view event, std::string_view payload) const;

 private:
  std::shared_ptr<WindowRecord> take(std::string_view label);
  void after_removal(const std::string& label);

  WindowEventSink sink_;
  std::function<void()> on_last_closed_;
  mutable std::mutex lock_;  // guards records_ only; nothing is called under it
  std::vector<std::shared_ptr<WindowRecord>> records_;
};

}  // namespace qv::shell::window
