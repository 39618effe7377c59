// acip2rtf: converts Tibetan text files (ACIP, EWTS, Unicode) into RTF documents from the
// command line.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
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
#include "app/acip2rtf/Targets.h"
#include "app/acip2rtf/Warnings.h"
#include "app/common/Locations.h"
#include "engine/ConvertACIP.h"
#include "inputs/InputText.h"
#include "outputs/Registry.h"
#include "platform/TempFiles.h"

namespace {

// Standard error, with the progress line when there is one.
acip::cli::StatusLine stderrLine(stderr);
bool quiet = false;  // -q: warnings are counted, not shown

void PrintError(const std::string& message)
{
    stderrLine.Print("acip2rtf: " + message);
}

// The warnings of a run, which --strict makes a failure.
std::atomic<int> warningsGiven{0};

// Without memory to spare for a message of its own.
void PrintNoMemory(const std::string& input)
{
    stderrLine.Print({"acip2rtf: cannot convert '", input.c_str(), "': out of memory"});
}

void PrintWarning(const std::string& message)
{
    ++warningsGiven;
    if (!quiet) PrintError("warning: " + message);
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

// Where the warnings about an input point, as FILE:LINE:COLUMN: those of reading its form at
// offsets of its text, whose bytes the reading feeds to Text(); those of the conversion at
// offsets of the text converted, whose bytes the conversion feeds to Converted(), by their line
// alone in an input spelled again in ACIP (the spelling keeps the input's lines, not its
// columns).
class Places {
public:
    Places(const std::string& name, const acip::InputText& text) : name_(name), text_(text) {}

    acip::cli::LineLocator& Text() { return textLines_; }
    // The place of offset in the input's text, or of the whole input for kNoOffset.
    std::string OfText(std::uint64_t offset)
    {
        if (offset == acip::kNoOffset) return name_;
        return LineAndColumn(textLines_.Locate(static_cast<std::int64_t>(offset)));
    }
    acip::cli::LineLocator& Converted() { return converted_; }
    std::string OfConverted(std::int64_t offset)
    {
        const acip::cli::LineLocator::Position at = converted_.Locate(offset);
        if (text_.form != acip::InputForm::Acip) return name_ + ":" + std::to_string(at.line);
        return LineAndColumn(at);
    }

private:
    std::string LineAndColumn(const acip::cli::LineLocator::Position& at) const
    {
        return name_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    }

    const std::string& name_;
    const acip::InputText& text_;
    acip::cli::LineLocator textLines_, converted_;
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
    void Report(const std::string& name) const
    {
        if (count_ == 0) return;
        PrintWarning("'" + name + "': " + std::to_string(count_) + " " + what_ + " (the first at " +
                     first_ + "; --warnings shows each)");
    }

private:
    bool each_;
    std::string what_;
    std::int64_t count_ = 0;
    std::string first_;
};

// How messages name input.
std::string InputName(const std::string& input)
{
    return input == acip::kStandardStreamName ? acip::kStandardInputName : input;
}

// Converts one input, the file-th of the run, with converter; reports a failure on stderr.
Outcome ConvertOne(const acip::cli::Options& options, acip::CConvertACIP& converter,
                   const acip::cli::Targets& targets, std::size_t file,
                   acip::cli::RunProgress* progress)
{
    using namespace acip;
    const std::string& input = targets.input;
    // Nothing is allocated before the try: memory that runs out anywhere in a conversion is
    // caught below.
    InputText text;
    bool said = false;  // a warning about the input has been given
    try {
        // How messages name the input.
        const std::string name = InputName(input);
        text.path = input;
        Places places(name, text);
        Tally reading(options, "places where its text is no well-formed EWTS or Unicode Tibetan");
        Tally apostrophes(options, "typographic apostrophes read as the ACIP \"'\"");
        Tally unspelled(options, "signs that an output can't write as they stand");
        // Standard input is read once, by the conversion, unless it is to be spelled in ACIP.
        if (input != kStandardStreamName || (options.form && *options.form != InputForm::Acip))
            text =
                OpenInputText(input, options.form,
                              {[&](std::uint64_t offset, std::string_view what) {
                                   said = true;
                                   reading.Add(places.OfText(offset), std::string(what));
                               },
                               [&places](std::string_view bytes) { places.Text().Feed(bytes); }});
        if (text.guessed)
            PrintError("'" + name + "' holds " + std::string(TitleOf(text.form)) +
                       ", read as such (--from acip reads it as ACIP)");
        if (!text.looksLike.empty()) {
            said = true;
            PrintWarning(LooksLikeWarning(name, text.form, text.looksLike));
        }

        ConvertHooks hooks;
        if (progress != nullptr)
            hooks.progress = [progress, file](std::int64_t done, std::int64_t size) {
                progress->Update(file, done, size);
            };
        // The lines of the warnings are counted from the bytes as the conversion reads them
        // (the decoded text of a compressed input), so that a pipe has them too.
        hooks.inputRead = [&places](std::string_view bytes) { places.Converted().Feed(bytes); };
        std::int64_t unknown = 0;  // clusters that no table knows, counted for --strict alone
        if (options.warnings) {
            hooks.unknownCluster = [&](std::int64_t offset, std::string_view cluster,
                                       std::int64_t length) {
                said = true;
                ++warningsGiven;
                stderrLine.Print(places.OfConverted(offset) + ": " +
                                 cli::ShownCluster(cluster, length));
            };
        } else if (options.strict) {
            hooks.unknownCluster = [&](std::int64_t, std::string_view, std::int64_t) { ++unknown; };
        }
        hooks.readAs = [&](std::int64_t offset, std::int64_t, std::string_view what) {
            said = true;
            apostrophes.Add(places.OfConverted(offset), std::string(what));
        };
        hooks.outputWarning = [&](std::string_view format, std::string_view what) {
            said = true;
            unspelled.Add(name + " (--" + std::string(format) + ")", std::string(what));
        };

        // One pass writes every output; none may be the input or another output, which the
        // run checked for the whole batch before anything was written.
        converter.ConvertFile(text.path, targets.document, hooks, targets.outputs);
        for (const Tally* tally : {&reading, &apostrophes, &unspelled}) tally->Report(name);
        if (!options.warnings && unknown > 0)
            PrintWarning("'" + name + "' holds " + std::to_string(unknown) +
                         (unknown == 1 ? " cluster" : " clusters") +
                         " that no table knows (--warnings shows where)");
        return Outcome::Converted;
    } catch (const std::bad_alloc&) {
        if (!said) return Outcome::NoMemory;
        PrintNoMemory(input);
        return Outcome::Failed;
    } catch (const std::exception& e) {
        // A decoded input's errors name the input, not the scratch file that held its text.
        PrintError(text.scratch ? ReplaceAll(e.what(), text.path, InputName(input)) : e.what());
        return Outcome::Failed;
    }
}

// The size of input before its conversion, for the progress of a run: a regular file's; 0 for
// one that is not there, whose conversion fails at once; -1 for a pipe or standard input.
std::int64_t SizeBefore(const std::string& input)
{
    if (input == acip::kStandardStreamName) return -1;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(input, error);
    if (!std::filesystem::exists(status)) return 0;
    if (!std::filesystem::is_regular_file(status)) return -1;
    const auto size = std::filesystem::file_size(input, error);
    return error ? 0 : static_cast<std::int64_t>(size);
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
    quiet = options->quiet;
    if (options->listFormats) {
        for (const std::string& name : cli::MainFormats()) std::printf("%s\n", name.c_str());
        return 0;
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
    std::vector<cli::Targets> conversions;
    int failures = 0;
    OutputGuard guard;
    for (const std::string& input : options->inputs) guard.AddInput(input);
    for (const std::string& input : options->inputs) {
        cli::Targets conversion = cli::TargetsOf(*options, input);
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
    // One line of progress for the run, on a terminal, unless an output is written there.
    std::unique_ptr<cli::RunProgress> progress;
    if (!options->quiet && ::isatty(STDERR_FILENO) != 0 &&
        !(options->output == kStandardStreamName && ::isatty(STDOUT_FILENO) != 0)) {
        std::vector<std::string> names;
        std::vector<std::int64_t> sizes;
        for (const cli::Targets& conversion : conversions) {
            names.push_back(InputName(conversion.input));
            sizes.push_back(SizeBefore(conversion.input));
        }
        progress = std::make_unique<cli::RunProgress>(
            std::move(names), std::move(sizes),
            [](const std::string& line) { stderrLine.Show(line); });
    }

    Files files(inputs);
    std::atomic<int> failed{0};
    // One converter for all the files of a worker: every conversion starts from the same state,
    // and the syllables met in one file are written from its cache in the next.
    auto work = [&](std::unique_ptr<CConvertACIP>& converter) {
        for (std::size_t i; files.Take(i);) {
            const Outcome outcome =
                ConvertOne(*options, *converter, conversions[i], i, progress.get());
            if (outcome == Outcome::NoMemory && files.GiveBack(i)) {
                converter.reset();
                return;
            }
            if (outcome == Outcome::NoMemory) PrintNoMemory(conversions[i].input);
            if (outcome != Outcome::Converted) ++failed;
            if (progress) progress->Done(i);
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
    stderrLine.End();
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
        stderrLine.Print({"acip2rtf: out of memory"});
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return 1;
}
