// The shell's web views over the engine layer: one engine for the process, one engine page per
// window, each with the bridge, the local page origin and the page scripts installed.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview/launch.h"
#include "shell/app/event_loop.h"
#include "shell/bridge/router.h"
#include "shell/types/app_context.h"
#include "shell/types/window_definition.h"

namespace qv::webview {
class Engine;
class Page;
}  // namespace qv::webview

namespace qv::shell::app {

class EngineWebView;

// Fixed values of the web engine's environment.
inline constexpr std::string_view kBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";
inline constexpr std::string_view kTargetCompatibleBrowserVersion = "145.0.3800.47";
inline constexpr std::string_view kRuntimeErrorPrefix = "runtime error: ";

// The engine's profile folder: the identifier's folder in the user's local application data
// folder, created with any missing parents; the error names the folder and the reason when it
// cannot be found or made (the engine is then not started).
std::expected<std::filesystem::path, std::string> profile_folder(std::string_view identifier);

// The URL a window's web view first navigates to: the configured URL as it stands, or the local
// page origin's URL of an app path.
std::string start_url(const WindowUrl& url);

// The engine page that shows a window's web view (owned by the engine).
webview::Page* engine_page(const EngineWebView& view);

class WebViewHost {
 public:
  WebViewHost(std::shared_ptr<EventLoop> loop, std::shared_ptr<bridge::Bridge> bridge,
              std::shared_ptr<const AppContext> context, std::string invoke_script);
  ~WebViewHost();

  // Makes the window's web view (starting the engine on the first call), installs everything
  // and navigates to the start URL. Main thread. The error is the shell's error text, such as
  // "runtime error: Could not find the webview runtime, make sure it is installed".
  // `first_window` and `window_class` are given to the engine when this call starts it.
  // `display` is the X display the engine connects to (empty: the program's).
  std::expected<std::shared_ptr<EngineWebView>, std::string> make_webview(
      const WindowSpec& definition, std::optional<webview::EnvironmentOptions::Bounds> first_window = std::nullopt,
      std::string window_class = {}, std::string display = {});

  // Ends the engine cleanly (asks it to close, waits a bounded time, then ends it). Main thread.
  void shutdown();

  // Called on the main thread for every window whose page is gone (closed by the user, or the
  // engine ended). An engine that crashed, failed, or ended under open windows is a fatal
  // failure instead.
  std::function<void(const std::string& label)> on_window_destroyed;

  // Asked on the main thread when the engine ends as a failure: what took its windows away when
  // that was not the engine's doing (the display was lost), or nothing.
  std::function<std::optional<std::string>()> why_engine_ended;

  // Called on the main thread as soon as the engine process exists, while it starts (before any
  // window; also for an engine that then fails its start).
  std::function<void(pid_t engine)> on_engine_started;

  // Called on the main thread when the engine tells that a window may have changed (its size,
  // focus, visibility or colour scheme; not its position).
  std::function<void(const std::string& label)> on_window_changed;

  // Called on the main thread when a web view's page commits a new document: what the previous
  // document registered with the shell (event listeners) goes with it.
  std::function<void(const bridge::WebView& view)> on_new_document;

 private:
  std::shared_ptr<EventLoop> loop_;
  std::shared_ptr<bridge::Bridge> bridge_;
  std::shared_ptr<const AppContext> context_;
  std::string invoke_script_;
  std::unique_ptr<webview::Engine> engine_;
  std::vector<std::shared_ptr<EngineWebView>> views_;
};

}  // namespace qv::shell::app
