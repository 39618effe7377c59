// acip2rtf: converts ACIP files into RTF documents from the command line.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/acip2rtf/Options.h"
#include "app/acip2rtf/Progress.h"
#include "app/acip2rtf/Warnings.h"
#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "inputs/InputText.h"
#include "outputs/Registry.h"
#include "platform/TempFiles.h"

namespace {

std::mutex stderrLock;

void PrintError(const std::string& message)
{
    const std::lock_guard<std::mutex> lock(stderrLock);
    std::fprintf(stderr, "acip2rtf: %s\n", message.c_str());
}

// The warnings of a run, which --strict makes a failure.
std::atomic<int> warningsGiven{0};

// Without memory to spare for a message of its own.
void PrintNoMemory(const std::string& input)
{
    const std::lock_guard<std::mutex> lock(stderrLock);
    std::fprintf(stderr, "acip2rtf: cannot convert '%s': out of memory\n", input.c_str());
}

void PrintWarning(const std::string& message)
{
    ++warningsGiven;
    PrintError("warning: " + message);
}

// A warning that stands as a line of its own, as FILE:LINE:COLUMN: WHAT lines do.
void PrintWarningLine(const std::string& line)
{
    ++warningsGiven;
    const std::lock_guard<std::mutex> lock(stderrLock);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Makes descriptors 0, 1 and 2 open when the caller closed them, on /dev/null and the other way
// round (0 for writing, 1 and 2 for reading), as careful tools do: a file that the program
// opens can't take their place (warnings written into a document), and reading or writing
// them still fails as it would on a closed one. False when /dev/null can't be opened.
bool OpenStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is fd itself, as the ones below it are open.
        const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened != fd) return false;
    }
    return true;
}

// The files of one input: the document, and the outputs of the formats asked for.
struct Conversion {
    std::string input;
    std::string document;
    std::vector<acip::OutputFile> outputs;
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files{document};
        for (const acip::OutputFile& output : outputs) files.push_back(output.path);
        return files;
    }
};

