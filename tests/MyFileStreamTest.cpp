// The counting stream: the end flag, the counts and status texts, the virtual line ends after
// the input, and lastChar and escaping on the output side.

#include <gtest/gtest.h>

#include <vector>

#include "stream/MyFileStream.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::ReadFile;
using test::TempDir;

struct Recorder {
    std::vector<std::string> texts;
    StatusFn Fn()
    {
        return [this](const std::string& text) { texts.push_back(text); };
    }
};

TEST(MyFileStream, EndOfInputSetsTheEndTextAndStaysSet)
{
    TempDir dir;
    Recorder status;
    MyFileStream in(dir.Write("in.acp", "ABCDE"), fmOpenRead | fmShareDenyNone, status.Fn());
    for (const char expected : std::string("ABCDE")) {
        EXPECT_EQ(in.ReadChar(), static_cast<std::uint8_t>(expected));
        EXPECT_FALSE(in.AtEnd());
    }
    EXPECT_EQ(in.ReadChar(), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.charCount, 6);
    EXPECT_EQ(status.texts, std::vector<std::string>{"Converted input file: 5 characters"});

    in.StepBack(1);
    EXPECT_EQ(in.ReadChar(), 'E');  // the last byte again, with the flag still set
    EXPECT_TRUE(in.AtEnd());
}

TEST(MyFileStream, VirtualLineEndsFollowTheInputUncounted)
{
    TempDir dir;
    Recorder status;
    MyFileStream in(dir.Write("in.acp", "ABCDE"), fmOpenRead | fmShareDenyNone, status.Fn(), 2);
    for (int i = 0; i < 5; ++i) in.ReadChar();
    EXPECT_EQ(in.ReadChar(), '\n');
    EXPECT_EQ(in.ReadChar(), '\n');
    EXPECT_FALSE(in.AtEnd());
    EXPECT_EQ(in.charCount, 5);
    EXPECT_EQ(in.GetPosition(), 7);

    in.StepBack(2);  // back to the first virtual byte: the counts stay at the file's end
    EXPECT_EQ(in.charCount, 5);
    EXPECT_EQ(in.ReadChar(), '\n');
    EXPECT_EQ(in.ReadChar(), '\n');
    EXPECT_EQ(in.ReadChar(), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(status.texts, std::vector<std::string>{"Converted input file: 5 characters"});

    in.StepBack(3);  // into the file again
    EXPECT_EQ(in.ReadChar(), 'E');
    EXPECT_EQ(in.ReadChar(), '\n');
}

TEST(MyFileStream, EmptyInputHasNoVirtualLineEnds)
{
    TempDir dir;
    MyFileStream in(dir.Write("empty.acp", ""), fmOpenRead | fmShareDenyNone, {}, 2);
    in.ReadChar();
    EXPECT_TRUE(in.AtEnd());
}

TEST(MyFileStream, ProgressEvery2000BytesAndSteppingBackDelaysIt)
{
    TempDir dir;
    Recorder status;
    MyFileStream in(dir.Write("in.acp", std::string(5000, 'K')), fmOpenRead | fmShareDenyNone,
                    status.Fn());
    for (int i = 0; i < 2000; ++i) in.ReadChar();
    EXPECT_EQ(status.texts,
              std::vector<std::string>{"Convert input file: 2000 characters converted."});
    EXPECT_EQ(in.progressCount, 0);

    for (int i = 0; i < 1998; ++i) in.ReadChar();
    EXPECT_EQ(in.progressCount, 1998);
    in.StepBack(4);
    EXPECT_EQ(in.progressCount, 1994);
    for (int i = 0; i < 5; ++i) in.ReadChar();
    EXPECT_EQ(status.texts.size(), 1u);
    in.ReadChar();  // the sixth read after stepping back
    ASSERT_EQ(status.texts.size(), 2u);
    EXPECT_EQ(status.texts[1], "Convert input file: 4000 characters converted.");
}

TEST(MyFileStream, LastCharFollowsTextWritesOnly)
{
    TempDir dir;
    const std::string path = dir.File("out.rtf");
    MyFileStream out(path, fmCreate);
    out.WriteChar(0);
    EXPECT_EQ(out.lastChar, 0);
    out.WriteText("abc");
    EXPECT_EQ(out.lastChar, 'c');
    out.WriteString("}{\\f3\\fs24 ");
    EXPECT_EQ(out.lastChar, 'c');
    out.WriteText("");
    EXPECT_EQ(out.lastChar, 'c');
    out.WriteChar(0xE9);
    EXPECT_EQ(out.lastChar, 0xE9);
    out.Commit();
    EXPECT_EQ(ReadFile(path), "abc}{\\f3\\fs24 \xE9");
}

TEST(MyFileStream, TextBytesReservedByRtfAreEscaped)
{
    TempDir dir;
    const std::string path = dir.File("out.rtf");
    MyFileStream out(path, fmCreate);
    out.WriteChar('\\');
    EXPECT_EQ(out.lastChar, '\\');
    out.WriteText("a{b}");
    EXPECT_EQ(out.lastChar, '}');
    out.WriteString("\\par ");  // control text is not escaped
    out.Commit();
    EXPECT_EQ(ReadFile(path), "\\\\a\\{b\\}\\par ");
}

}  // namespace
}  // namespace acip
