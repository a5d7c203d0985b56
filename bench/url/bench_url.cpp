// Parsing and composing typical URLs: every transfer, info-cache lookup and redirect does both.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "url/url_address.h"

namespace {

using namespace tellweir;

constexpr std::string_view kUrls[] = {
    "http://www.site.test/index.html",
    "https://User:Secret@Download.Site.TEST:8443/files/archive/2004/report.pdf?session=12&x=y",
    "ftp://ftp.site.test/pub/linux/README",
    "www.site.test/news/today.html",
};

void BM_ParseUrl(benchmark::State& state) {
    const std::string_view text = kUrls[static_cast<std::size_t>(state.range(0))];
    CUrlAddress address;
    std::string path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseUrl(text, false, address, path));
        benchmark::DoNotOptimize(address.host.data());
    }
}
BENCHMARK(BM_ParseUrl)->DenseRange(0, 3);

void BM_ComposeUrl(benchmark::State& state) {
    CUrlAddress address;
    std::string path;
    ParseUrl(kUrls[static_cast<std::size_t>(state.range(0))], false, address, path);
    for (auto _ : state) {
        std::string url = ComposeUrl(address, path, {.path = true, .user = true});
        benchmark::DoNotOptimize(url.data());
    }
}
BENCHMARK(BM_ComposeUrl)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
