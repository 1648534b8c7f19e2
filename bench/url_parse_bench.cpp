// URL parsing over a mixed corpus: every input of the web-platform-tests URL
// data (with its base), and a few thousand URLs of the kind the shell sees
// (service pages, sign-in links, outside links), generated from a fixed seed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "web/url.h"

namespace vanto::web {
namespace {

// With a null base the input is parsed on its own. Otherwise base points into the bases of the
// Corpus holding this entry, so an entry must not outlive or leave that corpus.
struct CorpusEntry {
    std::string input;
    const Url* base = nullptr;
};

// A copy of this struct would hold entries that still point into the original's bases. Moving it
// is fine, since a moved deque keeps its elements where they are, and that is how the builders
// below may hand it out.
struct Corpus {
    std::deque<Url> bases;  // stable addresses for the entries' base pointers
    std::vector<CorpusEntry> entries;
};

void add_url_test_data(Corpus& corpus) {
    std::ifstream in(std::string(VANTO_BENCH_DATA_DIR) + "/urltestdata.json", std::ios::binary);
    const auto cases = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a failed parse gives a discarded value, which is not an array, so an
    // unreadable file and bad JSON both end here. The corpus gets no entries from it, and
    // parse_corpus reports a corpus that stays empty.
    if (!cases.is_array()) {
        std::fprintf(stderr, "url bench: %s/urltestdata.json is missing or not JSON\n", VANTO_BENCH_DATA_DIR);
        return;
    }
    for (const auto& test : cases) {
        // The test data mixes plain strings, used as remarks, in with the case objects.
        if (!test.is_object()) continue;
        CorpusEntry entry{test["input"].get<std::string>(), nullptr};
        if (test["base"].is_string()) {
            auto base = parse_url(test["base"].get<std::string>());
            // A case whose base does not parse is left out: without the base its input would be
            // measured as a different parse.
            if (!base) continue;
            corpus.bases.push_back(std::move(*base));
            // The pointer must go to the stored element, because the local base ends with this
            // block.
            entry.base = &corpus.bases.back();
        }
        corpus.entries.push_back(std::move(entry));
    }
}

// Service and navigation URLs: what the navigation hooks, the sign-in handoff
// and the link intake parse in a working day.
void add_generated_urls(Corpus& corpus, int count) {
    // The fixed seed and plain remainders give the same URLs on each run of one build. Adding,
    // removing or reordering a draw changes the URLs generated after it, so timings from before
    // and after such a change cover different inputs.
    std::mt19937 random(7636);
    // Taking the options by reference keeps an array's size known to std::size. The choice is
    // returned by value, which matters where the options are a temporary.
    auto pick = [&random](const auto& options) { return options[random() % std::size(options)]; };
    auto number = [&random](unsigned limit) { return std::to_string(random() % limit); };
    auto token = [&random](std::size_t length) {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string text;
        // The alphabet has 64 characters, so the remainder reaches each of them and never the
        // terminating zero at index 64.
        for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % 64]);
        return text;
    };

    static constexpr const char* sections[] = {"projects", "tasks", "inbox", "settings", "reports", "team"};
    // The hosts vary in form: plain names, UTF-8, punycode, an IPv4 address with a port, an IPv6
    // address, and capitals with a trailing dot. The UTF-8 literal is split after \xBC because a
    // hex escape takes in every hex digit that follows, and the "c" of "cher" is one.
    static constexpr const char* outside_hosts[] = {"www.example.com", "docs.example.org", "github.com",
                                                    "news.ycombinator.com", "b\xC3\xBC" "cher.example",
                                                    "xn--nxasmm1c.example", "192.168.0.10:8080", "[2001:db8::1]",
                                                    "EXAMPLE.COM.", "cdn.example.net"};
    static constexpr const char* relative_links[] = {"../inbox", "./settings?tab=profile", "#comments",
                                                     "?page=2", "/app/reports/weekly", "//cdn.example.net/x.js",
                                                     "tasks/../projects/", "%7Euser/"};

    // Base for the relative links: "../inbox" resolves against it to /app/inbox. The result is
    // dereferenced unchecked, so this text must stay a valid URL.
    corpus.bases.push_back(*parse_url("https://vanto.app/app/projects/42"));
    const Url* service_page = &corpus.bases.back();

