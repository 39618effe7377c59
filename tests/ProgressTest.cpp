// The tool's progress line on a terminal: what it shows, and how often it is drawn.

#include <gtest/gtest.h>

#include <cstdio>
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

// A run of several inputs shows the files done of all and the bytes of all of them, the sizes
// known before the run (-1: a pipe's) replaced by those the conversions tell; it ends with its
// last file, however far the bytes have come before.
TEST(RunProgress, ShowsTheFilesDoneOfAllAndTheirBytes)
{
    using namespace std::chrono;
    ProgressBar::Clock::time_point now{};
    std::vector<std::string> lines;
    auto tick = [&] { return now += seconds(1); };  // every update draws
    RunProgress run(
        {"a.acp", "b.acp.gz", "c.acp"}, {1'000'000, 200'000, 800'000},
        [&](const std::string& line) { lines.push_back(line); }, tick);
    run.Update(0, 500'000, 1'000'000);
    run.Update(1, 100'000, 1'200'000);  // the text of b.acp.gz is larger than its file
    run.Done(0);
    run.Update(2, 800'000, 800'000);
    run.Done(2);
    run.Done(1);  // failed half way: counted as read
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("0 of 3 files [#####---------------]  25%  0.5 of 2.0 MB"))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("0 of 3 files [####----------------]  20%  0.6 of 3.0 MB"))
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with("1 of 3 files [#######-------------]  36%  1.1 of 3.0 MB"))
        << lines[2];
    EXPECT_TRUE(lines[4].starts_with("2 of 3 files [############--------]  63%  1.9 of 3.0 MB"))
        << lines[4];
    EXPECT_TRUE(lines[5].starts_with("3 of 3 files [####################] 100%  3.0 of 3.0 MB"))
        << lines[5];

    lines.clear();
    RunProgress pipes(
        {"a.acp", "fifo"}, {1'000, -1}, [&](const std::string& line) { lines.push_back(line); },
        tick);
    pipes.Update(1, 5'000, -1);
    pipes.Done(1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("0 of 2 files  5.0 kB  ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("1 of 2 files  5.0 kB  ")) << lines[1];

    lines.clear();
    RunProgress one(
        {"a.acp"}, {1'000}, [&](const std::string& line) { lines.push_back(line); }, tick);
    one.Update(0, 1'000, 1'000);
    one.Done(0);
    ASSERT_EQ(lines.size(), 1u);  // the end is drawn once
    EXPECT_TRUE(lines[0].starts_with("a.acp [####################] 100%  1.0 of 1.0 kB"))
        << lines[0];
}

// A message clears the progress line before it, so that it stands on a line of its own; the
// line is drawn again after it, and ended once at the end of the run.
TEST(StatusLine, MessagesStandOnLinesOfTheirOwn)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        StatusLine status(file);
        status.Print("before");
        status.Show("1 of 2 files");
        status.Print("acip2rtf: cannot open 'b.acp'");
        status.Print({"acip2rtf: ", "out of memory"});
        status.Show("2 of 2 files");
        status.End();
        status.End();
    }
    std::rewind(file);
    std::string written;
    for (int c; (c = std::fgetc(file)) != EOF;) written += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(written,
              "before\n"
              "\r1 of 2 files\x1b[K\r\x1b[Kacip2rtf: cannot open 'b.acp'\n"
              "acip2rtf: out of memory\n"
              "\r2 of 2 files\x1b[K\n");
}

}  // namespace
}  // namespace acip::cli
