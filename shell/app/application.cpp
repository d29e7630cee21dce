#include "shell/app/application.h"

#include <cstdio>

#include "platform/os/exit.h"
#include "platform/os/fatal.h"
#include "shell/app/event_loop.h"
#include "shell/app/webview_host.h"
#include "shell/app/window_setup.h"
#include "shell/app/x11_desktop.h"
#include "shell/assets/asset_protocol.h"
#include "shell/bridge/channel.h"
#include "shell/bridge/router.h"
#include "shell/commands/app.h"
#include "shell/commands/event.h"
#include "shell/commands/image.h"
#include "shell/commands/menu.h"
#include "shell/commands/path.h"
#include "shell/commands/resources.h"
#include "shell/commands/webview.h"
#include "shell/commands/window.h"

namespace qv::shell::app {

// The shell's local page origin: the origin of the program's own pages.
const acl::LocalOriginRule kLocalOrigin{std::string(assets::kLocalPageScheme), std::string(assets::kLocalPageHost), {}};

struct App::State {
  Settings settings;
  std::shared_ptr<AppContext> context;
  std::shared_ptr<EventLoop> loop;
  std::shared_ptr<bridge::Bridge> bridge;
  std::shared_ptr<commands::EventSet> events;          // the page's event listeners; window events go out here
  std::shared_ptr<commands::ResourceTable> resources;  // the pages' images and menus, by rid
  std::shared_ptr<window::Windows> windows;            // the window store, by label
  std::shared_ptr<WebViewHost> webviews;               // the windows' web views over the engine
  std::shared_ptr<WindowFollower> follower;            // window events the engine does not report
  std::shared_ptr<window::Desktop> desktop;            // absent where the system offers none (headless)
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

EventLoop& App::event_loop() { return *state_->loop; }
bridge::Bridge& App::bridge() { return *state_->bridge; }
const AppContext& App::context() const { return *state_->context; }
const Settings& App::settings() const { return state_->settings; }

Settings prepare_defaults(std::string key, std::string script) {
  Settings settings;
  settings.invoke_key = std::move(key);
  settings.invoke_script = std::move(script);
  return settings;
}

std::expected<App, std::string> assemble_app(Settings settings, AppContext context) {
  auto loop = EventLoop::create();
  if (!loop) return std::unexpected(std::move(loop.error()));

  auto state = std::make_unique<App::State>();
  state->loop = std::move(*loop);
  state->context = std::make_shared<AppContext>(std::move(context));
  std::shared_ptr<const acl::PermissionTable> table(state->context, &state->context->permissions);
  state->bridge =
      std::make_shared<bridge::Bridge>(settings.invoke_key, std::move(table), kLocalOrigin, settings.command_router);
  state->settings = std::move(settings);

  // The standard sets, in the order the pages rely on: path, event, window, webview, app,
  // resources, image, menu; then the channel set.
  state->events = std::make_shared<commands::EventSet>();
  state->resources = std::make_shared<commands::ResourceTable>();
  state->bridge->register_command_set(
      commands::path_command_set(commands::PathEnvironment::from_process(state->context->config.identifier)));
  state->bridge->register_command_set(commands::event_command_set(state->events));
  // Window events reach the page's listeners of that window; the last window gone ends the loop
  // with 0.
  window::WindowEventSink sink;
  sink.listens = [events = state->events](std::string_view event, std::string_view label) {
    return events->has_listener(event, commands::EventTarget::window(std::string(label)));
  };
  sink.emit = [events = state->events](std::string_view label, std::string_view event, std::string_view payload) {
    events->emit_to(commands::EventTarget::window(std::string(label)), event, payload);
  };
  state->windows = std::make_shared<window::Windows>(std::move(sink), [loop = state->loop] { loop->quit(0); });
  // Window operations wait for the engine, so they run as the loop's own work, outside the
  // command-set store's lock.
  commands::Defer defer = [loop = std::weak_ptr<EventLoop>(state->loop)](std::function<void()> work) {
    if (auto l = loop.lock()) l->post(std::move(work));
  };
  state->bridge->register_command_set(commands::window_command_set(state->windows, defer));
  state->bridge->register_command_set(commands::webview_command_set(state->windows, defer));
  state->bridge->register_command_set(commands::app_command_set(std::make_shared<commands::AppSet>(
      commands::AppInfo{state->context->product.name, text::to_string(state->context->product.version),
                        state->context->config.identifier})));
  state->bridge->register_command_set(commands::resources_command_set(state->resources));
  state->bridge->register_command_set(commands::image_command_set(state->resources));
  state->bridge->register_command_set(
      commands::menu_command_set(std::make_shared<commands::MenuSet>(state->resources)));
  state->bridge->register_command_set(bridge::channel_command_set(state->bridge->channels()));

  return App(std::move(state));
}

void run_event_loop(App app) {
  EventLoop& loop = app.event_loop();
  // The first event: the start-up windows, then the asset table's prepare and the setup hook; any
  // failure is fatal. With no window open there is nothing to run for: the loop ends with 0.
  loop.post([&app] {
    App::State& state = app.state();
    state.webviews =
        std::make_shared<WebViewHost>(state.loop, state.bridge, state.context, state.settings.invoke_script);
    // A window whose page is gone (closed by the user, or the engine ended) leaves the store.
    state.webviews->on_window_destroyed = [windows = state.windows](const std::string& label) {
      windows->window_gone(label);
    };
    // A new document starts with no listeners: the old document's go with it, or a stale
    // close-requested listener would keep the window from ever closing.
    state.webviews->on_new_document = [events = state.events](const bridge::WebView& view) {
      events->unlisten_all(view);
    };
    // The desktop the windows live on, where there is one; without it the window keeps the
    // engine's frame and is placed and followed through the engine alone.
    std::shared_ptr<window::Desktop> desktop;
    if (auto connected = connect_x11_desktop(state.context->product.name)) {
      desktop = std::move(*connected);
    } else {
      std::fprintf(stderr, "%s: %s: the window keeps the web engine's frame, placement and window events\n",
                   state.context->product.name.c_str(), connected.error().c_str());
    }
    // Windows the desktop does not report on are read when the engine tells of a change.
    state.follower = std::make_shared<WindowFollower>(state.loop, state.windows);
    state.webviews->on_window_changed = [follower = std::weak_ptr<WindowFollower>(state.follower)](const std::string&) {
      if (auto f = follower.lock()) f->changed();
    };
    // A display that went away takes the engine's windows with it: that is what is said then.
    if (desktop) state.webviews->why_engine_ended = [desktop] { return desktop->lost(); };
    state.desktop = desktop;
    const WindowSetup setup{state.loop, state.context, state.windows, state.webviews, desktop, state.follower};
    for (const WindowSpec& definition : state.context->config.app.windows) {
      if (!definition.created_at_start) continue;
      auto made = create_window(setup, definition);
      if (!made) os::fatal("Failed to setup app: " + made.error());
    }
    state.context->assets->prepare(app);
    if (auto hook = state.settings.setup(); !hook) os::fatal("Failed to setup app: " + hook.error());
    if (state.windows->empty()) {
      state.loop->quit(0);
      return;
    }
    state.follower->start();
  });
  int code = loop.run();
  // The loop is ending: no more window events, and the engine is closed before the process ends.
  if (app.state().follower) app.state().follower->stop();
  if (app.state().webviews) app.state().webviews->shutdown();
  // The desktop's threads (window watches, the display relay and its connections) are joined
  // before the process ends; the engine is gone, so nothing passes through the relay any more.
  if (app.state().desktop) app.state().desktop->stop();
  app.state().resources->clear();  // the pages' native objects go with the last window
  os::exit_process(code);
}

}  // namespace qv::shell::app
