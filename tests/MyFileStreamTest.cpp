// The counting stream: the end flag, the counts and status texts, the virtual line ends after
// the input, and lastChar and escaping on the output side.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "stream/MyFileStream.h"
#include "stream/MyOutputStream.h"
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
    EXPECT_EQ(in.CharCount(), 6);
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
    EXPECT_EQ(in.CharCount(), 5);
    EXPECT_EQ(in.GetPosition(), 7);

    in.StepBack(2);  // back to the first virtual byte: the counts stay at the file's end
    EXPECT_EQ(in.CharCount(), 5);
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
    EXPECT_EQ(in.ProgressCount(), 0);

    for (int i = 0; i < 1998; ++i) in.ReadChar();
    EXPECT_EQ(in.ProgressCount(), 1998);
    in.StepBack(4);
    EXPECT_EQ(in.ProgressCount(), 1994);
    for (int i = 0; i < 5; ++i) in.ReadChar();
    EXPECT_EQ(status.texts.size(), 1u);
    in.ReadChar();  // the sixth read after stepping back
    ASSERT_EQ(status.texts.size(), 2u);
    EXPECT_EQ(status.texts[1], "Convert input file: 4000 characters converted.");
}

// The counting stream with its counters kept by hand, as its rules put them: the reference for
// the stream, whose counts follow from its position.
class CountingModel {
public:
    CountingModel(const std::string& bytes, Recorder& status, int tail)
        : bytes_(bytes), status_(status), tail_(tail)
    {
    }
    std::uint8_t ReadChar()
    {
        if (tailRead_ == 0 && pos_ < size()) {
            const auto byte = static_cast<std::uint8_t>(bytes_[pos_++]);
            Count();
            return byte;
        }
        if (tailRead_ < tail_ && size() > 0) {
            ++tailRead_;
            return '\n';
        }
        status_.texts.push_back("Converted input file: " + std::to_string(charCount) +
                                " characters");
        atEnd = true;
        Count();
        return 0;
    }
    std::int64_t GetPosition() const { return pos_ + tailRead_; }
    void SetPosition(std::int64_t position)
    {
        const std::int64_t inFile = std::min(position, size());
        tailRead_ = position > size()
                        ? static_cast<int>(std::min<std::int64_t>(position - size(), tail_))
                        : 0;
        progressCount += inFile - charCount;
        charCount = inFile;
        pos_ = inFile;
    }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }

    std::int64_t charCount = 0;
    std::int64_t progressCount = 0;
    bool atEnd = false;

private:
    void Count()
    {
        ++charCount;
        if (++progressCount == MyFileStream::kProgressInterval) {
            progressCount = 0;
            status_.texts.push_back("Convert input file: " + std::to_string(charCount) +
                                    " characters converted.");
        }
    }

    const std::string& bytes_;
    Recorder& status_;
    int tail_;
    std::int64_t pos_ = 0;
    int tailRead_ = 0;
};

