// One `apple` call from arrival to completed reply (parse, checks, dispatch, task on the shared
// runtime, reply carried back to the main loop through the web view), beside the bare hop it
// rides on: a no-op posted to a worker and back to the main loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "shell/app/event_loop.h"
#include "shell/app/runtime.h"
#include "shell/bridge/http_transport.h"
#include "src/lib/dispatch.h"
#include "tests/bridge_fake.h"

namespace {

using namespace qv::shell;
using namespace qv::shell::bridge::testing;

std::shared_ptr<app::EventLoop>& main_loop() {
  static std::shared_ptr<app::EventLoop> loop = *app::EventLoop::create();
  return loop;
}

void BM_BareHop(benchmark::State& state) {
  auto loop = main_loop();
  app::Runtime& runtime = app::runtime_get_shared();
  for (auto _ : state) {
    runtime.spawn([loop] { loop->post([loop] { loop->quit(0); }); });
    loop->run();
  }
}
BENCHMARK(BM_BareHop)->UseRealTime();

void BM_AppleCall(benchmark::State& state) {
  auto loop = main_loop();
  auto view = std::make_shared<FakeWebView>();
  // The reply finishes on the web view's thread, which is the main loop's, as in the program.
  view->forward_posts_to([loop](std::function<void()> work) { loop->post(std::move(work)); });
  auto bridge = make_bridge(qv::dispatch_command);
  const bridge::HttpRequest request{"POST",
                                    "http://ipc.localhost/apple",
                                    {{"content-type", "application/json"},
                                     {"Shell-Invoke-Key", std::string(kKey)},
                                     {"Origin", "https://app.quillvane.example"},
                                     {"Shell-Callback", "1234567"},
                                     {"Shell-Error", "7654321"}},
                                    R"({"op":"x","arg":"y"})"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    bridge::serve_ipc_request(*bridge, view, request, [loop, &bytes](bridge::HttpResponse response) {
      bytes += response.body.size();
      loop->quit(0);
    });
    loop->run();
  }
  if (bytes != 50 * static_cast<std::size_t>(state.iterations())) state.SkipWithError("wrong reply");
}
BENCHMARK(BM_AppleCall)->UseRealTime();

// Keeps the real time per iteration of each benchmark (the median when repeated) besides printing.
class Collecting final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        nanoseconds[run.run_name.function_name] =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

}  // namespace

// The call against the hop it rides on, as a ratio and, since a ratio alone moves with the
// machine's load, as the absolute difference per call.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collecting reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto call = reporter.nanoseconds.find("BM_AppleCall"), hop = reporter.nanoseconds.find("BM_BareHop");
  if (call != reporter.nanoseconds.end() && hop != reporter.nanoseconds.end() && hop->second > 0) {
    std::printf("apple call / bare hop: ratio x%.2f, difference %+.2f us per call\n", call->second / hop->second,
                (call->second - hop->second) / 1000.0);
  }
  return 0;
}
