// The cluster tables and the glyph encoding shipped in data/: the files parse, no key is
// doubled, every glyph they write is in the font it is written in, and the documented ACIP
// examples come out as their Unicode.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <span>

#include <sys/stat.h>

#include "encoding/GlyphCodes.h"
#include "engine/ShippedTables.h"
#include "outputs/GlyphTextReader.h"
#include "rtf/RtfTokenizer.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::ReadFile;
using test::Show;
using test::TempDir;

const std::string kDataDir = ACIP_SOURCE_DIR "/data";

const std::string kExamples = ACIP_SOURCE_DIR "/tests/fixtures/examples.tsv";
const std::string kLines = ACIP_SOURCE_DIR "/tests/fixtures/lines.tsv";

struct Entry {
    std::string cluster;
    std::string glyphs;
};

// The pairs of a table file, line by line; a line that is not two tokens fails the test.
std::vector<Entry> ReadTable(const std::string& name)
{
    const std::string text = ReadFile(kDataDir + "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    std::vector<Entry> entries;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::istringstream tokens(line);
        Entry entry;
        std::string extra;
        tokens >> entry.cluster >> entry.glyphs >> extra;
        EXPECT_TRUE(!entry.glyphs.empty() && extra.empty())
            << name << ":" << number << ": not a cluster and its glyphs: " << Show(line);
        EXPECT_LE(entry.cluster.size(), 15u) << name << ":" << number;
        EXPECT_LE(entry.glyphs.size(), 15u) << name << ":" << number;
        entries.push_back(entry);
    }
    return entries;
}

TEST(ShippedTables, ParseWithoutDoubledKeys)
{
    for (const char* name : ClusterTables::kFileNames) {
        SCOPED_TRACE(name);
        const std::vector<Entry> entries = ReadTable(name);
        std::set<std::string> keys;
        for (const Entry& e : entries)
            EXPECT_TRUE(keys.insert(e.cluster).second) << "doubled key " << Show(e.cluster);

        ClusterTable table;
        ASSERT_TRUE(LoadTable(kDataDir + "/" + name, table));
        EXPECT_EQ(table.Size(), entries.size());
        for (const Entry& e : entries) {
            const auto found = FindGlyphs(e.cluster, table);
            ASSERT_TRUE(found) << Show(e.cluster);
            EXPECT_EQ(*found, e.glyphs) << Show(e.cluster);
        }
    }
}

// The compiled image is the four files as parsing them gives them: every entry, with its glyphs,
// and what the converter asks of a table besides.
TEST(ShippedTables, TheCompiledImageHoldsWhatTheFilesHold)
{
    const auto shipped = ShippedTables();
    const auto parsed = ClusterTables::Load(kDataDir);
    const auto image = shipped->InFileOrder();
    const auto files = parsed->InFileOrder();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(ClusterTables::kFileNames[i]);
        EXPECT_EQ(image[i]->Size(), files[i]->Size());
        EXPECT_EQ(image[i]->Longest(), files[i]->Longest());
        EXPECT_EQ(image[i]->HasEmptyGlyphs(), files[i]->HasEmptyGlyphs());
        for (const Entry& e : ReadTable(ClusterTables::kFileNames[i])) {
            const auto found = FindGlyphs(e.cluster, *image[i]);
            ASSERT_TRUE(found) << Show(e.cluster);
            EXPECT_EQ(*found, e.glyphs) << Show(e.cluster);
        }
        for (const char* absent : {"", "KSHRKSHRKSHRKSHRKSHR", "k", "\xff"})
            EXPECT_FALSE(FindGlyphs(absent, *image[i])) << Show(absent);
    }
}

