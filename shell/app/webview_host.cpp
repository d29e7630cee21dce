#include "shell/app/webview_host.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/os/fatal.h"
#include "platform/os/folders.h"
#include "platform/url/url.h"
#include "platform/webview/engine.h"
#include "platform/webview/locale.h"
#include "shell/app/crash_limit.h"
#include "shell/app/runtime.h"
#include "shell/assets/asset_protocol.h"
#include "shell/bridge/http_transport.h"
#include "shell/bridge/message_transport.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/reply_scripts.h"
#include "shell/window/missing_runtime.h"

namespace qv::shell::app {
namespace {

constexpr std::string_view kBridgeHostName = "ipc.localhost";
constexpr std::string_view kBridgeHost = "http://ipc.localhost/";

std::string local_page_prefix() { return std::string(assets::kLocalPageOrigin) + "/"; }

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    default:
      return "";
  }
}

}  // namespace

// One window's web view: the bridge's view of it, and the engine page's client.
class EngineWebView final : public bridge::WebView,
                            public webview::PageClient,
                            public std::enable_shared_from_this<EngineWebView> {
 public:
  EngineWebView(std::string label, std::string window_origin, std::shared_ptr<EventLoop> loop,
                std::shared_ptr<bridge::Bridge> bridge, std::shared_ptr<const AppContext> context,
                std::function<void(const std::string&)> on_destroyed,
                std::function<void(const bridge::WebView&)> on_document,
                std::function<void(const std::string&)> on_window_changed)
      : label_(std::move(label)),
        window_origin_(std::move(window_origin)),
        loop_(std::move(loop)),
        bridge_(std::move(bridge)),
        context_(std::move(context)),
        on_destroyed_(std::move(on_destroyed)),
        on_document_(std::move(on_document)),
        on_window_changed_(std::move(on_window_changed)) {}

  void attach(webview::Page* page) { page_ = page; }
  webview::Page* page() const { return page_; }

  // bridge::WebView
  std::string label() const override { return label_; }
  std::string window_label() const override { return label_; }
  bool is_current_thread() const override { return loop_->is_loop_thread(); }
  void post(std::function<void()> work) override { loop_->post(std::move(work)); }
  void evaluate_script(std::string script) override { evaluate(std::nullopt, std::move(script)); }

  // Runs a script in the page's main frame (no context), or in the context that posted a
  // message; from any thread.
  void evaluate(std::optional<webview::ScriptContext> context, std::string script) {
    auto run = [](EngineWebView& view, const std::optional<webview::ScriptContext>& context,
                  const std::string& script) {
      if (!view.page_) return;
      if (context) view.page_->evaluate_in(*context, script);
      else view.page_->evaluate(script);
    };
    if (loop_->is_loop_thread()) return run(*this, context, script);
    loop_->post([self = weak_from_this(), context = std::move(context), script = std::move(script), run] {
      if (auto view = self.lock()) run(*view, context, script);
    });
  }

  // Hands a reply to a callback in the context that posted the call; from any thread. The
  // arguments are made on the calling thread (a worker, for a command's reply).
  void run_callback_in(const webview::ScriptContext& context, std::uint32_t id, std::string_view json_text) {
    bridge::CallbackArguments args = bridge::callback_arguments(id, json_text);
    if (!args.by_call) return evaluate(context, bridge::format_callback_script(id, json_text));
    auto run = [](EngineWebView& view, const webview::ScriptContext& context, const bridge::CallbackArguments& args) {
      if (view.page_) view.page_->call_in(context, view.callback_function_, {args.id, args.text});
    };
    if (loop_->is_loop_thread()) return run(*this, context, args);
    loop_->post([self = weak_from_this(), context, args = std::move(args), run] {
      if (auto view = self.lock()) run(*view, context, args);
    });
  }

  // webview::PageClient
  void on_request(webview::Page&, webview::Request request) override {
    if (request.url.starts_with(kBridgeHost)) return serve_bridge(std::move(request));
    if (request.url.starts_with(local_page_prefix())) return serve_local_page(std::move(request));
    respond(request.token, {404, {}, {}});  // only the two hosts are intercepted
  }

  static bridge::HttpRequest bridge_head(const webview::Request& head) {
    bridge::HttpRequest http;
    http.method = head.method;
    http.url = head.url;
    for (const auto& [name, value] : head.headers) http.headers.append(name, value);
    return http;
  }

  bool decided_by_head(const webview::Request& head) const override {
    return head.url.starts_with(kBridgeHost) && bridge::ipc_request_head_decides(*bridge_, bridge_head(head));
  }

  bool on_request_head(webview::Page&, const webview::Request& head) override {
    if (!head.url.starts_with(kBridgeHost)) return false;
    const bridge::HttpRequest http = bridge_head(head);
    // Decided here and now, on the main thread, or not at all.
    bool answered = false;
    bridge::Deferral deferral = [&](bridge::HttpResponse response) {
      answered = true;
      respond(head.token, std::move(response));
    };
    if (!bridge::serve_ipc_request_head(*bridge_, weak_from_this(), http, deferral)) return false;
    if (!answered && page_) page_->fail(head.token);  // a wrong key: failed at the engine, as when the body came along
    return true;
  }

  void on_message(webview::Page&, std::string_view text, std::string_view sender_origin,
                  const webview::ScriptContext& sender) override {
    // The caller is the sender's security origin, as on the HTTP transport, where the engine
    // writes it into the Origin header; an opaque one ("null") is no URL, and its call is
    // dropped. Parsed once for a run of messages from the same origin.
    bridge::handle_posted_message(*bridge_, shared_from_this(), text, message_origins_.parse(sender_origin),
                                  context_view(sender));
  }

  void on_document(webview::Page&) override {
    // Every document of the page is gone with its main frame's, and with them what their
    // contexts registered (listeners hold their context's view only weakly).
    contexts_.clear();
    if (on_document_) on_document_(*this);
  }

  void on_window_changed(webview::Page&) override {
    if (on_window_changed_) on_window_changed_(label_);
  }

  // The renderer died under the page: it is said once, and the page is loaded again with its
  // scripts and bridge, unless it keeps crashing.
  void on_crashed(webview::Page& page, std::string_view status) override {
    const char* product = context_->product.name.c_str();
    if (crashes_.reached(CrashLimit::Clock::now()))
      os::fatal("the page of the window \"" + label_ + "\" crashed " + std::to_string(CrashLimit::kLimit) +
                " times within a minute");
    std::fprintf(stderr, "%s: the page of the window \"%s\" crashed (%.*s); loading it again\n", product,
                 label_.c_str(), static_cast<int>(status.size()), status.data());
    page.reload();
  }

  void on_closed(webview::Page&) override {
    if (on_destroyed_) on_destroyed_(label_);
  }

 private:
  void serve_bridge(webview::Request request) {
    bridge::HttpRequest http{std::move(request.method), std::move(request.url),
                             bridge::HeaderMap(std::move(request.headers)), std::move(request.body)};
    std::shared_ptr<bridge::WebView> caller = context_view(request.sender);
    bridge::serve_ipc_request(*bridge_, weak_from_this(), std::move(http), deferral_for(std::move(request.token)),
                              std::move(caller), &request_origins_);
  }

  // Answers the engine's request. The reply may come from a worker thread; the engine request is
  // completed on the main one. Dropped unanswered, the request is failed at the engine.
  bridge::Deferral deferral_for(webview::RequestToken token) {
    auto pending = std::make_shared<PendingRequest>(weak_from_this(), loop_, std::move(token));
    return [pending](bridge::HttpResponse response) { pending->answer(std::move(response)); };
  }

  // The calling document's side of the web view: the view as the bridge knows it, but its
  // scripts (a reply's callback, a channel's data, a console error, event listener records and
  // events) run in the execution context that called, and nowhere once that context is gone.
  // One per context, so that what a call registers (an event listener) stays with its context.
  class ContextView final : public bridge::WebView {
   public:
    ContextView(const EngineWebView& view, webview::ScriptContext context)
        : view_(std::const_pointer_cast<EngineWebView>(view.shared_from_this())),
          label_(view.label_),
          loop_(view.loop_),
          context_(std::move(context)) {}
    std::string label() const override { return label_; }
    std::string window_label() const override { return label_; }
    bool is_current_thread() const override { return loop_->is_loop_thread(); }
    void post(std::function<void()> work) override { loop_->post(std::move(work)); }
    void evaluate_script(std::string script) override {
      if (auto view = view_.lock()) view->evaluate(context_, std::move(script));
    }
    void run_callback(std::uint32_t id, std::string_view json_text) override {
      if (auto view = view_.lock()) view->run_callback_in(context_, id, json_text);
    }
    const webview::ScriptContext& context() const { return context_; }

   private:
    std::weak_ptr<EngineWebView> view_;  // the web view keeps its context views, not the other way round
    std::string label_;
    std::shared_ptr<EventLoop> loop_;
    webview::ScriptContext context_;
  };

  // The view of a calling context: the same one for every call of the context while it lives.
  // A context the engine has not told of gets a view of its own that runs nothing.
  std::shared_ptr<bridge::WebView> context_view(const webview::ScriptContext& context) {
    if (context.unique_id.empty()) return std::make_shared<ContextView>(*this, context);
    if (auto known = contexts_.find(context.unique_id); known != contexts_.end()) return known->second;
    // Contexts whose documents are gone (a frame navigated or was removed) are let go here.
    std::erase_if(contexts_, [&](const auto& entry) { return !page_ || !page_->has_context(entry.second->context()); });
    auto view = std::make_shared<ContextView>(*this, context);
    contexts_.emplace(context.unique_id, view);
    return view;
  }

  // One engine request held for the bridge. A request the bridge releases without an answer
  // (a wrong invoke key) is failed at the engine, so that no number of them stays pending in
  // the page and holds up its other requests.
  class PendingRequest {
   public:
    PendingRequest(std::weak_ptr<EngineWebView> view, std::shared_ptr<EventLoop> loop, webview::RequestToken token)
        : view_(std::move(view)), loop_(std::move(loop)), token_(std::move(token)) {}
    ~PendingRequest() {
      if (!answered_) complete(std::nullopt);
    }
    void answer(bridge::HttpResponse response) {
      answered_ = true;
      complete(std::move(response));
    }

   private:
    void complete(std::optional<bridge::HttpResponse> response) {
      auto finish = [view = view_, token = std::move(token_), response = std::move(response)]() mutable {
        auto held = view.lock();
        if (!held || !held->page_) return;
        if (response) held->respond(token, std::move(*response));
        else held->page_->fail(token);
      };
      if (loop_->is_loop_thread()) finish();
      else loop_->post(std::move(finish));
    }
    std::weak_ptr<EngineWebView> view_;
    std::shared_ptr<EventLoop> loop_;
    webview::RequestToken token_;
    bool answered_ = false;
  };

  void serve_local_page(webview::Request request) {
    runtime_get_shared().spawn([self = weak_from_this(), context = context_, loop = loop_, origin = window_origin_,
                                request = std::move(request)]() mutable {
      assets::AssetReply reply =
          assets::asset_protocol_reply(*context->assets, assets::AssetRequest{request.url, request.method, origin});
      loop->post([self, token = std::move(request.token), reply = std::move(reply)]() mutable {
        auto view = self.lock();
        if (!view || !view->page_) return;
        view->page_->respond(token,
                             {reply.status, std::move(reply.reason), std::move(reply.headers), std::move(reply.body)});
      });
    });
  }

  void respond(const webview::RequestToken& token, bridge::HttpResponse response) {
    if (!page_) return;
    webview::Response out;
    out.status = response.status;
    out.reason = std::string(reason_phrase(response.status));
    out.headers = std::move(response.headers).entries();
    out.body = std::move(response.body);
    page_->respond(token, out);
  }

  std::string label_;
  std::string window_origin_;
  std::shared_ptr<EventLoop> loop_;
  std::shared_ptr<bridge::Bridge> bridge_;
  std::shared_ptr<const AppContext> context_;
  std::function<void(const std::string&)> on_destroyed_;
  std::function<void(const bridge::WebView&)> on_document_;
  std::function<void(const std::string&)> on_window_changed_;
  webview::Page* page_ = nullptr;  // owned by the engine, which outlives every view
  const webview::ScriptFunction callback_function_{bridge::kCallbackFunction};
  std::unordered_map<std::string, std::shared_ptr<ContextView>> contexts_;  // by the context's unique id
  bridge::OriginMemo message_origins_;                                      // the last posting context's origin, parsed
  bridge::OriginMemo request_origins_;  // the Origin header of the bridge's last request, parsed
  CrashLimit crashes_;
};

