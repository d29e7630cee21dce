// URL parsing throughput: our parser next to libcurl's URL API on the same inputs, in ns per URL.
// Sets: this benchmark's own mixed list; the URLs the program itself parses most (entry page,
// bridge command URLs, local pages); IPv4 hosts; paths of several segments; the WPT urltestdata
// inputs (absolute ones both parsers accept, and every input we accept, relative ones against
// their base). Every pair is listed at the end as a ratio beside the absolute difference.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/url/url.h"

namespace {

// The benchmark's own list: common URLs of every kind, a few of them unusual.
const std::vector<std::string> kOwnList = {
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

// What the program parses in use: its entry page, bridge command URLs, local pages, and the
// shapes the application's own URLs take (queries, fragments, ports, IP hosts, percent-encoding,
// one internationalised host).
const std::vector<std::string> kAppUrls = {
    "https://app.quillvane.example/beta/?desktop=1",
    "http://ipc.localhost/plugin%3Aevent%7Clisten",
    "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging",
    "http://ipc.localhost/apple",
    "http://shell.localhost/index.html",
    "http://shell.localhost/",
    "https://app.quillvane.example/beta/projects/42/board?view=list&sort=-updated",
    "https://app.quillvane.example/beta/docs/welcome#getting-started",
    "https://app.quillvane.example:443/beta/?desktop=1",
    "http://localhost:1420/src/main.ts",
    "http://127.0.0.1:8080/api/v1/items?limit=50",
    "http://[::1]:3000/health",
    "https://app.quillvane.example/beta/files/Q3%20report.pdf?name=caf\xC3\xA9 au lait",
    "https://www.quillvane.example/beta/?desktop=1",
    "https://b\xC3\xBC"
    "cher.example/katalog",
};

const std::vector<std::string> kIpv4Hosts = {
    "http://127.0.0.1/", "http://192.168.1.10:8080/admin", "https://10.0.0.254/a", "http://172.16.254.1/status?x=1",
    "http://0x7f.1/",
};

const std::vector<std::string> kLongPaths = {
    "https://app.quillvane.example/beta/projects/42/boards/7/cards/17/comments",
    "http://shell.localhost/assets/fonts/inter/v3/Inter-Regular.woff2",
    "https://cdn.example.com/a/b/c/d/e/f/g/h/index.html",
    "https://api.example.com/v2/users/8a7f3c1e/avatars/large/2024/01/avatar.png",
    "https://example.com/docs/guide/section/sub-section/page/paragraph",
};

struct WptInputs {
  std::vector<std::string> shared;                          // absolute, accepted by both
  std::vector<std::pair<std::string, qv::url::Url>> based;  // relative inputs with their base
  std::vector<std::string> absolute;                        // every absolute input we accept
};

bool curl_accepts(CURLU* h, const std::string& s) {
  return curl_url_set(h, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

const WptInputs& wpt() {
  static const WptInputs in = [] {
    WptInputs r;
    std::vector<std::string> candidates;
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

void count_urls(benchmark::State& state, std::size_t urls) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls));
  state.counters["urls"] = static_cast<double>(urls);
}

void BM_Ours(benchmark::State& state, const std::vector<std::string>* list) {
  for (auto _ : state) {
    for (const auto& s : *list) {
      auto url = qv::url::parse(s);
      benchmark::DoNotOptimize(url);
    }
  }
  count_urls(state, list->size());
}

void BM_Curl(benchmark::State& state, const std::vector<std::string>* list) {
  CURLU* h = curl_url();  // one handle, reused: libcurl's cheapest way to parse many URLs
  for (auto _ : state) {
    for (const auto& s : *list) {
      benchmark::DoNotOptimize(curl_url_set(h, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME));
    }
  }
  curl_url_cleanup(h);
  count_urls(state, list->size());
}

void BM_Ours_Wpt(benchmark::State& state) { BM_Ours(state, &wpt().shared); }
void BM_Curl_Wpt(benchmark::State& state) { BM_Curl(state, &wpt().shared); }

// Every WPT input we accept, relative ones against their base (no libcurl counterpart).
void BM_Ours_WptAll(benchmark::State& state) {
  const auto& in = wpt();
  for (auto _ : state) {
    for (const auto& s : in.absolute) benchmark::DoNotOptimize(qv::url::parse(s));
    for (const auto& [s, base] : in.based) benchmark::DoNotOptimize(qv::url::parse(s, &base));
  }
  count_urls(state, in.absolute.size() + in.based.size());
}

BENCHMARK_CAPTURE(BM_Ours, OwnList, &kOwnList);
BENCHMARK_CAPTURE(BM_Curl, OwnList, &kOwnList);
BENCHMARK_CAPTURE(BM_Ours, AppUrls, &kAppUrls);
BENCHMARK_CAPTURE(BM_Curl, AppUrls, &kAppUrls);
BENCHMARK_CAPTURE(BM_Ours, Ipv4Hosts, &kIpv4Hosts);
BENCHMARK_CAPTURE(BM_Curl, Ipv4Hosts, &kIpv4Hosts);
BENCHMARK_CAPTURE(BM_Ours, LongPaths, &kLongPaths);
BENCHMARK_CAPTURE(BM_Curl, LongPaths, &kLongPaths);
BENCHMARK(BM_Ours_Wpt);
BENCHMARK(BM_Curl_Wpt);
BENCHMARK(BM_Ours_WptAll);

// Keeps ns per URL of each benchmark (the median when repeated) besides printing.
class Collecting final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const auto urls = run.counters.find("urls");
      if ((run.run_type == Run::RT_Iteration || median) && urls != run.counters.end() && urls->second.value > 0) {
        const double ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ns_per_url[run.run_name.function_name] = ns / urls->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns_per_url;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collecting reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& ns = reporter.ns_per_url;
  std::printf("\nns per URL (CPU time)   %10s %10s %10s %12s\n", "ours", "libcurl", "ratio", "difference");
  const struct {
    const char* label;
    const char* ours;
    const char* curl;
  } pairs[] = {
      {"own list", "BM_Ours/OwnList", "BM_Curl/OwnList"},
      {"typical app URLs", "BM_Ours/AppUrls", "BM_Curl/AppUrls"},
      {"IPv4 hosts", "BM_Ours/Ipv4Hosts", "BM_Curl/Ipv4Hosts"},
      {"paths of many segments", "BM_Ours/LongPaths", "BM_Curl/LongPaths"},
      {"WPT, both accept", "BM_Ours_Wpt", "BM_Curl_Wpt"},
  };
  for (const auto& pair : pairs) {
    const auto ours = ns.find(pair.ours), curl = ns.find(pair.curl);
    if (ours == ns.end() || curl == ns.end()) continue;
    std::printf("%-23s %10.1f %10.1f %9.2fx %+11.1f\n", pair.label, ours->second, curl->second,
                ours->second / curl->second, ours->second - curl->second);
  }
  if (const auto all = ns.find("BM_Ours_WptAll"); all != ns.end()) {
    std::printf("%-23s %10.1f\n", "WPT, every input", all->second);
  }
  return 0;
}
