// The tool's progress line on a terminal: what it shows, and how often it is drawn.

#include <gtest/gtest.h>

#include <vector>

#include "app/acip2rtf/Progress.h"

namespace acip::cli {
namespace {

TEST(ProgressBar, LineShowsBarShareSizeAndSpeed)
{
    const struct {
        std::int64_t done, size;
        double seconds;
        const char* line;
    } cases[] = {
        {0, 24'600'000, 0, "a.acp [--------------------]   0%  0.0 of 24.6 MB"},
        {12'300'000, 24'600'000, 0.125,
         "a.acp [##########----------]  50%  12.3 of 24.6 MB  98.4 MB/s"},
        {24'600'000, 24'600'000, 0.25,
         "a.acp [####################] 100%  24.6 of 24.6 MB  98.4 MB/s"},
        {2'000, 2'100'000'000, 2, "a.acp [--------------------]   0%  0.0 of 2.1 GB  1.0 kB/s"},
        {2'000, 2'100, 1, "a.acp [###################-]  95%  2.0 of 2.1 kB  2.0 kB/s"},
        {500, 700, 1, "a.acp [##############------]  71%  500 of 700 B  500 B/s"},
        {0, 0, 0, "a.acp [####################] 100%  0 of 0 B"},
        {5'000'000, -1, 0.5, "a.acp  5.0 MB  10.0 MB/s"},  // a pipe: no size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProgressBar::Line("a.acp", c.done, c.size, c.seconds), c.line);
    }
}

// Reports come every 2000 bytes, far more often than a terminal can show them: the line is
// drawn at most once a tenth of a second, and once more at the end.
TEST(ProgressBar, DrawsAtMostTenTimesASecondAndAtTheEnd)
{
    using namespace std::chrono;
    ProgressBar::Clock::time_point now{};
    std::vector<std::string> lines;
    ProgressBar bar(
        "a.acp", [&](const std::string& line) { lines.push_back(line); }, [&] { return now; });
    const std::int64_t size = 10'000'000;
    for (std::int64_t done = 2000; done < size; done += 2000) {
        now += microseconds(200);  // 5000 reports in one second
        bar.Update(done, size);
    }
    EXPECT_EQ(lines.size(), 10u);
    bar.Update(size, size);
    bar.Update(size, size);  // reads past the end report it again
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.front(), "a.acp [--------------------]   0%  0.0 of 10.0 MB  10.0 MB/s");
    EXPECT_EQ(lines.back(), "a.acp [####################] 100%  10.0 of 10.0 MB  10.0 MB/s");
}

}  // namespace
}  // namespace acip::cli