std::expected<std::filesystem::path, std::string> profile_folder(std::string_view identifier) {
  auto base = os::local_app_data_folder();
  if (!base)
    return std::unexpected(std::string(
        "cannot find the local application data folder for the web profile: neither XDG_DATA_HOME nor HOME is "
        "an absolute path"));
  std::filesystem::path folder = *base / std::string(identifier);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create the web profile folder " + folder.string() + ": " + ec.message());
  return folder;
}

std::string start_url(const WindowUrl& url) {
  if (const auto* path = std::get_if<AppPath>(&url)) {
    std::string_view p = path->path;
    if (p.starts_with('/')) p.remove_prefix(1);
    return local_page_prefix() + std::string(p);
  }
  return std::string(std::get<url::Url>(url).href());
}

WebViewHost::WebViewHost(std::shared_ptr<EventLoop> loop, std::shared_ptr<bridge::Bridge> bridge,
                         std::shared_ptr<const AppContext> context, std::string invoke_script)
    : loop_(std::move(loop)),
      bridge_(std::move(bridge)),
      context_(std::move(context)),
      invoke_script_(std::move(invoke_script)) {}

WebViewHost::~WebViewHost() = default;

void WebViewHost::shutdown() {
  if (!engine_) return;
  if (!engine_->ended()) loop_->unwatch_fd(engine_->fd());
  engine_.reset();
}