Conversion ConversionOf(const acip::cli::Options& options, const std::string& input)
{
    // A compressed input's outputs are named after the text it holds.
    const std::string base = acip::DocumentBaseName(input);
    Conversion conversion{input, options.output.empty() ? base + ".rtf" : options.output, {}};
    for (const std::string& name : options.formats)
        conversion.outputs.push_back(
            {name, acip::OutputFormatNamed(name).pathFor(base, conversion.document)});
    return conversion;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

enum class Outcome {
    Converted,
    Failed,    // reported on stderr
    NoMemory,  // memory ran out before anything was reported: the conversion may be tried again
};

// Where the warnings about an input point: FILE:LINE:COLUMN of the input as the user has it when
// it can be read again (a regular file whose bytes are its text), else the byte of its text;
// the clusters of an input spelled again in ACIP, by their line alone (the spelling keeps the
// input's lines, not its columns).
class Places {
public:
    Places(const std::string& input, const acip::InputText& text) : input_(input), text_(text) {}

    // The place of offset in the input's text, or of the whole input for kNoOffset.
    std::string OfText(std::uint64_t offset)
    {
        if (offset == acip::kNoOffset) return input_;
        if (!text_.decoded) {
            if (!source_) source_ = std::make_unique<acip::cli::LineLocator>(input_);
            const auto at = source_->Locate(static_cast<std::int64_t>(offset));
            if (at.known) return LineAndColumn(at);
        }
        return input_ + ": byte " + std::to_string(offset + 1);
    }
    // The place of offset in the text that the converter reads, or nothing when it can't be
    // found (the input is a pipe, read once).
    std::optional<std::string> OfConverted(std::int64_t offset)
    {
        if (!converted_) converted_ = std::make_unique<acip::cli::LineLocator>(text_.path);
        const auto at = converted_->Locate(offset);
        if (!at.known) return std::nullopt;
        if (text_.form != acip::InputForm::Acip) return input_ + ":" + std::to_string(at.line);
        return LineAndColumn(at);
    }

private:
    std::string LineAndColumn(const acip::cli::LineLocator::Position& at) const
    {
        return input_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    }

    const std::string& input_;
    const acip::InputText& text_;
    std::unique_ptr<acip::cli::LineLocator> source_, converted_;
};

// Warnings of one kind about one input: each at its place with --warnings, else one line that
// counts them and names the first.
class Tally {
public:
    Tally(const acip::cli::Options& options, std::string what)
        : each_(options.warnings), what_(std::move(what))
    {
    }
    void Add(const std::string& place, const std::string& detail)
    {
        if (each_) {
            PrintWarning(place + ": " + detail);
            return;
        }
        if (count_++ == 0) first_ = place;
    }
    void Report(const std::string& input) const
    {
        if (count_ == 0) return;
        PrintWarning("'" + input + "': " + std::to_string(count_) + " " + what_ +
                     " (the first at " + first_ + "; --warnings shows each)");
    }

private:
    bool each_;
    std::string what_;
    std::int64_t count_ = 0;
    std::string first_;
};

// Converts one input with converter; reports a failure on stderr.
Outcome ConvertOne(const acip::cli::Options& options, acip::CConvertACIP& converter,
                   const Conversion& conversion, bool showProgress)
{
    using namespace acip;
    const std::string& input = conversion.input;
    InputText text;
    text.path = input;
    Places places(input, text);
    bool said = false;  // a warning about the input has been given
    Tally reading(options, "places where its text is no well-formed EWTS or Unicode Tibetan");
    Tally apostrophes(options, "typographic apostrophes read as the ACIP \"'\"");
    Tally unspelled(options, "signs that an output can't write as they stand");
    try {
        text = OpenInputText(input, options.form, [&](std::uint64_t offset, std::string_view what) {
            said = true;
            reading.Add(places.OfText(offset), std::string(what));
        });
        if (text.guessed)
            PrintError("'" + input + "' holds " + std::string(TitleOf(text.form)) +
                       ", read as such (--from acip reads it as ACIP)");
        if (!text.looksLike.empty()) {
            said = true;
            PrintWarning(LooksLikeWarning(input, text.form, text.looksLike));
        }

        ConvertHooks hooks;
        std::unique_ptr<cli::ProgressBar> bar;
        if (showProgress) {
            bar = std::make_unique<cli::ProgressBar>(input, [](const std::string& line) {
                std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
            });
            hooks.progress = [&bar](std::int64_t done, std::int64_t size) {
                bar->Update(done, size);
            };
        }
        std::int64_t unknown = 0;  // clusters that no table knows, counted for --strict alone
        bool unplaced = false;     // a cluster's position could not be found
        if (options.warnings) {
            hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster,
                                       std::int64_t length) {
                const std::optional<std::string> place = places.OfConverted(offset);
                said = true;
                if (!place && !std::exchange(unplaced, true))
                    PrintWarning("'" + input +
                                 "' is no regular file and can't be read again to find the line "
                                 "of a cluster: its warnings give byte offsets, from 1");
                PrintWarningLine((place ? *place : input + ": byte " + std::to_string(offset + 1)) +
                                 ": " + cli::ShownCluster(cluster, length));
            };
        } else if (options.strict) {
            hooks.unknownCluster = [&](std::int64_t, std::string_view, std::int64_t) { ++unknown; };
        }
        hooks.readAs = [&](std::int64_t offset, std::int64_t, std::string_view what) {
            said = true;
            const std::optional<std::string> place = places.OfConverted(offset);
            apostrophes.Add(place ? *place : input + ": byte " + std::to_string(offset + 1),
                            std::string(what));
        };
        hooks.outputWarning = [&](std::string_view format, std::string_view what) {
            said = true;
            unspelled.Add(input + " (--" + std::string(format) + ")", std::string(what));
        };

        // One pass writes every output; none may be the input or another output, which the
        // run checked for the whole batch before anything was written.
        converter.ConvertFile(text.path, conversion.document, hooks, conversion.outputs);
        if (showProgress) std::fputc('\n', stderr);
        for (const Tally* tally : {&reading, &apostrophes, &unspelled}) tally->Report(input);
        if (!options.warnings && unknown > 0)
            PrintWarning("'" + input + "' holds " + std::to_string(unknown) +
                         (unknown == 1 ? " cluster" : " clusters") +
                         " that no table knows (--warnings shows where)");
        return Outcome::Converted;
    } catch (const std::bad_alloc&) {
        if (showProgress) std::fputc('\n', stderr);
        if (!said) return Outcome::NoMemory;
        PrintNoMemory(input);
        return Outcome::Failed;
    } catch (const std::exception& e) {
        if (showProgress) std::fputc('\n', stderr);
        // A decoded input's errors name the input, not the scratch file that held its text.
        PrintError(text.scratch ? ReplaceAll(e.what(), text.path, input) : e.what());
        return Outcome::Failed;
    }
}

// The files of a run for its workers, each taken once; one that a worker gives back, as its
// memory ran out, goes to a worker that is still there. A worker that gives one back ends,
// and with it the memory of its converter, so that the run goes on with fewer workers; the
// last one can give back nothing.
class Files {
public:
    explicit Files(std::size_t count) : count_(count) {}
    // The next file, or false when there is none left: the worker then ends.
    bool Take(std::size_t& file)
    {
        const std::lock_guard<std::mutex> lock(lock_);
        if (!returned_.empty()) {
            file = returned_.back();
            returned_.pop_back();
            return true;
        }
        if (next_ < count_) {
            file = next_++;
            return true;
        }
        --workers_;
        return false;
    }
    // Gives file back for another worker, and ends the worker: false when there is no other.
    bool GiveBack(std::size_t file)
    {
        const std::lock_guard<std::mutex> lock(lock_);
        if (workers_ <= 1) return false;
        returned_.push_back(file);
        --workers_;
        return true;
    }
    // A worker more, before it starts; Fewer() when it could not be started after all.
    void AddWorker()
    {
        const std::lock_guard<std::mutex> lock(lock_);
        ++workers_;
    }
    void Fewer()
    {
        const std::lock_guard<std::mutex> lock(lock_);
        --workers_;
    }

private:
    std::mutex lock_;
    std::size_t count_;
    std::size_t next_ = 0;
    std::vector<std::size_t> returned_;
    int workers_ = 1;  // the workers that are still there: the first is the thread of Run()
};

