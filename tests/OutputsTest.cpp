// The output formats: RTF documents of the converter read back through a glyph encoding
// (GlyphTextReader), as UTF-8 text and as RTF documents in Unicode, and the registry that opens
// them by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>

#include "encoding/Characters.h"
#include "outputs/Registry.h"
#include "outputs/UnicodeRtf.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::ReadFile;
using test::Show;
using test::TempDir;

// A small encoding: font 42 with KA, GA, NGA, subjoined YA, the U sign, anusvara, a-chung,
// tsheg, shad and space; font 46 with the halanta.
const char* const kFixture =
    "# fixture\n"
    "font\tcode\tkind\tunicode\treference\tname\n"
    "42\t32\tspace\t0020\t\tspace\n"
    "42\t97\tstack\t0F40\t\tKA\n"
    "42\t98\tstack\t0F42\t\tGA\n"
    "42\t99\tstack\t0F44\t\tNGA\n"
    "42\t123\tstack\t0F58\t\tMA\n"
    "42\t200\tsub\t0FB1\t0F40\tsubjoined YA\n"
    "42\t36\tvowel\t0F74\t0F40\tU\n"
    "42\t61\tmark\t0F7E\t0F40\tanusvara\n"
    "42\t201\tsub\t0F71\t0F40\ta-chung\n"
    "42\t45\tpunct\t0F0B\t\ttsheg\n"
    "42\t33\tpunct\t0F0D\t\tshad\n"
    "46\t158\tmark\t0F84\t0F40\thalanta\n";

const GlyphEncoding& Fixture()
{
    static const GlyphEncoding encoding = GlyphEncoding::Parse(kFixture, "fixture.tsv");
    return encoding;
}

const std::string kHead =
    "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}{\\f42\\fnil Zhonkar;}}{\\f42\\fs48 ";
const std::string kTail = "}\\par }";

struct Outputs {
    std::string text;        // the format "unicode"
    std::string unicodeRtf;  // the format "unicode-rtf"
};

// The outputs of a document with body, read in pieces of the given size, with the memos or
// without.
Outputs Read(const std::string& body, std::size_t piece, bool useMemos)
{
    const std::string rtf = kHead + body + kTail;
    Outputs out;
    FileStream text(MemorySink{out.text}), document(MemorySink{out.unicodeRtf});
    const auto sink =
        OpenOutputs({&OutputFormatNamed("unicode"), &OutputFormatNamed("unicode-rtf")},
                    {&text, &document}, {.encoding = &Fixture(), .useMemos = useMemos});
    for (std::size_t i = 0; i < rtf.size(); i += piece)
        sink->Write(std::string_view(rtf).substr(i, piece));
    sink->Finish();
    text.Commit();
    document.Commit();
    return out;
}

// The outputs as the memos give them, checked against those of the rules alone.
Outputs Read(const std::string& body, std::size_t piece = std::string::npos)
{
    const Outputs memos = Read(body, piece, true);
    const Outputs rules = Read(body, piece, false);
    EXPECT_EQ(memos.text, rules.text) << "the memos give what the rules give";
    EXPECT_EQ(memos.unicodeRtf, rules.unicodeRtf) << "the memos give what the rules give";
    return memos;
}

std::string Text(const std::string& body, std::size_t piece = std::string::npos)
{
    return Read(body, piece).text;
}

std::string UnicodeRtf(const std::string& body, std::size_t piece = std::string::npos)
{
    return Read(body, piece).unicodeRtf;
}

struct Case {
    const char* name;
    std::string body;
    std::string text;
};

