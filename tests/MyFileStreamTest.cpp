// The counting stream: the end flag, the counts and status texts, the virtual line ends after
// the input, and lastChar and escaping on the output side.

#include <gtest/gtest.h>

#include <memory>
#include <random>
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

// The shortcuts that take a byte from the buffer instead of moving (RereadLast, ReadBehind,
// LookAhead) must leave everything as the moves they stand for would: the bytes, the position,
// both counters and the status texts. Two streams over the same bytes take the same random
// walk, one with the shortcuts and one with the moves, near the 2000-byte reports, across buffer
// refills and into the virtual tail; the one with the shortcuts reads the file, or the bytes in
// memory.
TEST(MyFileStream, ShortcutsActAsTheMovesTheyStandFor)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 140000; ++i) bytes.push_back(static_cast<char>("KAG+ \r\n"[i * 7 % 8]));
    const std::string path = dir.Write("in.acp", bytes);

    for (const bool inMemory : {false, true})
        for (const std::int64_t start : {0, 1990, 65530, 139990}) {
            Recorder fastStatus, slowStatus;
            const auto fastStream =
                inMemory ? std::make_unique<MyFileStream>(MemorySource{bytes}, fastStatus.Fn(), 2)
                         : std::make_unique<MyFileStream>(path, fmOpenRead | fmShareDenyNone,
                                                          fastStatus.Fn(), 2);
            MyFileStream& fast = *fastStream;
            MyFileStream slow(path, fmOpenRead | fmShareDenyNone, slowStatus.Fn(), 2);
            for (std::int64_t i = 0; i < start; ++i) {
                fast.ReadChar();
                slow.ReadChar();
            }
            std::mt19937 random(static_cast<unsigned>(start));
            for (int step = 0; step < 30000 && !slow.AtEnd(); ++step) {
                SCOPED_TRACE(std::string(inMemory ? "memory" : "file") + ", start " +
                             std::to_string(start) + ", step " + std::to_string(step));
                switch (random() % 4) {
                case 0: ASSERT_EQ(fast.ReadChar(), slow.ReadChar()); break;
                case 1:
                    if (slow.GetPosition() < 1) continue;
                    slow.StepBack(1);
                    ASSERT_EQ(fast.RereadLast(), slow.ReadChar());
                    break;
                case 2: {
                    // A look back of one or two bytes, then a move of the reader's own.
                    const std::int64_t here = slow.GetPosition();
                    if (here < 3) continue;
                    const std::int64_t back = here - 1 - static_cast<std::int64_t>(random() % 2);
                    slow.SetPosition(back);
                    ASSERT_EQ(fast.ReadBehind(back), slow.ReadChar());
                    fast.SetPosition(here);
                    slow.SetPosition(here);
                    break;
                }
                case 3: {
                    // Read ahead, move back two and read again; the shortcut gives the byte ahead.
                    if (slow.GetPosition() < 1) continue;
                    const int ahead = fast.LookAhead();
                    if (ahead < 0) {  // no shortcut: the reader makes the moves itself
                        for (MyFileStream* stream : {&fast, &slow}) {
                            stream->ReadChar();
                            if (stream->AtEnd()) continue;
                            stream->SetPosition(stream->GetPosition() - 2);
                            stream->ReadChar();
                        }
                    } else {
                        const std::uint8_t next = slow.ReadChar();
                        ASSERT_FALSE(slow.AtEnd());
                        slow.SetPosition(slow.GetPosition() - 2);
                        slow.ReadChar();
                        ASSERT_EQ(ahead, next);
                    }
                    break;
                }
                }
                ASSERT_EQ(fast.GetPosition(), slow.GetPosition());
                ASSERT_EQ(fast.charCount, slow.charCount);
                ASSERT_EQ(fast.progressCount, slow.progressCount);
                ASSERT_EQ(fast.AtEnd(), slow.AtEnd());
            }
            EXPECT_EQ(fastStatus.texts, slowStatus.texts);
            EXPECT_FALSE(slowStatus.texts.empty());
        }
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
