// One test() of the remote origin pattern "https://app.quillvane.example/*" against a typical
// page URL: the fast path on an already parsed URL (what every command call does), the string
// path (parse, then match), and, for scale, a pattern that needs the expression engine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace {

using qv::url::PatternInput;
using qv::url::UrlPattern;

constexpr const char* kPageUrl = "https://app.quillvane.example/beta/projects/42/board?view=list#card-17";

UrlPattern make(const char* text) {
  auto p = UrlPattern::create(text, std::nullopt);
  if (!p) std::abort();
  return std::move(*p);
}

void BM_TestParsedUrl(benchmark::State& state) {
  const UrlPattern pattern = make("https://app.quillvane.example/*");
  const auto url = qv::url::parse(kPageUrl);
  if (!url) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(*url));
}
BENCHMARK(BM_TestParsedUrl);

void BM_TestParsedUrlRefused(benchmark::State& state) {
  const UrlPattern pattern = make("https://app.quillvane.example/*");
  const auto url = qv::url::parse("https://www.quillvane.example/beta/?desktop=1");
  if (!url) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(*url));
}
BENCHMARK(BM_TestParsedUrlRefused);

void BM_TestString(benchmark::State& state) {
  const UrlPattern pattern = make("https://app.quillvane.example/*");
  PatternInput input;
  input.url = kPageUrl;
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(input));
}
BENCHMARK(BM_TestString);

void BM_TestParsedUrlWithExpression(benchmark::State& state) {
  const UrlPattern pattern = make("https://app.quillvane.example/beta/:section/:id(\\d+)/*");
  const auto url = qv::url::parse(kPageUrl);
  if (!url) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(*url));
}
BENCHMARK(BM_TestParsedUrlWithExpression);

void BM_Compile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(make("https://app.quillvane.example/*"));
}
BENCHMARK(BM_Compile);

}  // namespace

BENCHMARK_MAIN();
