// Where the warnings place a cluster: lines and columns counted from the bytes as they are read.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/acip2rtf/Warnings.h"

namespace acip::cli {
namespace {

// The line and column of offset in text, by counting from its start.
LineLocator::Position Counted(std::string_view text, std::int64_t offset)
{
    LineLocator::Position at;
    std::int64_t lineStart = 0;
    for (std::int64_t i = 0; i < offset; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (c != '\r' && c != '\n') continue;
        if (c == '\r' || i == 0 || text[static_cast<std::size_t>(i - 1)] != '\r') ++at.line;
        lineStart = i + 1;
    }
    at.column = offset - lineStart + 1;
    return at;
}

// Text of short lines ending in every way (CR LF, CR, LF, and pairs of them), with runs of
// letters between.
std::string MixedLines(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    const char* ends[] = {"\r\n", "\r", "\n", "\r\r", "\n\r", "\r\n\n"};
    std::string text;
    while (text.size() < size) {
        text.append(random() % 20, 'K');
        text += ends[random() % 6];
    }
    return text;
}

// Fed in pieces of any size, and asked for each offset once the bytes up to it, or a whole
// window more, are fed (a pipe is read a buffer ahead of the conversion), the locator gives
// what counting from the start gives; a CR LF pair split between two pieces is one line end.
TEST(LineLocator, FedInPiecesItPlacesEveryOffsetAsCountingDoes)
{
    const std::string text = MixedLines(3000, 1);
    for (std::size_t piece = 1; piece <= 41; piece += 4) {
        for (const std::int64_t ahead : {std::int64_t{1}, LineLocator::kWindow}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", " + std::to_string(ahead) +
                         " bytes ahead");
            LineLocator locator;
            std::int64_t fed = 0;
            for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(text.size());
                 offset += 3) {
                while (fed < std::min<std::int64_t>(offset + ahead, std::ssize(text))) {
                    const std::string_view next =
                        std::string_view(text).substr(static_cast<std::size_t>(fed), piece);
                    locator.Feed(next);
                    fed += std::ssize(next);
                }
                const LineLocator::Position at = locator.Locate(offset);
                const LineLocator::Position counted = Counted(text, offset);
                ASSERT_EQ(at.line, counted.line) << offset;
                ASSERT_EQ(at.column, counted.column) << offset;
            }
        }
    }
}

// A cluster longer than the window, which the converter reports once it has read past it, is
// placed at its line: no line ends inside it, however long ago its start was fed.
TEST(LineLocator, AClusterLongerThanTheWindowKeepsItsLine)
{
    const std::string text = "KA\r\n KA " + std::string(3 * LineLocator::kWindow, 'Q') + "A\r\nKQ";
    LineLocator locator;
    for (std::size_t at = 0; at < text.size(); at += 4096)
        locator.Feed(std::string_view(text).substr(at, 4096));
    const LineLocator::Position cluster = locator.Locate(8);
    EXPECT_EQ(cluster.line, 2);
    EXPECT_EQ(cluster.column, 5);
    const LineLocator::Position next = locator.Locate(std::ssize(text) - 2);
    EXPECT_EQ(next.line, 3);
    EXPECT_EQ(next.column, 1);
}

// Text held in memory is counted up to each offset asked for; an earlier one counts again.
TEST(LineLocator, InMemoryAnyOrder)
{
    const std::string text = MixedLines(2000, 2);
    LineLocator locator(LineLocator::InMemory{text});
    for (const std::int64_t offset : {1500, 20, 1999, 0, 700, 701, 3}) {
        const LineLocator::Position at = locator.Locate(offset), counted = Counted(text, offset);
        EXPECT_EQ(at.line, counted.line) << offset;
        EXPECT_EQ(at.column, counted.column) << offset;
    }
}

}  // namespace
}  // namespace acip::cli
