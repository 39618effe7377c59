// acip2rtf: converts ACIP files into RTF documents from the command line.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/acip2rtf/Options.h"
#include "app/acip2rtf/Progress.h"
#include "app/acip2rtf/Warnings.h"
#include "engine/ConvertACIP.h"
#include "engine/TableFolder.h"
#include "engine/UnicodeRtfWriter.h"
#include "platform/TempFiles.h"

namespace {

std::mutex stderrLock;

void PrintError(const std::string& message)
{
    const std::lock_guard<std::mutex> lock(stderrLock);
    std::fprintf(stderr, "acip2rtf: %s\n", message.c_str());
}

// Converts one input with converter; reports a failure on stderr and returns false.
bool ConvertOne(const acip::cli::Options& options, acip::CConvertACIP& converter,
                const std::string& input, bool showProgress)
{
    using namespace acip;
    const std::string output = options.output.empty() ? input + ".rtf" : options.output;
    const std::string text = input + ".txt";
    ConvertHooks hooks;
    std::unique_ptr<cli::ProgressBar> bar;
    if (showProgress) {
        bar = std::make_unique<cli::ProgressBar>(input, [](const std::string& line) {
            std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        });
        hooks.progress = [&bar](std::int64_t done, std::int64_t size) { bar->Update(done, size); };
    }
    std::unique_ptr<cli::LineLocator> locator;
    if (options.warnings) {
        hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster,
                                   std::int64_t length) {
            if (!locator) locator = std::make_unique<cli::LineLocator>(input);
            const cli::LineLocator::Position at = locator->Locate(offset);
            const std::string shown = cli::ShownCluster(cluster, length);
            const std::lock_guard<std::mutex> lock(stderrLock);
            std::fprintf(stderr, "%s:%lld:%lld: %.*s\n", input.c_str(),
                         static_cast<long long>(at.line), static_cast<long long>(at.column),
                         static_cast<int>(shown.size()), shown.data());
        };
    }
    try {
        // One pass writes every output; none may be the input or another output, which the
        // conversion checks before anything is written.
        UnicodeTargets unicode;
        if (options.unicode) unicode.textPath = text;
        if (options.unicodeRtf) unicode.rtfPath = UnicodeRtfPathFor(output);
        converter.ConvertFile(input, output, hooks, unicode);
        if (showProgress) std::fputc('\n', stderr);
        return true;
    } catch (const std::exception& e) {
        if (showProgress) std::fputc('\n', stderr);
        PrintError(e.what());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace acip;

    // A reader of standard output that has gone away is a write error like any other: one
    // message and exit code 1, not a silent end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // An interrupted run (Ctrl-C, kill, a file size limit) leaves no temporary file behind.
    temp_files::RemoveOnSignals();

    std::string error;
    const auto options = cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        PrintError(error);
        std::fputs("Try 'acip2rtf --help'.\n", stderr);
        return 2;
    }
    const TableFolder tableFolder = FindTableFolder(options->tableDir);
    if (options->help) {
        std::printf("%s\nTables: %s\n", cli::kUsage, tableFolder.Describe().c_str());
        return 0;
    }
    if (options->version) {
        std::printf("acip2rtf " ACIP_VERSION "\ntables: %s\n", tableFolder.Describe().c_str());
        return 0;
    }

    std::vector<std::string> missing;
    const auto tables = ClusterTables::Load(tableFolder.path, &missing);
    // Without a single table every cluster would go out as Latin text: that is no conversion.
    if (missing.size() == std::size(ClusterTables::kFileNames)) {
        PrintError(NoTablesMessage(tableFolder));
        return 1;
    }
    for (const std::string& path : missing) PrintError(MissingTableWarning(path));

    const std::size_t inputs = options->inputs.size();
    unsigned jobs =
        options->jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options->jobs;
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, inputs));
    // Progress lines would interleave when several files convert at a time, and with a document
    // written to the terminal.
    const bool showProgress = jobs == 1 && ::isatty(STDERR_FILENO) != 0 &&
                              !(options->output == "-" && ::isatty(STDOUT_FILENO) != 0);

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    auto work = [&] {
        // One converter for all the files of a worker: every conversion starts from the same
        // state, and the syllables met in one file are written from its cache in the next.
        CConvertACIP converter(tables);
        for (std::size_t i; (i = next++) < inputs;)
            if (!ConvertOne(*options, converter, options->inputs[i], showProgress)) ++failures;
    };
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < jobs; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return failures == 0 ? 0 : 1;
}
