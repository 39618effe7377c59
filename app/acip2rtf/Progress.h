#pragma once

// The progress of a run on a terminal: one line, drawn again at most ten times a second, with a
// bar, the share of the input read, the bytes read of its size and the speed, e.g.
//
//   a.acp [##########----------]  50%  12.3 of 24.6 MB  95.1 MB/s
//
// and for a batch the files converted of all, the bytes of all of them and the speed:
//
//   3 of 10 files [######--------------]  30%  12.3 of 41.0 MB  95.1 MB/s
//
// An input of unknown size (a pipe) shows the bytes read and the speed only. Sizes are in
// 10^3 and 10^6 bytes (kB, MB, GB), as the benchmarks give them.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace acip::cli {

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

    // draw shows one line in place of the last; now tells the time (the clock, unless a test
    // gives its own).
    ProgressBar(std::string name, std::function<void(const std::string& line)> draw,
                std::function<Clock::time_point()> now = Clock::now);

    // The bytes read so far and the input's size, -1 when it has none. Draws when kInterval
    // has passed since the last drawing, and once more when the input is read to its end.
    void Update(std::int64_t done, std::int64_t size);
    // The same, with the end told: a run of several inputs ends with its last one.
    void Update(std::int64_t done, std::int64_t size, bool end);
    // The name that the next drawing shows.
    void Rename(std::string name) { name_ = std::move(name); }

    // The line for done bytes of size read in seconds.
    static std::string Line(const std::string& name, std::int64_t done, std::int64_t size,
                            double seconds);

private:
    std::string name_;
    std::function<void(const std::string&)> draw_;
    std::function<Clock::time_point()> now_;
    Clock::time_point start_;
    Clock::time_point drawn_;  // when the line was last drawn
    bool anyDrawn_ = false;
    bool endDrawn_ = false;
};

// The progress of the conversions of a run, which may run at a time: one input is shown by its
// name, several as the files done of all. Its size is that of all the inputs, each as it was
// known before the run (-1: unknown) until its conversion tells its own (the text of a
// compressed input). Safe to update from several threads.
class RunProgress {
public:
    RunProgress(std::vector<std::string> names, std::vector<std::int64_t> sizes,
                std::function<void(const std::string& line)> draw,
                std::function<ProgressBar::Clock::time_point()> now = ProgressBar::Clock::now);

    // The bytes read of input file, and its size as its conversion knows it.
    void Update(std::size_t file, std::int64_t done, std::int64_t size);
    // The conversion of file has ended, converted or not.
    void Done(std::size_t file);

private:
    void Draw();  // under lock_

    std::mutex lock_;
    std::vector<std::string> names_;
    std::vector<std::int64_t> sizes_, done_;
    std::size_t finished_ = 0;
    ProgressBar bar_;
};

// Standard error on a terminal with a progress line: a message clears the line before it is
// written, and the next drawing brings the line back. Messages of conversions that run at a
// time are whole lines, never mixed. Without a line shown it writes the messages alone.
class StatusLine {
public:
    explicit StatusLine(std::FILE* out) : out_(out) {}
    // Shows line in place of the last one.
    void Show(const std::string& line);
    // Writes message and a line end, below the progress line's place.
    void Print(const std::string& message);
    // The same of a message in parts, made without memory (when it has run out).
    void Print(std::initializer_list<const char*> parts);
    // Ends a line that is shown, so that what follows starts on a line of its own.
    void End();

private:
    std::mutex lock_;
    std::FILE* out_;
    bool shown_ = false;
};

}  // namespace acip::cli