// A folder is taken for the shipped tables only when its four files are theirs byte for byte;
// any other is for the caller to parse (and to report on).
TEST(ShippedTables, AFolderIsTheShippedTablesOnlyWhenItsFilesAreUnchanged)
{
    namespace fs = std::filesystem;
    EXPECT_EQ(ShippedTablesIn(kDataDir), ShippedTables());
    const std::string sanskrit = ReadFile(kDataDir + "/Sanskrit.txt");
    std::string sameSize = sanskrit;
    sameSize[sameSize.size() / 2] ^= 1;  // one bit of one entry in the middle
    const struct {
        const char* what;
        const char* file;  // changed, or null
        std::string text;  // its new bytes
        bool shipped;
    } cases[] = {
        {"copies of the four", nullptr, {}, true},
        {"one bit changed", "Sanskrit.txt", sameSize, false},
        {"a line more", "Suffix.txt", ReadFile(kDataDir + "/Suffix.txt") + "Q q\n", false},
        {"emptied", "Xtras.txt", "", false},
        {"missing", "Prefix.txt", {}, false},
        {"a folder", "Prefix.txt", {}, false},
        {"a pipe", "Prefix.txt", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const char* name : ClusterTables::kFileNames)
            fs::copy_file(kDataDir + "/" + name, dir.File(name));
        const std::string what = c.what;
        if (c.file != nullptr) {
            fs::remove(dir.File(c.file));
            if (what == "a folder")
                fs::create_directory(dir.File(c.file));
            else if (what == "a pipe")
                ASSERT_EQ(::mkfifo(dir.File(c.file).c_str(), 0600), 0);
            else if (what != "missing")
                dir.Write(c.file, c.text);
        }
        const auto tables = ShippedTablesIn(dir.Path().string());
        EXPECT_EQ(tables != nullptr, c.shipped);
        if (tables) {
            EXPECT_EQ(tables, ShippedTables());
        }
    }
}

TEST(ShippedTables, EveryGlyphIsInItsFont)
{
    const GlyphEncoding& encoding = GlyphEncoding::Shipped();
    for (const char* name : ClusterTables::kFileNames) {
        // Every table is written in the main font; a first cluster found only in Suffix is
        // drawn in the third font.
        std::vector<int> fonts = {glyphs::kMainFont};
        if (std::string(name) == "Suffix.txt") fonts.push_back(glyphs::kThirdFont);
        for (const Entry& e : ReadTable(name))
            for (const int font : fonts)
                for (const char c : e.glyphs) {
                    const auto* glyph = encoding.Find(font, static_cast<std::uint8_t>(c));
                    EXPECT_TRUE(glyph != nullptr && !glyph->text.empty())
                        << name << ": " << Show(e.cluster) << " writes code "
                        << int(static_cast<std::uint8_t>(c)) << ", which font " << font << " lacks";
                }
    }
}

// The glyph codes in font of the glyph document rtf, and whether every one of them is in the
// shipped encoding.
std::set<int> CodesWrittenIn(int font, const std::string& rtf)
{
    RtfTokenizer tokenizer;
    tokenizer.Feed(rtf);
    tokenizer.Finish();
    std::vector<int> fonts{glyphs::kMainFont};
    std::set<int> codes;
    for (RtfToken token; tokenizer.Next(token);) {
        if (token.kind == RtfToken::Kind::GroupOpen) fonts.push_back(fonts.back());
        if (token.kind == RtfToken::Kind::GroupClose && fonts.size() > 1) fonts.pop_back();
        if (token.kind == RtfToken::Kind::Word && IsDestinationWithoutText(token.text))
            tokenizer.SkipGroup();  // the font table's names are no glyphs
        if (token.kind == RtfToken::Kind::Word && token.text == "f") fonts.back() = token.parameter;
        if (token.kind == RtfToken::Kind::Text && fonts.back() == font)
            for (const char c : token.text) codes.insert(static_cast<std::uint8_t>(c));
    }
    return codes;
}