int Run(int argc, char** argv)
{
    using namespace acip;

    std::string error;
    const auto options = cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        PrintError(error);
        std::fputs("Try 'acip2rtf --help'.\n", stderr);
        return 2;
    }
    const TableFolder tableFolder = FindTableFolder(options->tableDir);
    if (options->help) {
        std::printf("%s\nTables: %s\n", cli::Usage().c_str(), tableFolder.Describe().c_str());
        return 0;
    }
    if (options->version) {
        std::printf("acip2rtf " ACIP_VERSION "\ntables: %s\n", tableFolder.Describe().c_str());
        return 0;
    }

    std::shared_ptr<const ClusterTables> tables;
    std::vector<ClusterTables::Problem> problems;
    try {
        tables = LoadTableFolder(tableFolder, [&problems](const ClusterTables::Problem& problem) {
            problems.push_back(problem);
        });
    } catch (const FileError& e) {
        PrintError(e.what());
        return 1;
    }
    for (const ClusterTables::Problem& problem : problems) PrintWarning(TableWarning(problem));

    // No output of the run may be one of its inputs or another of its outputs: a conversion
    // whose outputs would be is refused before anything is written, and the rest go on.
    std::vector<Conversion> conversions;
    int failures = 0;
    OutputGuard guard;
    for (const std::string& input : options->inputs) guard.AddInput(input);
    for (const std::string& input : options->inputs) {
        Conversion conversion = ConversionOf(*options, input);
        try {
            guard.AddAll(conversion.Files(), input);
            conversions.push_back(std::move(conversion));
        } catch (const FileError& e) {
            PrintError(e.what());
            ++failures;
        }
    }

    if (conversions.empty()) return 1;
    const std::size_t inputs = conversions.size();
    unsigned jobs =
        options->jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options->jobs;
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, inputs));
    // Progress lines would interleave when several files convert at a time, and with a document
    // written to the terminal.
    const bool showProgress = jobs == 1 && ::isatty(STDERR_FILENO) != 0 &&
                              !(options->output == "-" && ::isatty(STDOUT_FILENO) != 0);

    Files files(inputs);
    std::atomic<int> failed{0};
    // One converter for all the files of a worker: every conversion starts from the same state,
    // and the syllables met in one file are written from its cache in the next.
    auto work = [&](std::unique_ptr<CConvertACIP>& converter) {
        for (std::size_t i; files.Take(i);) {
            const Outcome outcome = ConvertOne(*options, *converter, conversions[i], showProgress);
            if (outcome == Outcome::NoMemory && files.GiveBack(i)) {
                converter.reset();
                return;
            }
            if (outcome == Outcome::NoMemory) PrintNoMemory(conversions[i].input);
            if (outcome != Outcome::Converted) ++failed;
        }
    };
    // This thread's converter, then as many more workers, each with its converter, as memory
    // and threads can be had for (a limit on memory or tasks).
    std::vector<std::unique_ptr<CConvertACIP>> converters;
    converters.reserve(jobs);
    converters.push_back(std::make_unique<CConvertACIP>(tables));
    std::vector<std::thread> workers;
    workers.reserve(jobs - 1);
    while (converters.size() < jobs) {
        bool added = false;
        try {
            converters.push_back(std::make_unique<CConvertACIP>(tables));
            files.AddWorker();
            added = true;
            workers.emplace_back(work, std::ref(converters.back()));
        } catch (const std::exception&) {  // std::bad_alloc, std::system_error
            if (added) files.Fewer();
            if (converters.size() > workers.size() + 1) converters.pop_back();
            break;
        }
    }
    work(converters[0]);
    for (std::thread& worker : workers) worker.join();
    failures += failed;
    return failures == 0 && !(options->strict && warningsGiven > 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // First, before anything is opened: a closed standard descriptor would be taken by a file.
    if (!OpenStandardDescriptors()) return 1;
    // A reader of standard output that has gone away is a write error like any other: one
    // message and exit code 1, not a silent end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // An interrupted run (Ctrl-C, kill, a file size limit) leaves no temporary file behind.
    if (!acip::temp_files::RemoveOnSignals()) {
        PrintError(std::string("cannot start: ") + std::strerror(errno));
        return 1;
    }
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("acip2rtf: out of memory\n", stderr);
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return 1;
}
