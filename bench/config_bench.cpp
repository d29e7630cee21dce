// Building the context, and one permission check with its heap allocations counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "config/context.h"
#include "shell/assets/asset_table.h"

namespace {
std::atomic<std::size_t> g_allocations{0};

void* counted(std::size_t size, std::size_t alignment = 0) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* memory = nullptr;
  return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}
void* counted_or_throw(std::size_t size, std::size_t alignment = 0) {
  if (void* p = counted(size, alignment)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every allocating form, so that no other definition is linked in beside these.
void* operator new(std::size_t n) { return counted_or_throw(n); }
void* operator new[](std::size_t n) { return counted_or_throw(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_or_throw(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_or_throw(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted(n, std::size_t(a));
}
// The matching releases (the library's own would do the same; defining them keeps the pairs visible).
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace qv;

// The shell's asset table with nothing stored in it.
std::unique_ptr<shell::assets::AssetTable> no_assets() {
  return std::make_unique<shell::assets::AssetTable>(shell::assets::AssetIndex{}, std::span<const shell::PageHash>{},
                                                     shell::assets::PageHashIndex{});
}

std::optional<shell::IconImage> no_icon() { return std::nullopt; }

void BM_BuildContext(benchmark::State& state) {
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    auto context = config::build_context(no_assets(), &no_icon);
    benchmark::DoNotOptimize(context);
  }
  state.counters["allocs"] =
      benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildContext)->Unit(benchmark::kMicrosecond);

const shell::AppContext& context() {
  static const auto built = config::build_context(no_assets(), &no_icon);
  return built;
}

void BM_Check(benchmark::State& state, std::string_view command, std::string_view caller, bool expect_permitted) {
  const shell::acl::LocalOriginRule rule{"http", "shell.localhost", {}};
  const auto origin = shell::acl::classify_origin(*url::parse(caller), rule);
  const auto& table = context().permissions;
  if (shell::acl::check_permission(table, command, origin, "main", "main").has_value() != expect_permitted) {
    state.SkipWithError("unexpected decision");
    return;
  }
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    auto decision = shell::acl::check_permission(table, command, origin, "main", "main");
    benchmark::DoNotOptimize(decision);
  }
  state.counters["allocs"] =
      benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Check, local_apple, "apple", "http://shell.localhost/index.html", true);
BENCHMARK_CAPTURE(BM_Check, remote_apple, "apple", "https://app.quillvane.example/beta/?desktop=1", true);
BENCHMARK_CAPTURE(BM_Check, remote_is_maximized, "plugin:window|is_maximized",
                  "https://app.quillvane.example/beta/?desktop=1", true);
BENCHMARK_CAPTURE(BM_Check, remote_refused_host, "apple", "https://www.quillvane.example/", false);
BENCHMARK_CAPTURE(BM_Check, local_unknown_key, "plugin:window|maximize", "http://shell.localhost/", false);

}  // namespace

BENCHMARK_MAIN();