TEST(ShippedEncoding, HoldsEveryCodeTheConverterWrites)
{
    // Every vowel form after every cluster of Prefix.txt and Xtras.txt (so after last glyphs of
    // every U set and of TZA, TSA and DZA), the marks written as letters, and every delimiter.
    std::string input;
    const char* const vowels[] = {"A",  "I",  "U",  "E",  "O",  "i",  "EE", "OO",
                                  "Ai", "Am", "Im", "Em", "Om", "Um", "'Um"};
    for (const char* name : {"Prefix.txt", "Xtras.txt"})
        for (const Entry& e : ReadTable(name))
            for (const char* vowel : vowels) input += e.cluster + vowel + " ";
    input +=
        "\r\nH'Um KA% KAo KAx KA& , ; * # : ^ ` \xb4 \\ /KA/ . ? [KA] @01 -- 3, (KA) _KA_ \r\n";
    static const auto tables = ClusterTables::Load(kDataDir);
    const std::string rtf = CConvertACIP(tables).ConvertBuffer(input).rtf;

    const GlyphEncoding& encoding = GlyphEncoding::Shipped();
    const struct {
        int font;
        std::span<const std::uint8_t> named;  // what the converter writes by its rules
    } fonts[] = {{glyphs::kMainFont, glyphs::main::kAll},
                 {glyphs::kThirdFont, {}},
                 {glyphs::kExtensionFont, glyphs::extension::kAll}};
    for (const auto& [font, named] : fonts) {
        SCOPED_TRACE("font " + std::to_string(font));
        const std::set<int> written = CodesWrittenIn(font, rtf);
        for (const int code : written) {
            const auto* glyph = encoding.Find(font, static_cast<std::uint8_t>(code));
            EXPECT_TRUE(glyph != nullptr && !glyph->text.empty())
                << "code " << code << " is written";
        }
        // Each font has a space, which only the main font's text needs.
        for (const std::uint8_t code : named) {
            if (code == ' ' && font != glyphs::kMainFont) continue;
            EXPECT_TRUE(written.contains(code)) << "code " << int(code) << " is never written";
        }
    }
    EXPECT_EQ(encoding.Find(glyphs::kMainFont, glyphs::main::kSpace)->text, U" ");
    EXPECT_EQ(encoding.Find(glyphs::kMainFont, glyphs::main::kTsheg)->text, U"\u0F0B");
    EXPECT_TRUE(encoding.Find(glyphs::kMainFont, glyphs::main::kUUnderOneLetter)->zeroAdvance);
    EXPECT_FALSE(encoding.Find(glyphs::kMainFont, glyphs::main::kTsheg)->zeroAdvance);
    for (const int font : {glyphs::kMainFont, glyphs::kThirdFont, glyphs::kExtensionFont})
        for (int code = 0; code < 32; ++code)
            EXPECT_TRUE(encoding.Find(font, static_cast<std::uint8_t>(code))->text.empty());
}

