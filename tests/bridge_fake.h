// A fake web view and a small bridge for the bridge's tests.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/url/url_pattern.h"
#include "shell/acl/acl.h"
#include "shell/bridge/call.h"
#include "shell/bridge/router.h"
#include "shell/bridge/web_view_interface.h"

namespace qv::shell::bridge::testing {

// The invoke key that every sound test request carries; the bridge is built with it too.
inline constexpr std::string_view kKey = "0123456789abcdefghij";
inline constexpr std::string_view kRemotePage = "https://app.quillvane.example";
inline constexpr std::string_view kLocalPage = "http://shell.localhost";

// Stands in for a web view: it records evaluated scripts, treats the thread that built it as its
// own, and keeps or forwards posted work. Every member takes lock_, so tests can call it from
// other threads.
class FakeWebView final : public WebView {
 public:
  // owner_ is the constructing thread, so is_current_thread() is true only there.
  explicit FakeWebView(std::string window = "main", std::string label = "main")
      : window_(std::move(window)), label_(std::move(label)), owner_(std::this_thread::get_id()) {}

  std::string label() const override { return label_; }
  std::string window_label() const override { return window_; }
  void evaluate_script(std::string script) override {
    std::lock_guard lock(lock_);
    scripts_.push_back(std::move(script));
  }
  bool is_current_thread() const override { return std::this_thread::get_id() == owner_; }
  // Work for the web view's thread: kept for run_posted(), or handed to the forward when set.
  void post(std::function<void()> work) override {
    std::lock_guard lock(lock_);
    ++posts_;
    // posts_ counts forwarded work as well as kept work.
    if (forward_) return forward_(std::move(work));
    posted_.push_back(std::move(work));
  }
  void forward_posts_to(std::function<void(std::function<void()>)> forward) {
    std::lock_guard lock(lock_);
    forward_ = std::move(forward);
  }
  std::size_t posts() const {
    std::lock_guard lock(lock_);
    return posts_;
  }
  // Runs the kept work on the calling thread.
  void run_posted() {
    // Work is swapped out under the lock and run after the lock is released, so a task may post
    // again without blocking on the non-recursive mutex.
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(lock_);
      work.swap(posted_);
    }
    for (auto& w : work) w();
  }

  std::vector<std::string> scripts() const {
    std::lock_guard lock(lock_);
    return scripts_;
  }

 private:
  std::string window_, label_;
  std::thread::id owner_;
  mutable std::mutex lock_;
  std::vector<std::string> scripts_;
  std::vector<std::function<void()>> posted_;
  std::function<void(std::function<void()>)> forward_;
  std::size_t posts_ = 0;
};

// Collects what deferrals answer.
struct Responses {
  std::mutex lock;
  std::vector<HttpResponse> list;
  // The deferral captures this, so the Responses must outlive every deferral it hands out.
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

// A remote grant matches the app page pattern and a local one matches the local origin; both apply
// only to the window "main".
inline acl::CommandGrant grant(bool remote) {
  acl::CommandGrant g;
  if (remote) g.origin = *acl::url_pattern_compile("https://app.quillvane.example/*");
  else g.origin = acl::LocalOrigin{};
  g.windows.push_back(*acl::glob_compile("main"));
  return g;
}

// The keys granted to both origins in the window "main".
inline std::shared_ptr<const acl::PermissionTable> test_table(std::vector<std::string> keys) {
  auto table = std::make_shared<acl::PermissionTable>();
  // Each key gets both grants, so it is allowed from either origin.
  for (auto& key : keys) table->allowed[key] = {grant(false), grant(true)};
  table->has_own_manifest = true;
  return table;
}

// Builds a bridge with the test key, a table of the listed keys, and a local-origin rule for the
// http scheme on shell.localhost, matching kLocalPage.
inline std::shared_ptr<Bridge> make_bridge(CommandRouter router,
                                           std::vector<std::string> keys = {"apple", "echo", "plugin:echo|say",
                                                                            "plugin:echo|nope", "plugin:tray|new",
                                                                            "plugin:echo|bytes"}) {
  return std::make_shared<Bridge>(std::string(kKey), test_table(std::move(keys)),
                                  acl::LocalOriginRule{"http", "shell.localhost", {}}, std::move(router));
}

}  // namespace qv::shell::bridge::testing
