// One whole local-page reply for "/" (four-lookup walk, Brotli decode,
// content typing, headers), with the heap allocations it makes counted:
// operator new calls, and separately every malloc call (which also sees the
// Brotli decoder's own state and ring buffer).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "config/assets.h"
#include "platform/hash/perfect_hash.h"
#include "shell/assets/asset_protocol.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};  // operator new
std::atomic<std::uint64_t> g_mallocs{0};      // malloc, any caller
}  // namespace

// A sanitizer brings its own malloc, which must see every block and is not ready before this
// replacement's first call (made while the sanitizer starts): there only operator new is counted.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kCountsMalloc = false;
#else
constexpr bool kCountsMalloc = true;
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* malloc(std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using qv::shell::assets::AssetRequest;

benchmark::Counter per_iteration(const benchmark::State& state, std::uint64_t n) {
  return benchmark::Counter(static_cast<double>(n) / static_cast<double>(state.iterations()));
}

void run_reply(benchmark::State& state, std::string_view url) {
  const auto table = qv::config::make_asset_table();
  const AssetRequest request{url, "GET", "https://app.quillvane.example"};
  const std::uint64_t before = g_allocations.load();
  const std::uint64_t mallocs_before = g_mallocs.load();
  for (auto _ : state) {
    auto reply = qv::shell::assets::asset_protocol_reply(table, request);
    benchmark::DoNotOptimize(reply);
  }
  state.counters["new/reply"] = per_iteration(state, g_allocations.load() - before);
  if (kCountsMalloc) state.counters["malloc/reply"] = per_iteration(state, g_mallocs.load() - mallocs_before);
}

// One fetch: a hit decodes the page, a miss must allocate nothing.
void run_fetch(benchmark::State& state, std::string_view key) {
  const auto table = qv::config::make_asset_table();
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(table.fetch(key));
  state.counters["new/fetch"] = per_iteration(state, g_allocations.load() - before);
}

void BM_ReplyRoot(benchmark::State& state) { run_reply(state, "http://shell.localhost/"); }
void BM_ReplyDeepPath(benchmark::State& state) { run_reply(state, "http://shell.localhost/deep/path/"); }
void BM_FetchIndex(benchmark::State& state) { run_fetch(state, "/index.html"); }
void BM_LookupMiss(benchmark::State& state) { run_fetch(state, "/deep/path"); }

void BM_KeyHashes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::hash::key_hashes(0xE207DE9EB6020399ULL, "/index.html"));
}

BENCHMARK(BM_ReplyRoot);
BENCHMARK(BM_ReplyDeepPath);
BENCHMARK(BM_FetchIndex);
BENCHMARK(BM_LookupMiss);
BENCHMARK(BM_KeyHashes);

}  // namespace

BENCHMARK_MAIN();