std::string Hex(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
        i += n;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

// The Unicode of acip converted with the shipped tables, without the last line end; the
// clusters that no table knew go to unknown.
std::string UnicodeOf(const std::string& acip, std::vector<std::string>& unknown)
{
    static const auto tables = ClusterTables::Load(kDataDir);
    TempDir dir;
    const std::string input = dir.Write("example.acp", acip);
    ConvertHooks hooks;
    hooks.unknownCluster = [&](std::int64_t, std::string_view c, std::int64_t) {
        unknown.emplace_back(c);
    };
    CConvertACIP(tables).ConvertFile(input, input + ".rtf", hooks, {{"unicode", input + ".txt"}});
    std::string text = ReadFile(input + ".txt");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The rows of a case file: ACIP in the first column, the expected code points in the second;
// "#" lines are comments.
std::vector<std::pair<std::string, std::string>> ReadCases(const std::string& path)
{
    const std::string text = ReadFile(path);
    EXPECT_FALSE(text.empty()) << "no " << path;
    std::vector<std::pair<std::string, std::string>> cases;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        cases.emplace_back(line.substr(0, tab),
                           line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    return cases;
}

// Spellings that pick one table of the cascade over another, or a U form by where the stack's
// last glyph code sits.
TEST(ShippedTables, CascadeAndGlyphPlacement)
{
    const std::pair<const char*, const char*> cases[] = {
        {"BSGRUBS", "0F56 0F66 0F92 0FB2 0F74 0F56 0F66"},  // prefix + stack of three, suffixes
        {"PAD+MA", "0F54 0F51 0FA8"},                       // the stack after a vowel
        {"BUDDHA", "0F56 0F74 0F51 0FA1 0FB7"},             // Sanskrit run together
        {"BCVA", "0F56 0F45 0FAD"},                         // prefix before a wazur stack
        {"BSGRVA", "0F56 0F66 0F92 0FB2 0FAD"},             // ... with superscript and subscript
        {"ARTHA", "0F68 0F62 0FA0"},                        // a-chen before a stack, run together
        {"ADMA", "0F68 0F51 0F58"},                         // ... which keeps a native reading
        {"GA-YAS", "0F42 0F61 0F66"},                       // the old spelling the reader joins
        {"NGSA", "0F44 0F66"},                              // known only to Suffix: font 44
        {"OM", "0F68 0F7C 0F7E"},
        {"R'A+AE", "0F62 0F71 0F7A"},  // an a-chen after "+" carries the vowels of the stack
        {"A'A+AOmM'A", "0F68 0F71 0F7C 0F7E 0F58 0F71"},
        {"H'Um", "0F67 0F71 0F74 0F7E"},
        {"BRUm", "0F56 0FB2 0F74 0F7E"},  // keeps its U before the anusvara
        {"DHUm", "0F51 0FB7 0F74 0F7E"},
        {"MUm", "0F58 0F74 0F7E"},
        {"T'Um", "0F4F 0F71 0F74 0F7E"},  // last glyphs in no U set keep their U too
        {"STUm", "0F66 0F9F 0F74 0F7E"},
        {"SV'A", "0F66 0FAD 0F71"},
        {"RKY'U", "0F62 0F90 0FB1 0F71 0F74"},
        {"D+T'I", "0F51 0F9F 0F71 0F72"},  // two letters joined by "+"
        {"SHIG ,", "0F64 0F72 0F42 0020 0F0D"},
        {"KA ,", "0F40 0020 0F0D"},
        {"LO KE ,", "0F63 0F7C 0F0B 0F40 0F7A 0020 0F0D"},
        {"NGO ,", "0F44 0F7C 0F0B 0F0D"},  // the converter's space after NGO is dropped
        {"LNGA ,", "0F63 0F94 0F0B 0F0D"},
        {"DAG \r\n", "0F51 0F42 0F0B"},
    };
    for (const auto& [acip, expected] : cases) {
        SCOPED_TRACE(acip);
        std::vector<std::string> unknown;
        EXPECT_EQ(Hex(UnicodeOf(acip, unknown)), expected);
        EXPECT_TRUE(unknown.empty());
    }
}

// The documented examples through the shipped tables; where the converter's own rules differ
// from the example, the expected result is the converter's, with the reason.
TEST(ShippedTables, WorkedExamplesGiveTheirUnicode)
{
    const std::map<std::string, std::pair<std::string, const char*>> differs = {
        {"/KA /", {"0F3C 0F40 0F0B 0F3D", "the space before the closing slash is a tsheg"}},
        {"@012B", {"0040 0030 0031 0032 0042", "folio markers are written as Latin text"}},
        {"(YIG CHUNG,)",
         {"0F61 0F72 0F42 0F0B 0F46 0F74 0F44 0F0B 0F0D", "NGA before a shad keeps its tsheg"}},
    };
    const auto cases = ReadCases(kExamples);
    ASSERT_FALSE(cases.empty());
    for (const auto& [acip, expected] : cases) {
        SCOPED_TRACE(acip);

        std::vector<std::string> unknown;
        const std::string text = UnicodeOf(acip, unknown);

        const auto known = differs.find(acip);
        if (known != differs.end()) {
            EXPECT_EQ(Hex(text), known->second.first) << known->second.second;
            EXPECT_NE(Hex(text), expected);
        } else {
            EXPECT_EQ(Hex(text), expected) << text;
        }
        EXPECT_EQ(unknown.size(), 0u) << "unknown cluster " << (unknown.empty() ? "" : unknown[0]);
    }
}

// Real-looking lines with what the corpus lacks, each converted as a line of a file: every one
// gives exactly its Unicode.
TEST(ShippedTables, RealLinesGiveTheirUnicode)
{
    const auto cases = ReadCases(kLines);
    ASSERT_FALSE(cases.empty());
    for (const auto& [acip, expected] : cases) {
        SCOPED_TRACE(acip);
        std::vector<std::string> unknown;
        const std::string text = UnicodeOf(acip + "\r\n", unknown);
        EXPECT_EQ(Hex(text), expected) << text;
        EXPECT_EQ(unknown.size(), 0u) << "unknown cluster " << (unknown.empty() ? "" : unknown[0]);
    }
}

}  // namespace
}  // namespace acip