webview::Page* engine_page(const EngineWebView& view) { return view.page(); }

std::expected<std::shared_ptr<EngineWebView>, std::string> WebViewHost::make_webview(
    const WindowSpec& definition, std::optional<webview::EnvironmentOptions::Bounds> first_window,
    std::string window_class, std::string display) {
  const std::string url = start_url(definition.url);
  std::string origin = "null";
  if (auto parsed = url::parse(url)) origin = assets::window_origin(*parsed);

  // The scripts every document runs, in the order the page relies on.
  const std::vector<std::string> set_scripts = bridge_->command_sets().page_scripts();
  std::span<const std::string_view> globals;
  if (context_->config.app.with_global_api && context_->global_scripts) globals = *context_->global_scripts;
  bridge::PageScriptInputs inputs{invoke_script_,
                                  definition.label,
                                  definition.label,
                                  context_->config.app.security.freeze_prototype,
                                  definition.secure_local_scheme,
                                  set_scripts,
                                  globals};

  webview::EnvironmentOptions environment;
  environment.additional_browser_arguments =
      definition.additional_browser_args ? *definition.additional_browser_args : std::string(kBrowserArguments);
  environment.language = webview::user_interface_language();
  environment.target_compatible_browser_version = std::string(kTargetCompatibleBrowserVersion);
  if (definition.data_directory) environment.user_data_folder = *definition.data_directory;
  else environment.user_data_folder = profile_folder(context_->config.identifier);
  environment.local_hosts = {std::string(kBridgeHostName), std::string(assets::kLocalPageHost)};
  environment.first_window = first_window;
  environment.window_class = std::move(window_class);
  environment.display = std::move(display);

  // Everything the page needs is ready before the engine starts: once its window is there, nothing
  // but the engine's own answers stands in front of the first navigation.
  auto view = std::make_shared<EngineWebView>(
      definition.label, origin, loop_, bridge_, context_,
      [this](const std::string& label) {
        if (on_window_destroyed) on_window_destroyed(label);
      },
      [this](const bridge::WebView& view) {
        if (on_new_document) on_new_document(view);
      },
      [this](const std::string& label) {
        if (on_window_changed) on_window_changed(label);
      });
  webview::PageSettings settings;
  settings.document_scripts = bridge::document_scripts(inputs);
  settings.start_url = url;
  settings.client = view.get();

  if (!engine_) {
    // The desktop starts looking for the engine's window while the engine starts.
    auto started = webview::Engine::start(environment, on_engine_started);
    if (!started) {
      if (started.error().kind == webview::EngineError::Kind::runtime_missing) {
        window::show_missing_runtime_dialog();
        return std::unexpected(std::string(kRuntimeErrorPrefix) + started.error().message);
      }
      if (started.error().kind == webview::EngineError::Kind::profile_in_use)
        return std::unexpected(context_->product.name + " is already running with this profile");
      return std::unexpected(std::move(started.error().message));
    }
    engine_ = std::move(*started);
    webview::Engine* engine = engine_.get();
    engine_->set_ended_handler([this, engine](const webview::EngineExit& exit) {
      loop_->unwatch_fd(engine->fd());
      // The engine ending under open windows (a lost display, a kill) or with a failure is no
      // close by the user: the program fails with it rather than end as if all went well.
      if (!exit.failed()) return;
      if (auto why = why_engine_ended ? why_engine_ended() : std::nullopt) os::fatal(*why);
      os::fatal(exit.describe());
    });
    loop_->watch_fd(engine_->fd(), POLLIN, [engine](short) { engine->process(); });
  }

  auto page = engine_->open_page(std::move(settings));
  if (!page) return std::unexpected(std::move(page.error().message));
  view->attach(*page);
  views_.push_back(view);
  return view;
}

}  // namespace qv::shell::app