    for (int i = 0; i < count; ++i) {
        std::string url;
        // Each label stands for about a tenth of the URLs. Cases 0 and 1, and 5 and 6, share a
        // body and so get a fifth each; the default is the value 9 alone, about 400 relative links
        // in 4000.
        switch (random() % 10) {
            case 0:
            case 1:
                url = "https://vanto.app/app/" + std::string(pick(sections)) + "/" + number(100000) +
                      "?filter=" + pick(sections) + "&page=" + number(50) + "#item-" + number(1000);
                break;
            case 2:
                url = "https://vanto.app/auth/google/start?next=%2Fapp%2F" + std::string(pick(sections)) + "%2F" +
                      number(1000);
                break;
            case 3:
                url = "https://vanto.app/auth/desktop/start?challenge=" + token(43);
                break;
            case 4:
                // The code is 20 to 79 characters long.
                url = "vanto://auth?code=" + token(20 + random() % 60);
                break;
            case 5:
            case 6:
                url = std::string(random() % 4 == 0 ? "http" : "https") + "://" + pick(outside_hosts) + "/" +
                      pick(sections) + "/" + token(8) + ".html?utm_source=vanto&utm_medium=desktop&ref=" + token(12);
                break;
            case 7:
                // All four strings are built, and their random draws spent, before pick takes one.
                url = pick(std::array<std::string, 4>{"mailto:team" + number(100) + "@example.com?subject=Hello%20there",
                                                      "tel:+1555" + number(10000000), "about:blank",
                                                      "blob:https://vanto.app/" + token(8) + "-" + token(4) + "-" +
                                                          token(12)});
                break;
            case 8:
                url = "data:text/html;charset=utf-8,%3Cp%3E" + token(30) + "%3C%2Fp%3E";
                break;
            default:
                // A relative link needs the service page as its base, so it is stored here, and
                // continue skips the push below, which stores a null base.
                corpus.entries.push_back({pick(relative_links), service_page});
                continue;
        }
        corpus.entries.push_back({std::move(url), nullptr});
    }
}

// Built on the first call and kept until the program ends, so the reference stays valid and later
// calls cost no building.
const Corpus& url_test_data_corpus() {
    static const Corpus corpus = [] {
        Corpus built;
        add_url_test_data(built);
        return built;
    }();
    return corpus;
}

const Corpus& generated_corpus() {
    static const Corpus corpus = [] {
        Corpus built;
        add_generated_urls(built, 4000);
        return built;
    }();
    return corpus;
}

// Built afresh rather than joined from the other two corpora, so that its entries point into its
// own bases.
const Corpus& full_corpus() {
    static const Corpus corpus = [] {
        Corpus built;
        add_url_test_data(built);
        add_generated_urls(built, 4000);
        return built;
    }();
    return corpus;
}

// One iteration is a pass over the whole corpus, so the time shown per iteration grows with the
// number of entries. Compare corpora by the per-URL figure instead.
void parse_corpus(benchmark::State& state, const Corpus& corpus) {
    if (corpus.entries.empty()) {
        state.SkipWithError("empty corpus");
        return;
    }
    for (auto _ : state) {
        for (const auto& entry : corpus.entries) {
            auto url = parse_url(entry.input, entry.base);
            // Keeps the compiler from dropping a parse whose result is not used.
            benchmark::DoNotOptimize(url);
        }
    }
    const auto urls = static_cast<double>(corpus.entries.size());
    // Counts single URLs, not passes, so the reported item rate is URLs per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.entries.size()));
    // The plain count shows how many entries a pass covers. The counter after it multiplies the
    // same count by the iterations, divides by the CPU time and inverts the rate: 4000 URLs at 2
    // ms a pass give 500 ns.
    state.counters["urls"] = urls;
    // CPU time per URL, printed with its unit ("250ns").
    state.counters["time_per_url"] =
        benchmark::Counter(urls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The full corpus holds the entries of the two below together; their separate runs show which kind
// of input a change in this figure comes from.
void BM_ParseUrlCorpus(benchmark::State& state) { parse_corpus(state, full_corpus()); }
void BM_ParseUrlTestData(benchmark::State& state) { parse_corpus(state, url_test_data_corpus()); }
void BM_ParseServiceAndNavigationUrls(benchmark::State& state) { parse_corpus(state, generated_corpus()); }

// The warm-up keeps the first-run costs (building the corpus, growing the
// allocator's arenas) out of the first measurement.
BENCHMARK(BM_ParseUrlCorpus)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_ParseUrlTestData)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_ParseServiceAndNavigationUrls)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace
}  // namespace vanto::web
