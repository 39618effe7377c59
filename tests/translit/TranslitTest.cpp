// The transliteration converters: THL's EWTS read into Unicode, Unicode written as EWTS and as
// ACIP (read back by the ACIP converter with the shipped tables), the warnings, bad input, and
// streaming in chunks of any size, a 100 MB line among them.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/ConvertACIP.h"
#include "translit/Translit.h"
#include "translit/Utf8.h"

namespace acip::translit {
namespace {

// Code points as "0F40 0F0B", for readable failures.
std::string CodePoints(std::string_view utf8)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const Decoded d = DecodeUtf8(p, end);
        char text[16];
        if (d.length <= 0) {
            std::snprintf(text, sizeof text, "<%02X>", *p);
            ++p;
        } else {
            std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(d.cp));
            p += d.length;
        }
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

// UTF-8 from code points given as "0F40 0F0B".
std::string Utf8(std::string_view codePoints)
{
    std::string out;
    std::size_t at = 0;
    while (at < codePoints.size()) {
        const std::size_t space = codePoints.find(' ', at);
        const std::string hex(codePoints.substr(at, space - at));
        AppendUtf8(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
        if (space == std::string_view::npos) break;
        at = space + 1;
    }
    return out;
}

struct Warning {
    std::uint64_t offset;
    std::string what;
};

struct Collected {
    std::vector<Warning> warnings;
    WarningSink Sink()
    {
        return [this](std::uint64_t offset, std::string_view what) {
            warnings.push_back({offset, std::string(what)});
        };
    }
};

// Whether a warning at offset says about.
::testing::AssertionResult Warned(const Collected& collected, std::uint64_t offset,
                                  std::string_view about)
{
    std::string all;
    for (const Warning& w : collected.warnings) {
        if (w.offset == offset && w.what.find(about) != std::string::npos)
            return ::testing::AssertionSuccess();
        all += " [" + std::to_string(w.offset) + ": " + w.what + "]";
    }
    return ::testing::AssertionFailure()
           << "no warning at " << offset << " about '" << about << "'; warnings:" << all;
}

struct Case {
    const char* input;
    const char* expected;
};

// --- EWTS to Unicode ----------------------------------------------------------------------

TEST(EwtsToUnicode, ReadsThlRules)
{
    const Case cases[] = {
        // Native stacks run together; the root is the longest native stack before the vowel.
        {"bsgrubs", "0F56 0F66 0F92 0FB2 0F74 0F56 0F66"},
        {"brgyud", "0F56 0F62 0F92 0FB1 0F74 0F51"},
        {"rgya", "0F62 0F92 0FB1"},
        {"bla", "0F56 0FB3"},
        {"mngon", "0F58 0F44 0F7C 0F53"},
        {"'khor", "0F60 0F41 0F7C 0F62"},
        {"dbyangs", "0F51 0F56 0FB1 0F44 0F66"},
        {"grwa", "0F42 0FB2 0FAD"},
        // "." parts a prefix from a root that would stack; "+" stacks what is not native.
        {"g.yag", "0F42 0F61 0F42"},
        {"gyag", "0F42 0FB1 0F42"},
        {"dmar", "0F51 0F58 0F62"},
        {"d+mar", "0F51 0FA8 0F62"},
        {"padma", "0F54 0F51 0F58"},
        {"pad+ma", "0F54 0F51 0FA8"},
        {"bud+d+ha", "0F56 0F74 0F51 0FA1 0FB7"},
        {"s+t+rai", "0F66 0F9F 0FB2 0F7B"},
        {"tsan+dan", "0F59 0F53 0FA1 0F53"},
        {"d+harma", "0F51 0FB7 0F62 0FA8"},
        // Capital retroflexes, aspirates decomposed as NFD has them, KSSA.
        {"Ta Tha Da Dha Na Sha", "0F4A 0F0B 0F4B 0F0B 0F4C 0F0B 0F4C 0FB7 0F0B 0F4E 0F0B 0F65"},
        {"gha dha bha dzha", "0F42 0FB7 0F0B 0F51 0FB7 0F0B 0F56 0FB7 0F0B 0F5B 0FB7"},
        {"k+Sha", "0F40 0FB5"},
        {"a+ya k+a", "0F68 0FB1 0F0B 0F40 0FB8"},
        {"Ra k+Ra k+Ya k+Wa", "0F6A 0F0B 0F40 0FBC 0F0B 0F40 0FBB 0F0B 0F40 0FBA"},
        // Vowels, a-chen before a vowel that starts a syllable or follows one.
        {"kA ki kI ku kU ke kai ko kau k-i k-I",
         "0F40 0F71 0F0B 0F40 0F72 0F0B 0F40 0F71 0F72 0F0B 0F40 0F74 0F0B 0F40 0F71 0F74 0F0B "
         "0F40 0F7A 0F0B 0F40 0F7B 0F0B 0F40 0F7C 0F0B 0F40 0F7D 0F0B 0F40 0F80 0F0B 0F40 0F71 "
         "0F80"},
        {"kr-i kr-I l-i", "0F40 0FB2 0F80 0F0B 0F40 0FB2 0F71 0F80 0F0B 0F63 0F80"},
        {"a i ang 'i", "0F68 0F0B 0F68 0F72 0F0B 0F68 0F44 0F0B 0F60 0F72"},
        {"pa'i kaa ka.i kai", "0F54 0F60 0F72 0F0B 0F40 0F68 0F0B 0F40 0F68 0F72 0F0B 0F40 0F7B"},
        {"ke+e", "0F40 0F7A 0F7A"},
        // Sanskrit marks, in canonical order whatever order EWTS gives them.
        {"kaM kaH ka~M ka~M` kaX ka~X k? k\\ ka&",
         "0F40 0F7E 0F0B 0F40 0F7F 0F0B 0F40 0F83 0F0B 0F40 "
         "0F82 0F0B 0F40 0F37 0F0B 0F40 0F35 0F0B 0F40 0F84 "
         "0F0B 0F40 0F84 0F0B 0F40 0F85"},
        {"oM hUM", "0F68 0F7C 0F7E 0F0B 0F67 0F71 0F74 0F7E"},
        {"k^u fa va", "0F40 0F74 0F39 0F0B 0F55 0F39 0F0B 0F56 0F39"},
        // Punctuation.
        {"ka/_/kha//", "0F40 0F0D 0020 0F0D 0F41 0F0E"},
        // A space after a shad (or the closing ang khang) is a space; the next is a tsheg.
        {"ka/ kha// ga) nga/  ca",
         "0F40 0F0D 0020 0F41 0F0E 0020 0F42 0F3D 0020 0F44 0F0D 0020 "
         "0F0B 0F45"},
        {"@#$%!*;|:=<>()", "0F04 0F05 0F06 0F07 0F08 0F0C 0F0F 0F11 0F14 0F34 0F3A 0F3B 0F3C 0F3D"},
        {"0123456789", "0F20 0F21 0F22 0F23 0F24 0F25 0F26 0F27 0F28 0F29"},
        {"ka\r\nkha\tga", "0F40 000D 000A 0F41 0009 0F42"},
        // Comments and literals copied as they stand; escapes.
        {"ka[page 3]kha", "0F40 0070 0061 0067 0065 0020 0033 0F41"},
        {"[a\\]b]", "0061 005D 0062"},
        {"{ka kha}ga", "006B 0061 0020 006B 0068 0061 0F42"},
        {"\\u0f00\\U00000F40a", "0F00 0F40 0F68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Collected collected;
        EXPECT_EQ(CodePoints(EwtsToUnicodeText(c.input, collected.Sink())), c.expected);
        EXPECT_TRUE(collected.warnings.empty()) << collected.warnings[0].what;
    }
}

TEST(EwtsToUnicode, WarnsOfWhatIsNotWellFormed)
{
    struct WarnCase {
        const char* input;
        const char* expected;  // code points
        std::uint64_t offset;  // of the first warning
        const char* about;     // a word of its text
    };
    const WarnCase cases[] = {
        {"ka kta", "0F40 0F0B 0F40 0F4F", 3, "prefix"},
        {"bsgr", "0F56 0F66 0F42 0F62", 0, "vowel"},
        {"ka +ka", "0F40 0F0B 0F40", 3, "+"},
        {"kaqa", "0F40 0071 0F68", 2, "not EWTS"},
        {"M", "0F68 0F7E", 0, "without a letter"},
        {"ka [note", "0F40 0F0B 006E 006F 0074 0065", 8, "closes"},
        {"ka\xC3", "0F40 FFFD", 2, "UTF-8"},
        {"k\xFF"
         "a",
         "0F40 FFFD 0F68", 1, "UTF-8"},
        {"\\uD800", "FFFD", 0, "escape"},
    };
    for (const WarnCase& c : cases) {
        SCOPED_TRACE(c.input);
        Collected collected;
        EXPECT_EQ(CodePoints(EwtsToUnicodeText(c.input, collected.Sink())), c.expected);
        EXPECT_TRUE(Warned(collected, c.offset, c.about));
    }
}

// --- Unicode to EWTS ----------------------------------------------------------------------

TEST(UnicodeToEwts, WritesSyllablesAsThePeersDo)
{
    const Case cases[] = {
        {"0F56 0F66 0F92 0FB2 0F74 0F56 0F66", "bsgrubs"},
        {"0F42 0F61 0F42 0F0B 0F42 0FB1 0F42", "g.yag gyag"},
        {"0F56 0F62 0F42", "b.rag"},
        {"0F51 0F58 0F62 0F0B 0F51 0FA8 0F62", "dmar d+mar"},
        {"0F54 0F51 0FA8 0F0B 0F56 0F74 0F51 0FA1 0FB7", "pad+ma bud+d+ha"},
        // Three lone letters: the usual reading of each.
        {"0F56 0F42 0F66 0F0B 0F51 0F42 0F66 0F0B 0F42 0F51 0F66", "bags dgas gdas"},
        {"0F40 0F40 0F0B 0F53 0F42 0F0B 0F42 0F53 0F72", "kaka nag gni"},
        {"0F58 0F7F 0F66 0F62 0FA6", "maHsarba"},
        {"0F51 0F74 0F44 0F66 0F90 0FB1 0F7C 0F44", "dungaskyong"},
        {"0F68 0F0B 0F68 0F72 0F0B 0F68 0F71 0F62 0FB1", "a i Ar+ya"},
        // An a-chen with I or U after an "a" is parted from it: kai would be KA with AI.
        {"0F40 0F68 0F72 0F0B 0F40 0F68 0F74", "ka.i ka.u"},
        {"0F40 0F7A 0F7A 0F0B 0F40 0F74 0F39", "ke+e k^u"},
        // A tsa-phru on an a-chen after the vowel that stands for both.
        {"0F68 0F39 0F0B 0F68 0F72 0F39 0F0B 0F68 0F71 0F39 0F0B 0F40 0F68 0F74 0F39",
         "a^ i^ A^ ka.u^"},
        {"0F68 0F39 0F39 0F39", "a^^^"},
        {"0F40 0F0D 0020 0F0D 0F41 0F0E", "ka/_/kha//"},
        {"0F04 0F05 0F05 0F0D", "@##/"},
        {"0F40 0F01 0F6B", "ka\\u0f01\\u0f6b"},
        // Latin text in brackets, with the spaces beside it.
        {"0F40 0020 0061 0020 0062 0020 0F41", "ka[ a b ]kha"},
        {"0F40 005B 005D", "ka[\\[\\]]"},
        {"0F40 000D 000A 0F41", "ka\r\nkha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Collected collected;
        EXPECT_EQ(UnicodeToEwtsText(Utf8(c.input), collected.Sink()), c.expected);
        EXPECT_TRUE(collected.warnings.empty()) << collected.warnings[0].what;
        // What is written reads back to the same text.
        EXPECT_EQ(CodePoints(EwtsToUnicodeText(c.expected)), c.input);
    }
}

TEST(UnicodeToEwts, ReadsNfcAndNfdAlike)
{
    // Precomposed letters and vowels (NFC keeps U+0F43, U+0F73 and the rest as they are).
    EXPECT_EQ(
        UnicodeToEwtsText(Utf8("0F43 0F0B 0F69 0F0B 0F40 0F73 0F0B 0F40 0F75 0F0B 0F40 0F81")),
        "g+ha k+Sha kI kU k-I");
    EXPECT_EQ(UnicodeToEwtsText(Utf8("0F42 0FB7 0F0B 0F40 0FB5 0F0B 0F40 0F71 0F72")),
              "g+ha k+Sha kI");
    // Vowel signs out of canonical order, and a byte order mark.
    EXPECT_EQ(UnicodeToEwtsText(Utf8("FEFF 0F40 0F74 0F71")), "kU");
    EXPECT_EQ(UnicodeToEwtsText(Utf8("0F40 0F76 0F0B 0F40 0F77")), "kr-i kr-I");
}

// A syllable met again is written from what was filed for it: as it was written the first time
// (by a converter that met it first), whatever the lengths of its UTF-8 and of its EWTS, in a
// text long enough to be read many bytes at a time.
TEST(UnicodeToEwts, WritesASyllableMetAgainAsAtFirst)
{
    // Syllables of 12, 15, 30 and 42 bytes of UTF-8: the memo has entries of two sizes (a short
    // syllable with an EWTS of 15 bytes goes in the larger) and none for more than 32 bytes.
    const struct {
        const char* syllable;
        std::size_t ewtsBytes;
    } cases[] = {
        {"0F66 0F90 0FB1 0F7A", 4},
        {"0F5A 0FAA 0FAB 0FAA 0F71", 15},
        {"0F56 0F66 0F92 0FB2 0F74 0F56 0F66 0F56 0F66 0F92", 14},
        {"0F56 0F66 0F92 0FB2 0F74 0F56 0F66 0F56 0F66 0F92 0FB2 0F74 0F56 0F66", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syllable);
        const std::string syllable = Utf8(c.syllable) + Utf8("0F0B");
        const std::string first = UnicodeToEwtsText(syllable);
        ASSERT_EQ(first.size(), c.ewtsBytes + 1);
        std::string text, expected;
        for (int n = 0; n < 40; ++n) text += syllable, expected += first;
        EXPECT_EQ(UnicodeToEwtsText(text), expected);
    }
}

TEST(UnicodeToEwts, WarnsOfWhatItCannotRead)
{
    struct WarnCase {
        const char* input;  // code points, or raw bytes when it starts with "raw:"
        const char* expected;
        std::uint64_t offset;
        const char* about;
    };
    const WarnCase cases[] = {
        {"0F40 4E2D 0F41", "ka[\xE4\xB8\xAD]kha", 3, "neither Tibetan nor Latin"},
        {"0F72 0F40", "\\u0f72ka", 0, "without a letter"},
        {"0F40 0F48", "ka\\u0f48", 3, "does not assign"},
        {"raw:\xE0\xBD\x80\xE0\xBD", "ka[\xEF\xBF\xBD]", 3, "UTF-8"},
        {"raw:\xE0\xBD\x80\xC0\x80\xE0\xBD\x81", "ka[\xEF\xBF\xBD\xEF\xBF\xBD]kha", 3, "UTF-8"},
    };
    for (const WarnCase& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string_view input(c.input);
        const std::string text =
            input.substr(0, 4) == "raw:" ? std::string(input.substr(4)) : Utf8(input);
        Collected collected;
        EXPECT_EQ(UnicodeToEwtsText(text, collected.Sink()), c.expected);
        EXPECT_TRUE(Warned(collected, c.offset, c.about));
    }
}

TEST(Converters, RefuseUtf16)
{
    const std::string littleEndian("\xFF\xFE\x40\x0F", 4);
    const std::string bigEndian("\xFE\xFF\x0F\x40", 4);
    const std::string noMark("k\0a\0", 4);
    for (const std::string& text : {littleEndian, bigEndian, noMark}) {
        EXPECT_THROW(UnicodeToEwtsText(text), EncodingError);
        EXPECT_THROW(UnicodeToAcipText(text), EncodingError);
        EXPECT_THROW(EwtsToUnicodeText(text), EncodingError);
    }
    try {
        UnicodeToEwtsText(littleEndian);
    } catch (const EncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("UTF-16"), std::string::npos);
    }
}

// --- Unicode to ACIP ----------------------------------------------------------------------

// The Unicode text that the ACIP converter, with the shipped tables, makes of ACIP.
std::string ConvertedAcip(const std::string& acipText)
{
    static CConvertACIP converter(ClusterTables::Load(ACIP_SOURCE_DIR "/data"));
    std::string text = converter.ConvertBuffer(acipText, {"unicode"}).outputs.at("unicode");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(UnicodeToAcip, SpellsWhatTheConverterReadsBack)
{
    const Case cases[] = {
        {"0F56 0F66 0F92 0FB2 0F74 0F56 0F66 0F0B 0F56 0FB1 0F44 0F0B 0F46 0F74 0F56",
         "BSGRUBS BYANG CHUB"},
        {"0F42 0F61 0F66 0F0B 0F42 0FB1 0F66", "G-YAS GYAS"},
        {"0F51 0F58 0F62 0F0B 0F51 0FA8 0F62", "DMAR D+MAR"},
        {"0F53 0FB1 0F0B 0F49 0F0B 0F4F 0FB6 0F0B 0F5A", "N+YA NYA T+SA TSA"},
        {"0F54 0F51 0FA8 0F0B 0F56 0F74 0F51 0FA1 0FB7", "PAD+MA BUD+DHA"},
        {"0F5E 0FAD 0F0B 0F42 0FB2 0FAD 0F0B 0F5D", "ZHVA GRVA WA"},
        {"0F40 0FB5 0F0B 0F4A 0F0B 0F4C 0FB7 0F0B 0F65", "KshA tA dHA shA"},
        {"0F68 0F0B 0F68 0F71 0F0B 0F68 0F72 0F0B 0F68 0F7C 0F7E", "AA A'A AI AOm"},
        {"0F40 0F71 0F72 0F0B 0F40 0FB2 0F80 0F0B 0F40 0F7B 0F7E", "K'I KRi KEEm"},
        {"0F54 0F60 0F72 0F0B 0F51 0F42 0F60", "PA'I DGA'"},
        {"0F40 0F7C 0F85 0F67 0F7E 0F0D", "KO&HAm,"},
        {"0F58 0F50 0F35 0F62 0F0B 0F55 0FB1 0F72 0F53 0F37", "MTHAR% PHYINo"},
        {"0F40 0F7F 0020 0F40 0F84", "KA: K\\"},
        {"0F04 0F05 0F0D 0020 0F0D 0F04 0F05 0F05", "*, ,#"},
        {"0F38 0F42 0F7C 0F44 0F0B 0F66 0F0D", "^GONG SA,"},
        {"0F55 0FB1 0F72 0F62 0F11 0020 0F08", "PHYIR; `"},
        {"0F3C 0F40 0F3D", "/KA/"},
        // The space of ང་། and of a syllable ending in KA or GA before a shad.
        {"0F44 0F0B 0F0D 0020 0F64 0F72 0F42 0020 0F0D 0020 0F42 0F44 0F0D", "NGA , SHIG , GANGA,"},
        // Latin text in braces, spaces and all.
        {"0F40 0020 0061 0062 0063 0F0B 0F41", "KA{ abc} KHA"},
        {"0F40 0F0B 0031 0032", "KA {12}"},
        // What the converter writes for ACIP of its own: a cluster that no table knows, a
        // folio marker, a remark.
        {"0F40 0F0B 0028 0058 0051 005A 0029", "KA XQZ"},
        {"0040 0030 0030 0031 0042 0020 0F40", "@001B KA"},
        {"0F40 0F0B 005B 0061 0020 006E 006F 0074 0065 005D 0F0B 0F42", "KA [a note] GA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Collected collected;
        const std::string acipText = UnicodeToAcipText(Utf8(c.input), collected.Sink());
        EXPECT_EQ(acipText, c.expected);
        EXPECT_TRUE(collected.warnings.empty()) << collected.warnings[0].what;
        EXPECT_EQ(CodePoints(ConvertedAcip(acipText)), c.input);
    }
}

TEST(UnicodeToAcip, WarnsOfWhatAcipCannotSpell)
{
    const Case cases[] = {
        {"0F67 0F71 0F74 0F83", "H'U[U+0F83]"},          // sna ldan
        {"0F40 0F0E", "KA[U+0F0E]"},                     // a double shad
        {"0F6A 0F0B 0F40 0FBB", "[U+0F6A] K[U+0FBB]A"},  // fixed forms
        {"0F40 0F7F 0F0B 0F41", "KA: KHA"},              // a tsheg after a visarga
        {"0F40 0028", "KA[U+0028]"},                     // a parenthesis would be a size mark
        {"0F40 00E9", "KA[U+00E9]"},                     // ACIP is ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Collected collected;
        EXPECT_EQ(UnicodeToAcipText(Utf8(c.input), collected.Sink()), c.expected);
        ASSERT_FALSE(collected.warnings.empty());
        EXPECT_NE(collected.warnings[0].what.find("ACIP"), std::string::npos);
    }
}

// The documented examples of the ACIP standard: their Unicode written as ACIP reads back.
TEST(UnicodeToAcip, RoundTripsTheAcipExamples)
{
    FILE* file = std::fopen(ACIP_SOURCE_DIR "/tests/fixtures/examples.tsv", "rb");
    ASSERT_NE(file, nullptr);
    char line[1024];
    int checked = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string row(line);
        if (row.empty() || row[0] == '#') continue;
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = row.find('\t', tab1 + 1);
        const std::string points = row.substr(tab1 + 1, tab2 - tab1 - 1);
        if (points.empty()) continue;
        const std::string unicode = Utf8(points);
        // The converter writes ACIP digits as Latin digits; ACIP has no other spelling.
        if (row.rfind("0123456789", 0) == 0) continue;
        SCOPED_TRACE(row.substr(0, tab1));
        Collected collected;
        const std::string acipText = UnicodeToAcipText(unicode, collected.Sink());
        EXPECT_TRUE(collected.warnings.empty());
        EXPECT_EQ(CodePoints(ConvertedAcip(acipText)), points) << acipText;
        ++checked;
    }
    std::fclose(file);
    EXPECT_GT(checked, 50);
}

// --- Streaming ----------------------------------------------------------------------------

template <class Converter>
std::string InChunks(std::string_view text, std::size_t chunk, std::vector<Warning>* warnings)
{
    Collected collected;
    Converter converter(collected.Sink());
    // Each piece of output is taken away before the next, as a writer of a file takes it.
    std::string all, out;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        converter.Feed(text.substr(at, chunk), out);
        all += std::exchange(out, {});
    }
    converter.Finish(out);
    if (warnings != nullptr) *warnings = collected.warnings;
    return all + out;
}

TEST(Streaming, ChunksOfAnySizeGiveTheSameOutput)
{
    // Cut anywhere: inside UTF-8 characters, escapes, "//", comments, literals and syllables;
    // with warnings at the same offsets.
    const std::string ewts =
        "bsgrubs g.yag pad+ma//ka/_/\\u0f40\\U00000F41[co\\]mment]{lit}kta\xC3 dbyangs\r\n";
    // And a space after a shad, the spelling of ng before a shad, an unknown cluster shown.
    const std::string unicode =
        EwtsToUnicodeText(ewts) + "\xe0\xbd\x80\xe0\xbc\x8d \xe0\xbd\x84\xe0\xbc\x8d(XQZ) (a b)";
    std::vector<Warning> whole, cut;
    const std::string ewtsWhole = InChunks<EwtsToUnicode>(ewts, ewts.size(), &whole);
    const std::string toEwts = InChunks<UnicodeToEwts>(unicode, unicode.size(), nullptr);
    const std::string toAcip = InChunks<UnicodeToAcip>(unicode, unicode.size(), nullptr);
    for (std::size_t chunk = 1; chunk <= 9; ++chunk) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(InChunks<EwtsToUnicode>(ewts, chunk, &cut), ewtsWhole);
        ASSERT_EQ(cut.size(), whole.size());
        for (std::size_t w = 0; w < whole.size(); ++w) EXPECT_EQ(cut[w].offset, whole[w].offset);
        EXPECT_EQ(InChunks<UnicodeToEwts>(unicode, chunk, nullptr), toEwts);
        EXPECT_EQ(InChunks<UnicodeToAcip>(unicode, chunk, nullptr), toAcip);
    }
}

template <class Converter>
void ReadsAsByteByByte(const char* name, const std::string& text)
{
    SCOPED_TRACE(name);
    std::vector<Warning> atOnce, byteByByte;
    const std::string whole = InChunks<Converter>(text, text.size(), &atOnce);
    EXPECT_TRUE(whole == InChunks<Converter>(text, 1, &byteByByte)) << "outputs differ";
    ASSERT_EQ(atOnce.size(), byteByByte.size());
    for (std::size_t w = 0; w < atOnce.size(); ++w) {
        EXPECT_EQ(atOnce[w].offset, byteByByte[w].offset);
        EXPECT_EQ(atOnce[w].what, byteByByte[w].what);
    }
}

// Text in one piece is read many bytes at a time, its syllables met before from what was
// written for them; a byte at a time, every syllable is read anew. Both give the same, on
// corpus text and on text of every kind of piece put at random at every place of a block,
// among them syllables that begin others ("skye", "skyed").
TEST(Streaming, TextReadAtOnceReadsAsByteByByte)
{
    std::string corpus;
    if (FILE* file = std::fopen(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-1.txt", "rb")) {
        char buffer[4096];
        std::size_t n;
        while (corpus.size() < 60000 && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            corpus.append(buffer, n);
        std::fclose(file);
    }
    ASSERT_GE(corpus.size(), 60000u);
    // Cut at a line's end, not inside a character.
    corpus.resize(corpus.rfind('\n') + 1);

    // clang-format off
    const std::vector<std::string> ewtsPieces = {
        "bsgrubs ", "rgya ", "gar ", "skad ", "du", "'dul ", "ba  ", "g.yag ", "pad+ma ", "kta",
        "b+h+ya", "bsgrubsbsgrubsbsgrubsbsgrubsbsgrubs ", "k\\a ", "ka\\u0f40", "\\u0f42 ",
        "\\U00000F41", "/", "//", "/ ", "_", " ", "\n", "\r\n", "[co\\]m]", "{lit}", "1", "@",
        "#", "*", ":", "a", "I", "-i", "~M", "H", "&", "^", "?", "ai ", "au", "X", "~X", "\xC3\xA9",
        "\xC3", "\xE0\xBD\x80", "skye", "skyed ", "bsgrub ", "b", "bar", "g", "gi"};
    const std::string unicodeOfEwts = EwtsToUnicodeText(
        "bsgrubs rgya gar skad du/_'dul ba g.yag pad+ma kta b+h+ya bsgrubsbsgrubsbsgrubs ");
    const std::vector<std::string> unicodePieces = {
        Utf8("0F56 0F66 0F92 0FB2 0F74 0F56 0F66 0F0B"), Utf8("0F62 0F92 0FB1 0F0B"),
        Utf8("0F42 0F62 0F0B 0F0B"), Utf8("0F51 0F74"), Utf8("0F0D"), Utf8("0F0D 0020"),
        Utf8("0F0E"), Utf8("0F04 0F05"), Utf8("0F40 0F35"), Utf8("0F40 0F37 0F0B"),
        Utf8("0F55 0F39"), Utf8("0F40 0FC6"), Utf8("0F48"), Utf8("0F88 0F40"), Utf8("0F71"),
        Utf8("0F40 0F71 0F72"), Utf8("0F6B"), Utf8("0FBE"), "\xE0\xBD", "\xFF", "abc", " ",
        "(XQZ)", "@1a ", "\n", "\r\n", "\xC3\xA9", unicodeOfEwts,
        Utf8("0F40 0F90 0F91 0F92 0F94 0F95 0F96 0F97 0F99 0F9A 0F9B 0F9C 0F0B"),
        Utf8("0F66 0F90 0FB1 0F7A"), Utf8("0F66 0F90 0FB1 0F7A 0F51 0F0B"), Utf8("0F56"),
        Utf8("0F56 0F62")};
    // clang-format on

    // And shads and "_" at every place of a line, before syllables that others begin (as the
    // line's first does).
    std::string aligned;
    for (std::size_t k = 0; k < 70; ++k) {
        for (const char* between : {"/", "_", "/_/", "//", "/ ", "_ ", " "}) {
            std::string line = "skye ";
            while (line.size() + 3 <= k + 5) line += "ka ";
            line += std::string("ka").substr(0, k + 5 - line.size());
            aligned += line + between + "skyed bsgrubs gi bar\n";
        }
    }
    ReadsAsByteByByte<EwtsToUnicode>("EWTS of every place", aligned);
    ReadsAsByteByByte<UnicodeToEwts>("Unicode of every place", EwtsToUnicodeText(aligned));
    ReadsAsByteByByte<UnicodeToAcip>("ACIP of every place", EwtsToUnicodeText(aligned));

    std::mt19937 random(22);
    const auto mixed = [&random](const std::vector<std::string>& pieces) {
        std::string text;
        while (text.size() < 200000) text += pieces[random() % pieces.size()];
        return text;
    };
    const std::string ewts = UnicodeToEwtsText(corpus) + mixed(ewtsPieces);
    const std::string unicode = corpus + mixed(unicodePieces);
    ReadsAsByteByByte<EwtsToUnicode>("EWTS to Unicode", ewts);
    ReadsAsByteByByte<UnicodeToEwts>("Unicode to EWTS", unicode);
    ReadsAsByteByByte<UnicodeToAcip>("Unicode to ACIP", unicode);
}

// A line of 100 MB goes through in 64 KiB chunks, each Feed writing all but the syllable it
// leaves open: the converter holds no more than that, whatever the line's length.
template <class Converter>
void StreamsAHundredMegabyteLine(const std::string& unit, std::size_t expectedPerUnit)
{
    constexpr std::size_t kTotal = 100u << 20;
    constexpr std::size_t kChunk = 64 << 10;
    std::string chunk;
    while (chunk.size() < kChunk) chunk += unit;
    const std::size_t units = chunk.size() / unit.size();
    Converter converter;
    std::string out;
    std::size_t fed = 0, written = 0;
    while (fed < kTotal) {
        converter.Feed(chunk, out);
        fed += chunk.size();
        written += out.size();
        // Everything but the last, open syllable is written.
        ASSERT_GE(written, (fed / unit.size() - 1) * expectedPerUnit) << fed;
        out.clear();
    }
    converter.Finish(out);
    written += out.size();
    EXPECT_EQ(written, (fed / unit.size()) * expectedPerUnit);
    EXPECT_EQ(units * unit.size(), chunk.size());
}

TEST(Streaming, AHundredMegabyteLineOfEwts)
{
    // "bsgrubs " is seven Tibetan letters and a tsheg: 24 bytes of UTF-8.
    StreamsAHundredMegabyteLine<EwtsToUnicode>("bsgrubs ", 24);
}

TEST(Streaming, AHundredMegabyteLineOfUnicode)
{
    StreamsAHundredMegabyteLine<UnicodeToEwts>(Utf8("0F56 0F66 0F92 0FB2 0F74 0F56 0F66 0F0B"), 8);
}

TEST(Streaming, ASyllableLongerThanTheLimitIsCutWithAWarning)
{
    const std::string syllable(3 * kMaxSyllableBytes + 5, 'k');
    std::vector<Warning> warnings;
    const std::string out = InChunks<EwtsToUnicode>(syllable + "a", 1000, &warnings);
    EXPECT_EQ(out.size(), 3 * syllable.size()) << "every letter written";
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].what.find("longer than"), std::string::npos);
}

}  // namespace
}  // namespace acip::translit
