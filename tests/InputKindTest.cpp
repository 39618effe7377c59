// Whether an input looks like ACIP text (app/InputKind.h): what each kind of other file is taken
// for, and ACIP texts, the corpus among them, taken for ACIP.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/InputKind.h"

namespace acip {
namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::string head;
    const char* what;  // null: may be ACIP
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class InputKindTest : public ::testing::TestWithParam<Case> {};

TEST_P(InputKindTest, SaysWhatTheInputLooksLike)
{
    const Case& c = GetParam();
    const auto what = NotAcipText(c.head);
    if (c.what == nullptr)
        EXPECT_FALSE(what) << *what;
    else
        EXPECT_EQ(what.value_or("(nothing)"), c.what);
}

const std::string kUtf16Le = "K\0A\0 \0K\0H\0A\0,\0\r\0\n\0"s;
const std::string kTibetan =
    "\xE0\xBD\x96\xE0\xBD\x80\xE0\xBE\xB2\xE0\xBC\x8B\xE0\xBD\xA4\xE0\xBD\xB2\xE0\xBD\xA6";

INSTANTIATE_TEST_SUITE_P(
    Heads, InputKindTest,
    ::testing::Values(
        Case{"empty", "", nullptr},
        Case{"acip", "@001B\r\n#, ,RGYA GAR SKAD DU, BI NA YA BSTU,\r\n[note] (small) _bold_\x1a",
             nullptr},
        Case{"acipWithAFewHighBytes", "KA \xB4 KHA ` GA \xB4\r\n", nullptr},
        Case{"gzip", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03"s, "it is a gzip-compressed file"},
        Case{"zip", "PK\x03\x04\x14\x00"s, "it is a zip archive"},
        Case{"bzip2", "BZh91AY&SY", "it is a bzip2-compressed file"},
        Case{"xz",
             "\xFD"
             "7zXZ\0\0"s,
             "it is an xz-compressed file"},
        Case{"zstd", "\x28\xB5\x2F\xFD\x04\x00"s, "it is a zstd-compressed file"},
        Case{"7z", "7z\xBC\xAF\x27\x1C\x00\x04"s, "it is a 7z archive"},
        Case{"utf16WithMark", "\xFF\xFE"s + kUtf16Le, "it is UTF-16 text"},
        Case{"utf16BigEndianWithMark", "\xFE\xFF\0K\0A"s, "it is UTF-16 text"},
        Case{"utf16WithoutMark", kUtf16Le + kUtf16Le, "it is UTF-16 text"},
        Case{"utf32", "\xFF\xFE\0\0K\0\0\0"s, "it is UTF-32 text"},
        Case{"utf8Tibetan", kTibetan + "\r\n" + kTibetan, "it is UTF-8 text in Tibetan script"},
        // A character cut by the end of what was read is still UTF-8.
        Case{"utf8TibetanCut", kTibetan + kTibetan.substr(0, 2),
             "it is UTF-8 text in Tibetan script"},
        Case{"acipWithOneTibetanWord", std::string(200, 'K') + " " + kTibetan.substr(0, 3),
             nullptr},
        Case{"nul", "KA KHA\0GA"s, "it holds NUL bytes"},
        Case{"binary", "\x80\x81\x82\xFE\xFD KA \x90\x91\x92\x93",
             "most of its bytes are outside printable ASCII"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(InputKind, CorpusTextsLookLikeAcip)
{
    int texts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ACIP_SOURCE_DIR "/tests/corpus")) {
        if (entry.path().extension() != ".acp") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string head(kInputKindBytes, '\0');
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(file.gcount()));
        const auto what = NotAcipText(head);
        EXPECT_FALSE(what) << entry.path() << ": " << *what;
        ++texts;
    }
    EXPECT_GT(texts, 0);
}

TEST(InputKind, OnlyTheFirstBytesCount)
{
    // A NUL past the bytes looked at is not seen.
    EXPECT_FALSE(NotAcipText(std::string(kInputKindBytes, 'K') + '\0'));
    EXPECT_EQ(NotAcipWarning("k.acp.gz", "it is a gzip-compressed file"),
              "k.acp.gz looks like no ACIP text: it is a gzip-compressed file");
}

}  // namespace
}  // namespace acip
