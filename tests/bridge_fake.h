// A fake web view and a small bridge for the bridge's tests.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/acl/acl.h"
#include "shell/bridge/call.h"
#include "shell/bridge/router.h"
#include "shell/bridge/webview.h"

namespace qv::shell::bridge::testing {

inline constexpr std::string_view kKey = "0123456789abcdefghij";
inline constexpr std::string_view kRemotePage = "https://app.quillvane.example";
inline constexpr std::string_view kLocalPage = "http://shell.localhost";

class FakeWebView final : public WebView {
 public:
  explicit FakeWebView(std::string window = "main", std::string label = "main")
      : window_(std::move(window)), label_(std::move(label)), owner_(std::this_thread::get_id()) {}

  std::string label() const override { return label_; }
  std::string window_label() const override { return window_; }
  void evaluate_script(std::string script) override {
    std::lock_guard lock(lock_);
    scripts_.push_back(std::move(script));
  }
  bool is_current_thread() const override { return std::this_thread::get_id() == owner_; }

  std::vector<std::string> scripts() const {
    std::lock_guard lock(lock_);
    return scripts_;
  }

 private:
  std::string window_, label_;
  std::thread::id owner_;
  mutable std::mutex lock_;
  std::vector<std::string> scripts_;
};

// Collects what deferrals answer.
struct Responses {
  std::mutex lock;
  std::vector<HttpResponse> list;
  Deferral deferral() {
    return [this](HttpResponse r) {
      std::lock_guard l(lock);
      list.push_back(std::move(r));
    };
  }
  std::size_t size() {
    std::lock_guard l(lock);
    return list.size();
  }
};

inline acl::CommandGrant grant(bool remote) {
  acl::CommandGrant g;
  if (remote)
    g.origin = *acl::url_pattern_compile("https://app.quillvane.example/*");
  else
    g.origin = acl::LocalOrigin{};
  g.windows.push_back(*acl::glob_compile("main"));
  return g;
}

// The keys granted to both origins in the window "main".
inline std::shared_ptr<const acl::PermissionTable> test_table(std::vector<std::string> keys) {
  auto table = std::make_shared<acl::PermissionTable>();
  for (auto& key : keys) table->allowed[key] = {grant(false), grant(true)};
  table->has_own_manifest = true;
  return table;
}

inline std::shared_ptr<Bridge> make_bridge(CommandRouter router,
                                           std::vector<std::string> keys = {"apple", "echo", "plugin:echo|say",
                                                                            "plugin:echo|nope", "plugin:tray|new",
                                                                            "plugin:echo|bytes"}) {
  return std::make_shared<Bridge>(std::string(kKey), test_table(std::move(keys)),
                                  acl::LocalOriginRule{"http", "shell.localhost", {}}, std::move(router));
}

}  // namespace qv::shell::bridge::testing