TEST(GlyphTextReader, Documents)
{
    const Case cases[] = {
        {"glyph codes", "a-b", "\u0F40\u0F0B\u0F42\n"},
        {"escaped glyph code", "\\{", "\u0F58\n"},
        {"Latin text as Mac Roman", "}{\\f3\\fs24 (Q\x8A\\\\\\{)}{\\f42\\fs48 a",
         "(Q\u00E4\\{)\u0F40\n"},
        {"paragraph marks end lines", "a\\par b\\par ", "\u0F40\n\u0F42\n"},
        {"an empty last line is kept", "a\\par \\par ", "\u0F40\n\n"},
        {"an empty document", "", ""},
        {"marks in Unicode's order", "a=$", "\u0F40\u0F74\u0F7E\n"},
        {"subjoined letters first", "a\xC9\xC8$", "\u0F40\u0FB1\u0F71\u0F74\n"},
        {"font 46", "a}{\\f46\\fs48 \x9E}{\\f42\\fs48 -", "\u0F40\u0F84\u0F0B\n"},
        {"a code not in the font", "a\xF0", "\u0F40\uFFFD\n"},
        {"GA before a shad", "b- !", "\u0F42 \u0F0D\n"},
        {"KA before a shad", "a-!", "\u0F40 \u0F0D\n"},
        {"KA, tsheg and space before a shad", "a- !", "\u0F40 \u0F0D\n"},
        {"GA with a tsheg alone before a shad", "b-!", "\u0F42 \u0F0D\n"},
        {"NGA before a shad keeps its tsheg", "c-!", "\u0F44\u0F0B\u0F0D\n"},
        {"NGA, tsheg and space before a shad: the tsheg alone", "c- !", "\u0F44\u0F0B\u0F0D\n"},
        {"tsheg and space at a line end", "b- \\par a", "\u0F42\u0F0B\n\u0F40\n"},
        {"tsheg and space inside a line", "a- a", "\u0F40\u0F0B \u0F40\n"},
        // Long enough for the reader's memo of units, whole: what a unit leaves held
        {"tsheg and space held after a unit", "b-a- b-a-b-a-",
         "\u0F42\u0F0B\u0F40\u0F0B \u0F42\u0F0B\u0F40\u0F0B\u0F42\u0F0B\u0F40\u0F0B\n"},
        {"KA before a shad after a unit and a font switch", "b-a-b-a-a-}{\\f42\\fs48 !",
         "\u0F42\u0F0B\u0F40\u0F0B\u0F42\u0F0B\u0F40\u0F0B\u0F40 \u0F0D\n"},
        {"bold and size words are no text", "\\b a\\b0 }{\\f42\\fs36 b", "\u0F40\u0F42\n"},
        {"destinations hold no text", "a{\\*\\x b}{\\info b}a", "\u0F40\u0F40\n"},
        {"\\uN without its fallback", "a\\u3905 b\\uc0\\u-10179\\u-8704 a",
         "\u0F40\u0F41\U0001F600\u0F40\n"},
        {"a lone surrogate", "\\u-10179 ?a", "\uFFFD\u0F40\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.body), c.text);
        EXPECT_EQ(Text(c.body, 1), c.text) << "read byte by byte";
        EXPECT_EQ(Text(c.body, 3), c.text) << "read in pieces of three";
    }
}

TEST(GlyphTextReader, LongRunsOfMarksComeOutWhole)
{
    // A run of zero-advance glyphs of any length comes out whole and in order.
    std::string body = "a";
    std::u32string marks;
    for (int i = 0; i < 1000; ++i) {
        body += "=$";
        marks += U"\u0F74\u0F7E";
    }
    const std::string text = Text(body);
    EXPECT_EQ(text.size(), 3u + marks.size() * 3u + 1u);
    EXPECT_EQ(text.substr(0, 6), "\u0F40\u0F74");
}

TEST(GlyphTextReader, LineEndsComeOutAsTheyAreRead)
{
    // Only the last line end is held back, for the end of the document to tell whether it ends
    // a line: any number of them in a row takes no memory.
    GlyphTextReader reader(Fixture());
    std::string out;
    reader.Feed(kHead + "a", out);
    for (int i = 0; i < 1000; ++i) reader.Feed("\\par ", out);
    EXPECT_EQ(out, "\u0F40" + std::string(999, '\n'));
    reader.Feed("b" + kTail, out);
    reader.Finish(out);
    EXPECT_EQ(out, "\u0F40" + std::string(1000, '\n') + "\u0F42\n");
}

TEST(GlyphTextReader, DigitsToldToBeNumeralsAreTibetan)
{
    // Each digit that the conversion tells to be a numeral is the Tibetan numeral, in the size
    // of the Tibetan text; the other digits of Latin text stay as they are.
    for (const auto output : {GlyphTextReader::Output::Text, GlyphTextReader::Output::Styled}) {
        GlyphTextReader reader(Fixture(), output);
        std::string out;
        reader.Feed(kHead + "a}{\\f3\\fs24 ", out);
        reader.Numeral();
        reader.Feed("1", out);
        reader.Numeral();
        reader.Feed("2", out);
        reader.Feed("3", out);
        reader.Numeral();
        reader.Feed("x4" + kTail, out);
        reader.Finish(out);
        std::string text;
        GlyphTextReader::TextOf(out, text);
        EXPECT_EQ(output == GlyphTextReader::Output::Text ? out : text, "\u0F40\u0F21\u0F223x4\n");
        if (output == GlyphTextReader::Output::Styled) {
            // The numerals in the Tibetan run's style: no style between KA and them.
            EXPECT_NE(out.find("\u0F40\u0F21\u0F22"), std::string::npos) << Show(out);
        }
    }
}

TEST(GlyphTextReader, ReplayedUnitsGiveWhatTheirBytesGive)
{
    // Units of the document handed over as replayed units, again and again and under another
    // name, give the text that the same bytes give in a block, memos or not.
    const std::string units[] = {"a-", "b- ", "c-!", "a\\par ", "a=$-", "b-a- "};
    for (const bool useMemos : {true, false}) {
        SCOPED_TRACE(useMemos ? "memos" : "rules");
        GlyphTextReader replayed(Fixture()), plain(Fixture());
        replayed.UseMemos(useMemos);
        std::string fromUnits, fromBytes;
        replayed.Feed(kHead, fromUnits);
        plain.Feed(kHead, fromBytes);
        for (int round = 0; round < 3; ++round)
            for (std::uint32_t id = 0; id < std::size(units); ++id) {
                char bytes[ReplayedUnit::kMaxBytes] = {};
                std::copy(units[id].begin(), units[id].end(), bytes);
                replayed.Repeated({bytes, units[id].size(), round == 2 ? id + 7 : id, id + 1},
                                  fromUnits);
                plain.Feed(units[id], fromBytes);
            }
        replayed.Feed(kTail, fromUnits);
        plain.Feed(kTail, fromBytes);
        replayed.Finish(fromUnits);
        plain.Finish(fromBytes);
        EXPECT_EQ(fromUnits, fromBytes);
    }
}

// Readers of one document after another that keep one memory, as the outputs of a worker's
// converter do, find the memos of the documents before them and give the text of the rules, for
// either kind of output, whose line ends differ (a unit with a line end inside it).
TEST(GlyphTextReader, ReadersSharingAMemoryGiveWhatTheRulesGive)
{
    const std::string units[] = {"a-", "b- ", "a\\par b-", "c-!", "a\\par "};
    const auto read = [&](GlyphTextReader& reader, bool asUnits) {
        std::string out;
        reader.Feed(kHead, out);
        for (int round = 0; round < 2; ++round)
            for (std::uint32_t id = 0; id < std::size(units); ++id) {
                char bytes[ReplayedUnit::kMaxBytes] = {};
                std::copy(units[id].begin(), units[id].end(), bytes);
                if (asUnits)
                    reader.Repeated({bytes, units[id].size(), id, ReplayedUnit::kNone}, out);
                else
                    reader.Feed(units[id], out);
            }
        reader.Feed(kTail, out);
        reader.Finish(out);
        return out;
    };
    const auto memory = GlyphTextReader::NewMemory();
    using Output = GlyphTextReader::Output;
    for (const Output output : {Output::Text, Output::Styled, Output::Text, Output::Styled}) {
        SCOPED_TRACE(output == Output::Text ? "text" : "styled");
        GlyphTextReader shared(Fixture(), output, memory.get()), rules(Fixture(), output);
        rules.UseMemos(false);
        EXPECT_EQ(Show(read(shared, true)), Show(read(rules, false)));
    }
}

// The controls that open a run.
std::string RunControls(bool latin, int halfPoints, bool bold = false)
{
    const std::string f = latin ? "0" : "1";
    const std::string fs = std::to_string(halfPoints);
    return "{\\rtlch\\fcs1\\af" + f + "\\afs" + fs + (bold ? "\\ab" : "") + "\\ltrch\\fcs0\\f" + f +
           "\\fs" + fs + (bold ? "\\b" : "") + " ";
}

TEST(UnicodeRtfWriter, Documents)
{
    const std::string tibetan = RunControls(false, 48);
    const struct {
        const char* name;
        std::string body;
        std::string document;  // after the header
    } cases[] = {
        {"Tibetan as \\uN", "a-b", tibetan + "\\u3904?\\u3851?\\u3906?\\par\n}}\n"},
        {"marks in Unicode's order", "a$", tibetan + "\\u3904?\\u3956?\\par\n}}\n"},
        {"paragraphs", "a\\par b", tibetan + "\\u3904?\\par\n\\u3906?\\par\n}}\n"},
        {"an empty document", "", "}\n"},
        {"Latin text, escaped and in Mac Roman", "}{\\f3\\fs24 (Q\x8A\\\\\\{\\})}{\\f42\\fs48 a",
         RunControls(true, 24) + "(Q\\u228?\\\\\\{\\})}" + tibetan + "\\u3904?\\par\n}}\n"},
        {"small type", "a}{\\f42\\fs36 b}{\\f3\\fs20 c",
         tibetan + "\\u3904?}" + RunControls(false, 36) + "\\u3906?}" + RunControls(true, 20) +
             "c\\par\n}}\n"},
        {"bold", "a\\b b}{\\f42\\fs48\\b a\\b0 a",
         tibetan + "\\u3904?}" + RunControls(false, 48, true) + "\\u3906?\\u3904?}" + tibetan +
             "\\u3904?\\par\n}}\n"},
        {"marks keep the run they were read in", "a\\b $\\b0 b",
         tibetan + "\\u3904?}" + RunControls(false, 48, true) + "\\u3956?}" + tibetan +
             "\\u3906?\\par\n}}\n"},
        {"a held tsheg keeps the run it was read in", "a-}{\\f3\\fs24 1",
         tibetan + "\\u3904?\\u3851?}" + RunControls(true, 24) + "1\\par\n}}\n"},
        {"GA before a shad", "b- !", tibetan + "\\u3906? \\u3853?\\par\n}}\n"},
        // Written two characters at a time, the last one alone.
        {"a long run of Tibetan", "a-b-a-b-a-b-ab-ba",
         tibetan + "\\u3904?\\u3851?\\u3906?\\u3851?\\u3904?\\u3851?\\u3906?\\u3851?\\u3904?" +
             "\\u3851?\\u3906?\\u3851?\\u3904?\\u3906?\\u3851?\\u3906?\\u3904?\\par\n}}\n"},
        {"tabs and characters beyond 16 bits", "}{\\f3\\fs24 \\tab \\uc0\\u-10179\\u-8704 ",
         RunControls(true, 24) + "\\tab \\u-10179?\\u-8704?\\par\n}}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = std::string(UnicodeRtfWriter::kHeader) + c.document;
        EXPECT_EQ(Show(UnicodeRtf(c.body)), Show(expected));
        EXPECT_EQ(Show(UnicodeRtf(c.body, 1)), Show(expected)) << "read byte by byte";
        EXPECT_EQ(Show(UnicodeRtf(c.body, 3)), Show(expected)) << "read in pieces of three";
    }
}

TEST(OutputRegistry, NamesItsFilesBesideTheInputAndTheDocument)
{
    const struct {
        const char* format;
        const char* input;
        const char* document;
        const char* file;
    } cases[] = {
        {"unicode", "a.acp", "a.acp.rtf", "a.acp.txt"},
        {"unicode", "dir/a.acp", "out.rtf", "dir/a.acp.txt"},
        {"unicode-rtf", "a.acp", "a.acp.rtf", "a.acp.unicode.rtf"},
        {"unicode-rtf", "a.acp", "dir/book.rtf", "dir/book.unicode.rtf"},
        {"unicode-rtf", "a.acp", "book.doc", "book.doc.unicode.rtf"},
        {"unicode-rtf", "a.acp", "dir/.rtf", "dir/.rtf.unicode.rtf"},
        {"unicode-rtf", "a.acp", ".rtf", ".rtf.unicode.rtf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputFormatNamed(c.format).pathFor(c.input, c.document), c.file)
            << c.format << " of " << c.document;
}

TEST(OutputRegistry, EachFormatIsFoundByItsOwnName)
{
    std::set<std::string_view> names;
    for (const OutputFormat* format : OutputFormats()) {
        EXPECT_TRUE(names.insert(format->name).second) << format->name << " is named twice";
        EXPECT_EQ(&OutputFormatNamed(format->name), format);
        EXPECT_FALSE(format->summary.empty()) << format->name;
    }
    EXPECT_TRUE(names.contains("unicode") && names.contains("unicode-rtf"));
    EXPECT_THROW(OutputFormatNamed("rtf2"), std::invalid_argument);
    EXPECT_EQ(OpenOutputs({}, {}), nullptr) << "no format, no sink";
}

TEST(OutputRegistry, WritesTheOutputsOfADocumentFileAndNeverOverIt)
{
    TempDir dir;
    const std::string rtf = dir.Write("a.rtf", kHead + "a-b\\par a" + kTail);
    WriteOutputsOf(rtf,
                   {{"unicode", dir.File("a.txt")}, {"unicode-rtf", dir.File("a.unicode.rtf")}},
                   {.encoding = &Fixture()});
    EXPECT_EQ(ReadFile(dir.File("a.txt")), "\u0F40\u0F0B\u0F42\n\u0F40\n");
    EXPECT_EQ(ReadFile(dir.File("a.unicode.rtf")), UnicodeRtf("a-b\\par a"));

    std::filesystem::create_symlink(rtf, dir.File("link.rtf"));
    for (const std::string& target : {rtf, dir.File("link.rtf")}) {
        SCOPED_TRACE(target);
        EXPECT_THROW(WriteOutputsOf(rtf, {{"unicode-rtf", target}}, {.encoding = &Fixture()}),
                     FileError);
        EXPECT_EQ(ReadFile(rtf), kHead + "a-b\\par a" + kTail);
    }
    EXPECT_THROW(WriteOutputsOf(dir.File("missing.rtf"), {{"unicode", dir.File("b.txt")}}),
                 FileError);
}

TEST(GlyphEncoding, RefusesBrokenFilesNamingTheLine)
{
    const std::string header = "font\tcode\tkind\tunicode\treference\tname\n";
    const std::pair<std::string, std::string> cases[] = {
        {header + "42\t97\tstack\t0F40\n", "e.tsv:2: expected 6 columns, found 4"},
        {header + "42\t127\tstack\t0F40\t\tx\n", "e.tsv:2: bad code '127'"},
        {header + "42\t20\tstack\t0F40\t\tx\n", "e.tsv:2: bad code '20'"},
        {header + "42\t97\tglyph\t0F40\t\tx\n", "e.tsv:2: unknown kind 'glyph'"},
        {header + "42\t97\tstack\t0FG0\t\tx\n", "e.tsv:2: bad code point in '0FG0'"},
        {header + "42\t97\tstack\t0F40\t\tx\n42\t97\tstack\t0F41\t\ty\n",
         "e.tsv:3: code 97 of font 42 is listed twice"},
        {"code\tfont\n", "e.tsv:1: the header must begin with font, code, kind, unicode"},
        {"# only a comment\n", "e.tsv: no header line"},
    };
    for (const auto& [tsv, message] : cases) {
        SCOPED_TRACE(message);
        try {
            GlyphEncoding::Parse(tsv, "e.tsv");
            ADD_FAILURE() << "accepted";
        } catch (const EncodingError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(Characters, MarksInUnicodeOrderAndTheClassesOfTheGeneratedHeader)
{
    EXPECT_LT(TibetanMarkOrder(0x0FB1), TibetanMarkOrder(0x0F71));
    EXPECT_LT(TibetanMarkOrder(0x0F71), TibetanMarkOrder(0x0F72));
    EXPECT_LT(TibetanMarkOrder(0x0F72), TibetanMarkOrder(0x0F74));
    EXPECT_LT(TibetanMarkOrder(0x0F74), TibetanMarkOrder(0x0F7E));
    EXPECT_LT(TibetanMarkOrder(0x0F7E), TibetanMarkOrder(0x0F7F));
    EXPECT_EQ(TibetanMarkOrder(0x0F7A), TibetanMarkOrder(0x0F80));

    EXPECT_TRUE(IsTsheg(0x0F0B));
    EXPECT_FALSE(IsTsheg(0x0F0C)) << "the non-breaking tsheg";
    for (const char32_t shad : {0x0F0D, 0x0F0E, 0x0F11, 0x0F08}) {
        EXPECT_TRUE(IsShad(shad));
        EXPECT_EQ(BreaksAfter(shad), shad != 0x0F08) << "no line breaks after the sbrul shad";
    }
    EXPECT_FALSE(IsShad(0x0F0F)) << "a tsheg shad carries its own tsheg";
    EXPECT_TRUE(BreaksAfter(U' ') && BreaksAfter(0x0F0B) && BreaksAfter(0x0F14));
    EXPECT_FALSE(BreaksAfter(0x0F40));
}

}  // namespace
}  // namespace acip
