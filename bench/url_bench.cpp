// URL parsing throughput: our parser next to libcurl's URL API on the same inputs.
// Inputs: the WPT urltestdata inputs (absolute ones, and relative ones with their base) plus
// typical application URLs. The side-by-side pair uses only the absolute inputs both accept.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/url/url.h"

namespace {

const char* const kTypical[] = {
    "https://app.quillvane.example/beta/?desktop=1",
    "https://app.quillvane.example/",
    "https://app.quillvane.example:443/beta/?desktop=1",
    "https://app.quillvane.example/beta/projects/42/board?view=list&sort=-updated#card-17",
    "https://www.quillvane.example/beta/?desktop=1",
    "http://shell.localhost/index.html",
    "http://shell.localhost/assets/app.3f9c2a.js",
    "http://ipc.localhost/plugin%3Awindow%7Cclose",
    "http://ipc.localhost/plugin%3Aevent%7Clisten",
    "http://ipc.localhost/apple",
    "http://localhost:1420/",
    "http://127.0.0.1:8080/api/v1/items?limit=50&offset=100",
    "https://www.chromium.org/getting-involved/download-chromium/",
    "https://cdn.example.com/fonts/inter/Inter-Regular.woff2?v=3.19",
    "https://api.example.com/v2/users/8a7f3c1e-4b2d-4c8e-9f1a-2b3c4d5e6f70/avatar.png",
    "https://user:secret@files.example.org:8443/share/Q3%20report.pdf",
    "https://example.com/search?q=hello+world&lang=en-GB&page=2",
    "https://docs.example.com/guide/getting-started#installation",
    "wss://realtime.example.com/socket?token=abc123",
    "https://[2001:db8::1]:8443/status",
    "http://192.168.1.10/admin",
    "https://sub.domain.example.co.uk/path/to/resource.json",
    "https://example.com/a/b/../c/./d/index.html",
    "ftp://ftp.example.org/pub/README",
    "https://accounts.example.com/o/oauth2/auth?client_id=123.apps&redirect_uri=http%3A%2F%2Flocalhost%3A8080&response_type=code&scope=openid%20email",
    "mailto:someone@example.com",
    "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==",
    "about:blank",
    "https://example.com/",
    "https://EXAMPLE.com/UPPER/Case",
};

struct Inputs {
  std::vector<std::string> shared;                          // absolute, accepted by both
  std::vector<std::pair<std::string, qv::url::Url>> based;  // relative inputs with their base
  std::vector<std::string> absolute;                        // every absolute input we accept
};

bool curl_accepts(CURLU* h, const std::string& s) {
  return curl_url_set(h, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs r;
    std::vector<std::string> candidates(std::begin(kTypical), std::end(kTypical));
    std::ifstream file(QV_WPT_URLTESTDATA);
    for (const auto& c : nlohmann::json::parse(file)) {
      if (!c.is_object()) continue;
      const std::string input = c.value("input", "");
      if (c.contains("base") && c["base"].is_string()) {
        auto base = qv::url::parse(c["base"].get<std::string>());
        if (base && qv::url::can_parse(input, &*base)) r.based.emplace_back(input, std::move(*base));
      } else {
        candidates.push_back(input);
      }
    }
    CURLU* h = curl_url();
    for (const auto& s : candidates) {
      if (!qv::url::can_parse(s)) continue;
      r.absolute.push_back(s);
      if (s.find('\0') == std::string::npos && curl_accepts(h, s)) r.shared.push_back(s);
    }
    curl_url_cleanup(h);
    return r;
  }();
  return in;
}

void BM_Ours_Shared(benchmark::State& state) {
  const auto& list = inputs().shared;
  for (auto _ : state) {
    for (const auto& s : list) {
      auto url = qv::url::parse(s);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
  state.counters["urls"] = static_cast<double>(list.size());
}

void BM_Curl_Shared(benchmark::State& state) {
  const auto& list = inputs().shared;
  CURLU* h = curl_url();  // one handle, reused: libcurl's cheapest way to parse many URLs
  for (auto _ : state) {
    for (const auto& s : list) {
      benchmark::DoNotOptimize(curl_url_set(h, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME));
    }
  }
  curl_url_cleanup(h);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}

void BM_Ours_Typical(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* s : kTypical) {
      auto url = qv::url::parse(s);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kTypical)));
}

void BM_Curl_Typical(benchmark::State& state) {
  CURLU* h = curl_url();
  for (auto _ : state) {
    for (const char* s : kTypical) {
      benchmark::DoNotOptimize(curl_url_set(h, CURLUPART_URL, s, CURLU_NON_SUPPORT_SCHEME));
    }
  }
  curl_url_cleanup(h);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kTypical)));
}

// Every WPT input we accept, relative ones against their base (no libcurl counterpart).
void BM_Ours_WptAll(benchmark::State& state) {
  const auto& in = inputs();
  for (auto _ : state) {
    for (const auto& s : in.absolute) benchmark::DoNotOptimize(qv::url::parse(s));
    for (const auto& [s, base] : in.based) benchmark::DoNotOptimize(qv::url::parse(s, &base));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (in.absolute.size() + in.based.size())));
  state.counters["urls"] = static_cast<double>(in.absolute.size() + in.based.size());
}

BENCHMARK(BM_Ours_Shared);
BENCHMARK(BM_Curl_Shared);
BENCHMARK(BM_Ours_Typical);
BENCHMARK(BM_Curl_Typical);
BENCHMARK(BM_Ours_WptAll);

}  // namespace

BENCHMARK_MAIN();
