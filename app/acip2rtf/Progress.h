#pragma once

// The progress of a conversion on a terminal: one line, drawn again at most ten times a second,
// with a bar, the share of the input read, the bytes read of its size and the speed, e.g.
//
//   a.acp [##########----------]  50%  12.3 of 24.6 MB  95.1 MB/s
//
// An input of unknown size (a pipe) shows the bytes read and the speed only. Sizes are in
// 10^3 and 10^6 bytes (kB, MB, GB), as the benchmarks give them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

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

}  // namespace acip::cli