// The stream, over a file and over the same bytes in memory, against the model: the same random
// walk of reads, moves back and forth (now and then anywhere, into the virtual tail too), reads
// past the end, and the shortcuts that take a byte from the buffer instead of moving
// (RereadLast, ReadBehind, LookAhead) where the model makes the moves they stand for, and moves
// over the bytes of the window (Window, Skip) where the model reads them. At every
// step the bytes, the position, both counts and the end flag agree, near the 2000-byte reports
// and across buffer refills, and the status texts agree at the end.
TEST(MyFileStream, CountsAndShortcutsActAsTheRulesSay)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 140000; ++i) bytes.push_back(static_cast<char>("KAG+ \r\n"[i * 7 % 8]));
    const std::string path = dir.Write("in.acp", bytes);

    std::vector<std::string> allTexts;
    for (const bool inMemory : {false, true})
        for (const std::int64_t start : {0, 1990, 65530, 139990}) {
            Recorder streamStatus, modelStatus;
            const auto stream =
                inMemory ? std::make_unique<MyFileStream>(MemorySource{bytes}, streamStatus.Fn(), 2)
                         : std::make_unique<MyFileStream>(path, fmOpenRead | fmShareDenyNone,
                                                          streamStatus.Fn(), 2);
            MyFileStream& in = *stream;
            CountingModel model(bytes, modelStatus, 2);
            for (std::int64_t i = 0; i < start; ++i) {
                in.ReadChar();
                model.ReadChar();
            }
            std::mt19937 random(static_cast<unsigned>(start));
            for (int step = 0; step < 30000; ++step) {
                SCOPED_TRACE(std::string(inMemory ? "memory" : "file") + ", start " +
                             std::to_string(start) + ", step " + std::to_string(step));
                switch (random() % 8) {
                case 0:
                case 1:
                case 6: ASSERT_EQ(in.ReadChar(), model.ReadChar()); break;
                case 7: {
                    // A look at the bytes ahead and a move over some of them, as a replay of
                    // syllables makes: the window holds the file's bytes from the one read
                    // last, and the move counts and reports as as many reads, across reports
                    // and refills.
                    const std::uint8_t* window = nullptr;
                    const std::size_t n = in.Window(window, 10 + random() % 40);
                    if (n == 0) {
                        ASSERT_EQ(in.ReadChar(), model.ReadChar());
                        break;
                    }
                    const std::int64_t last = model.GetPosition() - 1;
                    ASSERT_GE(last, 0);
                    ASSERT_LE(last + static_cast<std::int64_t>(n), model.size());
                    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(window), n),
                              std::string_view(bytes).substr(last, n));
                    const std::size_t skip = random() % std::min<std::size_t>(n, 5000);
                    in.Skip(skip);
                    for (std::size_t k = 0; k < skip; ++k) model.ReadChar();
                    break;
                }
                case 2:
                    if (model.GetPosition() < 1) continue;
                    model.SetPosition(model.GetPosition() - 1);
                    ASSERT_EQ(in.RereadLast(), model.ReadChar());
                    break;
                case 3: {
                    // A look back of one or two bytes, then a move of the reader's own.
                    const std::int64_t here = model.GetPosition();
                    if (here < 3) continue;
                    const std::int64_t back = here - 1 - static_cast<std::int64_t>(random() % 2);
                    model.SetPosition(back);
                    ASSERT_EQ(in.ReadBehind(back), model.ReadChar());
                    in.SetPosition(here);
                    model.SetPosition(here);
                    break;
                }
                case 4: {
                    // Read ahead, move back two and read again; the shortcut gives the byte ahead.
                    if (model.GetPosition() < 1) continue;
                    const int ahead = in.LookAhead();
                    if (ahead < 0) {  // no shortcut: the reader makes the moves itself
                        in.ReadChar();
                        if (!in.AtEnd()) {
                            in.SetPosition(in.GetPosition() - 2);
                            in.ReadChar();
                        }
                    }
                    const std::uint8_t next = model.ReadChar();
                    if (!model.atEnd) {
                        model.SetPosition(model.GetPosition() - 2);
                        model.ReadChar();
                    }
                    if (ahead >= 0) {
                        ASSERT_EQ(ahead, next);
                    }
                    break;
                }
                case 5: {
                    // A move: mostly a few bytes back, now and then anywhere before, or to the
                    // last bytes and the virtual tail.
                    const std::int64_t here = model.GetPosition();
                    const unsigned kind = random() % 40;
                    const std::int64_t to =
                        kind == 0   ? static_cast<std::int64_t>(random() % (here + 1))
                        : kind == 1 ? model.size() - 3 + static_cast<std::int64_t>(random() % 6)
                                    : std::max<std::int64_t>(0, here - random() % 4);
                    in.SetPosition(to);
                    model.SetPosition(to);
                    break;
                }
                }
                ASSERT_EQ(in.GetPosition(), model.GetPosition());
                ASSERT_EQ(in.CharCount(), model.charCount);
                ASSERT_EQ(in.ProgressCount(), model.progressCount);
                ASSERT_EQ(in.AtEnd(), model.atEnd);
            }
            EXPECT_EQ(streamStatus.texts, modelStatus.texts);
            allTexts.insert(allTexts.end(), modelStatus.texts.begin(), modelStatus.texts.end());
        }
    // The walks meet both kinds of report.
    const auto has = [&](const char* text) {
        return std::any_of(allTexts.begin(), allTexts.end(),
                           [text](const std::string& t) { return t.find(text) == 0; });
    };
    EXPECT_TRUE(has("Convert input file: ") && has("Converted input file: "));
}

TEST(MyOutputStream, LastCharFollowsTextWritesOnly)
{
    TempDir dir;
    const std::string path = dir.File("out.rtf");
    MyOutputStream out(path, fmCreate);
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

TEST(MyOutputStream, TextBytesReservedByRtfAreEscaped)
{
    TempDir dir;
    const std::string path = dir.File("out.rtf");
    MyOutputStream out(path, fmCreate);
    out.WriteChar('\\');
    EXPECT_EQ(out.lastChar, '\\');
    out.WriteText("a{b}");
    EXPECT_EQ(out.lastChar, '}');
    out.WriteString("\\par ");  // control text is not escaped
    out.Commit();
    EXPECT_EQ(ReadFile(path), "\\\\a\\{b\\}\\par ");
}

TEST(MyOutputStream, TheListenerHasEveryBlockInOrderAndNoTextCutThatFitsABlock)
{
    struct Blocks : MyOutputStream::Listener {
        std::vector<std::string> blocks;
        void Flushing(std::string_view block) override { blocks.emplace_back(block); }
    } listener;
    std::string document;
    MyOutputStream out(MemorySink{document});
    out.SetListener(&listener);
    std::string written;
    const auto write = [&](const std::string& text) {
        out.WriteString(text);
        written += text;
    };
    // Texts of 17 bytes, the longest that the replay writes at once, until the buffer is full
    // many times over; a text longer than the buffer; bytes one at a time.
    std::string unit;
    for (char c = 'a'; unit.size() < 17; ++c) unit += c;
    for (int i = 0; i < 20000; ++i) write(unit);
    write(std::string(3 * MyOutputStream::kBufferSize + 11, 'x'));
    for (int i = 0; i < 70000; ++i) {
        out.WriteChar('y');
        written += 'y';
    }
    EXPECT_EQ(out.Position(), static_cast<std::int64_t>(written.size()));
    out.Commit();
    EXPECT_EQ(document, written);
    std::string handed;
    for (const std::string& block : listener.blocks) {
        EXPECT_LE(block.size(), MyOutputStream::kBufferSize);
        handed += block;
    }
    EXPECT_EQ(handed, written);
    // The 17-byte texts start at the start of a block, or right after another: none is cut.
    std::size_t at = 0;
    for (const std::string& block : listener.blocks) {
        if (at < 20000 * unit.size()) {
            EXPECT_EQ(block.size() % unit.size(), 0u) << "at " << at;
        }
        at += block.size();
    }
}

}  // namespace
}  // namespace acip
