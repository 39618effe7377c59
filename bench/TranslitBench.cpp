// Transliteration speed: EWTS to Unicode, Unicode to EWTS and Unicode to ACIP on corpus text,
// one core, in memory, in chunks of 64 KiB as a file is read; reports MB/s (10^6 bytes a second)
// of input. The Unicode input is the file named by ACIP_TRANSLIT_TEXT, else the corpus texts
// (tests/corpus/*.txt) repeated whole up to 5 MB; the EWTS input is that text as UnicodeToEwts
// writes it. bench/translit_speed.sh runs it beside the peer jsewts in Node on the same text.
//
// Usage: translit_bench [Google Benchmark options]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "translit/Translit.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& UnicodeText()
{
    static const std::string text = [] {
        if (const char* path = std::getenv("ACIP_TRANSLIT_TEXT")) return ReadAll(path);
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(ACIP_CORPUS_DIR))
            if (entry.path().extension() == ".txt" &&
                entry.path().filename().string().rfind("kangyur-", 0) == 0)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (std::size_t i = 0; all.size() < 5'000'000 && !files.empty(); ++i)
            all += ReadAll(files[i % files.size()]);
        return all;
    }();
    return text;
}

const std::string& EwtsText()
{
    static const std::string text = acip::translit::UnicodeToEwtsText(UnicodeText());
    return text;
}

template <class Converter>
void Convert(benchmark::State& state, const std::string& input)
{
    constexpr std::size_t kChunk = 64 * 1024;
    std::string out;
    out.reserve(kChunk * 4);
    for (auto _ : state) {
        Converter converter;
        for (std::size_t at = 0; at < input.size(); at += kChunk) {
            converter.Feed(std::string_view(input).substr(at, kChunk), out);
            benchmark::DoNotOptimize(out.data());
            out.clear();
        }
        converter.Finish(out);
        out.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(input.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["input_MB"] = static_cast<double>(input.size()) / 1e6;
}

void EwtsToUnicode(benchmark::State& state)
{
    Convert<acip::translit::EwtsToUnicode>(state, EwtsText());
}
void UnicodeToEwts(benchmark::State& state)
{
    Convert<acip::translit::UnicodeToEwts>(state, UnicodeText());
}
void UnicodeToAcip(benchmark::State& state)
{
    Convert<acip::translit::UnicodeToAcip>(state, UnicodeText());
}

BENCHMARK(EwtsToUnicode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnicodeToEwts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnicodeToAcip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
