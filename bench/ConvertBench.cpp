// Conversion speed: converts one large ACIP input, made at start by repeating the corpus
// files up to ACIP_BENCH_MB megabytes (100 unless set), and reports the input bytes converted per
// second as MB/s (10^6 bytes): ConvertRtf makes the RTF document, ConvertUnicode makes it and its
// Unicode text, as acip2rtf --unicode does, ConvertUnicodeRtf the document and the Unicode
// document (--unicode-rtf), ConvertAll all three; the Unicode outputs are made in the same pass.
// Every output is a new file. Uses the shipped tables
// of data/ when all four are there, the fixture tables of tests/fixtures/tables otherwise, and
// says which.
//
// LoadTable loads a table file of a million entries whose clusters share their first eight
// bytes, as generated stacks do, and reports the time per load; LoadTables parses the four
// tables used, as a start with tables of its own does; CheckShippedTables tells that the
// shipped four are unchanged, as a start with them does instead.
//
// Usage: convert_bench [Google Benchmark options], e.g. --benchmark_repetitions=3

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "engine/ConvertACIP.h"
#include "engine/ShippedTables.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = ACIP_SOURCE_DIR;

fs::path CorpusDir()
{
    const char* corpus = std::getenv("ACIP_CORPUS_DIR");
    return corpus != nullptr ? fs::path(corpus) : fs::path(ACIP_DEFAULT_CORPUS_DIR);
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The input file, its tables and a place for the output; the folder goes with the object.
class Workload {
public:
    Workload()
    {
        dir_ = fs::temp_directory_path() / ("acip-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        input_ = (dir_ / "input.acp").string();
        output_ = (dir_ / "input.acp.rtf").string();
        text_ = (dir_ / "input.acp.txt").string();
        unicodeRtf_ = (dir_ / "input.acp.unicode.rtf").string();
        table_ = (dir_ / "Xtras.txt").string();
    }
    ~Workload()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    // Writes the corpus files over and over, whole, until the input holds at least minBytes.
    bool MakeInput(std::int64_t minBytes)
    {
        std::vector<std::string> texts;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(CorpusDir(), error))
            if (entry.path().extension() == ".acp") texts.push_back(ReadAll(entry.path()));
        if (texts.empty()) {
            std::fprintf(stderr, "convert_bench: no corpus files (*.acp) in '%s'\n",
                         (CorpusDir()).string().c_str());
            return false;
        }
        std::ofstream out(input_, std::ios::binary);
        while (size_ < minBytes) {
            for (const std::string& text : texts) {
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
                size_ += static_cast<std::int64_t>(text.size());
            }
        }
        return out.good();
    }

    // Writes a table file of entries pairs, each cluster "KSHRKSHR" and a number.
    bool MakeTable(int entries)
    {
        std::ofstream out(table_, std::ios::binary);
        for (int i = 0; i < entries; ++i) out << "KSHRKSHR" << i << " g" << i % 1000 << '\n';
        return out.good();
    }

    void LoadTables()
    {
        fs::path dir = kSourceDir / "data";
        for (const char* name : acip::ClusterTables::kFileNames)
            if (!fs::exists(dir / name)) dir = kSourceDir / "tests" / "fixtures" / "tables";
        tableNote_ = dir.filename() == "data" ? "shipped tables" : "fixture tables";
        if (tableNote_ != "shipped tables")
            std::fprintf(stderr,
                         "convert_bench: the shipped tables are not all in data/; "
                         "using the fixture tables of tests/fixtures/tables\n");
        tablesDir_ = dir.string();
        // As the programs take them: the compiled image for the shipped four unchanged.
        tables_ = acip::ShippedTablesIn(tablesDir_);
        if (!tables_) tables_ = acip::ClusterTables::Load(tablesDir_);
    }

    const std::string& Input() const { return input_; }
    const std::string& Output() const { return output_; }
    const std::string& Text() const { return text_; }
    const std::string& UnicodeRtf() const { return unicodeRtf_; }
    const std::string& Table() const { return table_; }
    const std::string& TablesDir() const { return tablesDir_; }
    std::int64_t Size() const { return size_; }
    const std::string& TableNote() const { return tableNote_; }
    const std::shared_ptr<const acip::ClusterTables>& Tables() const { return tables_; }

private:
    fs::path dir_;
    std::string input_;
    std::string output_;
    std::string text_;
    std::string unicodeRtf_;
    std::string table_;
    std::string tablesDir_;
    std::int64_t size_ = 0;
    std::string tableNote_;
    std::shared_ptr<const acip::ClusterTables> tables_;
};

void ReportRate(benchmark::State& state, const Workload& work)
{
    state.SetBytesProcessed(state.iterations() * work.Size());
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(work.Size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(work.Size() / 1000000) + " MB input, " + work.TableNote());
}

// Converts the input with the outputs of formats beside the document, each a new file.
void Convert(benchmark::State& state, const Workload& work, const std::vector<std::string>& formats)
{
    acip::CConvertACIP converter(work.Tables());
    std::vector<acip::OutputFile> outputs;
    for (const std::string& format : formats)
        outputs.push_back({format, format == "unicode" ? work.Text() : work.UnicodeRtf()});
    for (auto _ : state) {
        converter.ConvertFile(work.Input(), work.Output(), {}, outputs);
        // Each document is written as a new file, as in a batch: the freeing of the last one
        // is not timed.
        state.PauseTiming();
        std::filesystem::remove(work.Output());
        for (const acip::OutputFile& output : outputs) std::filesystem::remove(output.path);
        state.ResumeTiming();
    }
    ReportRate(state, work);
}

void ConvertRtf(benchmark::State& state, const Workload& work)
{
    Convert(state, work, {});
}

void ConvertUnicode(benchmark::State& state, const Workload& work)
{
    Convert(state, work, {"unicode"});
}

void ConvertUnicodeRtf(benchmark::State& state, const Workload& work)
{
    Convert(state, work, {"unicode-rtf"});
}

void ConvertAll(benchmark::State& state, const Workload& work)
{
    Convert(state, work, {"unicode", "unicode-rtf"});
}

void LoadMillionEntries(benchmark::State& state, const Workload& work)
{
    for (auto _ : state) {
        acip::ClusterTable table;
        acip::LoadTable(work.Table(), table);
        benchmark::DoNotOptimize(table.Size());
    }
}

void LoadTables(benchmark::State& state, const Workload& work)
{
    for (auto _ : state) benchmark::DoNotOptimize(acip::ClusterTables::Load(work.TablesDir()));
    state.SetLabel(work.TableNote());
}

// What a start with the shipped tables does instead of LoadTables: the check that the folder
// holds them unchanged.
void CheckShippedTables(benchmark::State& state, const Workload& work)
{
    for (auto _ : state) benchmark::DoNotOptimize(acip::ShippedTablesIn(work.TablesDir()));
    state.SetLabel(work.TableNote());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const char* mb = std::getenv("ACIP_BENCH_MB");
    const std::int64_t megabytes = mb != nullptr ? std::atoll(mb) : 100;
    Workload work;
    if (!work.MakeInput(megabytes * 1000000) || !work.MakeTable(1000000)) return 1;
    work.LoadTables();

    using Run = void (*)(benchmark::State&, const Workload&);
    const std::pair<const char*, Run> runs[] = {{"ConvertRtf", ConvertRtf},
                                                {"ConvertUnicode", ConvertUnicode},
                                                {"ConvertUnicodeRtf", ConvertUnicodeRtf},
                                                {"ConvertAll", ConvertAll}};
    for (const auto& [name, run] : runs)
        benchmark::RegisterBenchmark(name, run, std::cref(work))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
    benchmark::RegisterBenchmark("LoadTable", LoadMillionEntries, std::cref(work))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("LoadTables", LoadTables, std::cref(work))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CheckShippedTables", CheckShippedTables, std::cref(work))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
