// The baseline for the bridge benchmarks: the engine layer alone, with a page whose requests to
// http://ipc.localhost/* are answered at once by the layer, with no shell work. Prints nothing
// (unless --count); the page reports its own figures to wherever it was served from.
//
//   webview_bare [--via-worker] [--no-interception] [--count] <start url>
//
// --via-worker answers from a worker thread and completes the answer on the main thread, as the
// shell does (a wake-up of the worker, then one of the main thread through an eventfd), with no
// other shell work: the difference to the plain baseline is the cost of that hand-off alone.
// --count says on standard error how many requests the engine has handed over (all answered).
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/webview/engine.h"
#include "platform/webview/locale.h"

namespace {

using Job = std::function<void()>;

// Work for the main thread, posted from elsewhere; wakes the main thread's poll.
class MainQueue {
 public:
  MainQueue() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~MainQueue() { ::close(fd_); }
  int fd() const { return fd_; }
  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    (void)::write(fd_, &one, sizeof one);
  }
  void run_posted() {
    std::uint64_t count;
    (void)::read(fd_, &count, sizeof count);
    std::deque<Job> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
  }

 private:
  int fd_;
  std::mutex mutex_;
  std::deque<Job> jobs_;
};

// One worker thread that runs jobs in order.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void run(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

class Immediate final : public qv::webview::PageClient {
 public:
  Immediate(MainQueue* main, Worker* worker, bool count) : main_(main), worker_(worker), count_(count) {}

  void on_request(qv::webview::Page& view, qv::webview::Request request) override {
    if (count_) {
      // What the engine has handed over so far: one line a second at most, and at every 1000th.
      ++(request.method == "OPTIONS" ? options_ : others_);
      const auto now = std::chrono::steady_clock::now();
      if ((options_ + others_) % 1000 == 0 || now - said_ > std::chrono::seconds(1)) {
        said_ = now;
        std::fprintf(stderr, "requests taken and answered: %zu (OPTIONS %zu, other %zu)\n", options_ + others_,
                     options_, others_);
      }
    }
    answer([&view, token = std::move(request.token), options = request.method == "OPTIONS"] {
      qv::webview::Response r;
      r.status = 200;
      r.reason = "OK";
      r.headers = {{"access-control-allow-origin", "*"},
                   {"access-control-allow-headers", "*"},
                   {"access-control-expose-headers", "Shell-Response"},
                   {"content-type", "application/json"},
                   {"Shell-Response", "ok"}};
      r.body = options ? "" : "null";
      return [&view, token, r = std::move(r)] { view.respond(token, r); };
    });
  }
  void on_message(qv::webview::Page& view, std::string_view text, std::string_view,
                  const qv::webview::ScriptContext&) override {
    // The posted-message baseline: answer with a script. The text is the page's own decimal
    // call number; anything else is dropped.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return;
    answer([&view, text = std::string(text)] {
      return [&view, script = "window.__bareReply(" + text + ")"] { view.evaluate(script); };
    });
  }
  void on_closed(qv::webview::Page&) override { done = true; }
  bool done = false;

 private:
  // `make` builds the answer (on the worker, when there is one) and returns what completes it.
  template <typename Make>
  void answer(Make make) {
    if (!worker_) return make()();
    worker_->run([main = main_, make = std::move(make)]() mutable { main->post(make()); });
  }
  MainQueue* main_;
  Worker* worker_;
  bool count_;
  std::size_t options_ = 0, others_ = 0;
  std::chrono::steady_clock::time_point said_{};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--print-arguments") {
    // The engine's argument list as the layer builds it, one per line, for starting the engine
    // directly with the same flags.
    qv::webview::EnvironmentOptions options;
    options.additional_browser_arguments = argv[2];
    options.language = qv::webview::user_interface_language();
    auto plan = qv::webview::plan_launch(options);
    if (!plan) return 1;
    std::printf("%s\n", plan->executable.c_str());
    for (const auto& a : plan->arguments) std::printf("%s\n", a.c_str());
    return 0;
  }
  bool via_worker = false, intercept = true, count = false;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--via-worker") via_worker = true;
    else if (flag == "--no-interception") intercept = false;  // no Fetch domain: the engine alone
    else if (flag == "--count") count = true;                 // says on standard error how many requests it took
    else argc = 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: webview_bare [--via-worker] [--no-interception] [--count] <start url>\n");
    return 2;
  }
  qv::webview::EnvironmentOptions options;
  options.language = qv::webview::user_interface_language();
  if (intercept) options.local_hosts = {"ipc.localhost"};
  // The engine runs on a profile of its own (WEBVIEW_USER_DATA_FOLDER replaces it).
  options.user_data_folder = std::filesystem::temp_directory_path() / "qv-webview-bare";
  auto engine = qv::webview::Engine::start(options);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().message.c_str());
    return 1;
  }
  MainQueue main_queue;
  std::unique_ptr<Worker> worker;
  if (via_worker) worker = std::make_unique<Worker>();
  Immediate client(&main_queue, worker.get(), count);
  qv::webview::PageSettings settings;
  settings.start_url = argv[argc - 1];
  settings.client = &client;
  auto view = (*engine)->open_page(settings);
  if (!view) {
    std::fprintf(stderr, "%s\n", view.error().message.c_str());
    return 1;
  }
  while (!client.done && !(*engine)->ended()) {
    pollfd p[2] = {{(*engine)->fd(), POLLIN, 0}, {main_queue.fd(), POLLIN, 0}};
    ::poll(p, 2, -1);
    if (p[1].revents & POLLIN) main_queue.run_posted();
    (*engine)->process();
  }
  return 0;
}
