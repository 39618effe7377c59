// The conversion driver: the document frame, the end of the input, the state each conversion
// starts from, and the file errors of a conversion.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ByteSets.h"
#include "engine/ConvertACIP.h"
#include "engine/replay/SyllableCache.h"
#include "outputs/Registry.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::Body;
using test::Convert;
using test::FirstDifference;
using test::ReadFile;
using test::Show;
using test::TempDir;

const test::TableFiles kTables = {
    {"Prefix.txt", "K a\nD d\nN n\n"},
    {"Suffix.txt", "G g\nNG z\n"},
};

TEST(ByteSets, DelimitersEndSyllablesAndLettersDoNot)
{
    int members = 0;
    for (int b = 0; b < 256; ++b) members += IsInSet(kDelimiters, static_cast<std::uint8_t>(b));
    EXPECT_EQ(members, 37);
    // Every byte that a syllable is spelled with is no delimiter; every digit, space, line end
    // and mark of punctuation, size or bold is one.
    for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'+%&"))
        EXPECT_FALSE(IsInSet(kDelimiters, static_cast<std::uint8_t>(c))) << c;
    for (const char c : std::string(" \r\n\x1a,;*#:^`\\/-.?@[]{}()<>_0123456789\xb4"))
        EXPECT_TRUE(IsInSet(kDelimiters, static_cast<std::uint8_t>(c))) << Show(std::string(1, c));
    for (const ByteSet* set :
         {&kDelimiters, &kContinuation, &kVowels, &kUSet1, &kUSet2, &kUSet3, &kUSet4})
        EXPECT_FALSE(IsInSet(*set, 0));
    for (const char c : std::string("AEIOUim")) EXPECT_TRUE(IsInSet(kVowels, c));
    EXPECT_FALSE(IsInSet(kVowels, 'a'));
    EXPECT_FALSE(IsInSet(kVowels, 'M'));
}

TEST(ConvertFile, EveryDocumentHasTheFrame)
{
    // Including inputs that end inside a small-size run, a bold run and a bracketed passage.
    for (const std::string input : {"", "KA", "(KA", "_KA", "[abc", "{*KA", "/", "K", "1"}) {
        SCOPED_TRACE(Show(input));
        const std::string document = Convert(input, kTables);
        EXPECT_TRUE(document.starts_with(
            "{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}{\\f44\\fnil Zhonmig;}"
            "{\\f46\\fnil ZhonkarPlus;}{\\f42\\fnil Zhonkar;}}{\\f42\\fs48 "));
        EXPECT_TRUE(document.ends_with("}\\par }"));
    }
    EXPECT_EQ(Convert(""), std::string(CConvertACIP::kHeader) + "}\\par }");
}

TEST(ConvertFile, InputWithoutFontChangeIsOneTextGroup)
{
    EXPECT_EQ(Body(Convert("KA KA", kTables)), "a-a");
}

TEST(ConvertFile, TheEndOfTheInputLosesNothing)
{
    const struct {
        std::string input;
        std::string body;
    } cases[] = {
        {"KA", "a"},              // the last syllable
        {"KI", "a#"},             // its vowel
        {"DAG\n", "dg\\par "},    // the last paragraph mark, of a lone LF
        {"DAG\r\n", "dg\\par "},  // and of CR LF
        {"DAG", "dg"},
        {"NGA KA", "}{\\f44\\fs48 z}{\\f42\\fs48 -a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.input));
        EXPECT_EQ(Show(Body(Convert(c.input, kTables))), Show(c.body));
    }
}

TEST(ConvertFile, StatusTextsCountTheFileOwnBytes)
{
    std::vector<std::string> texts;
    ConvertHooks hooks;
    hooks.status = [&](const std::string& text) { texts.push_back(text); };
    Convert(std::string(2100, 'K'), {}, hooks);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Convert input file: 2000 characters converted.");
    EXPECT_EQ(texts.back(), "Converted input file: 2100 characters");
}

TEST(ConvertFile, EachConversionStartsFromTheSameState)
{
    TempDir dir;
    for (const char* name : ClusterTables::kFileNames) dir.Write(name, "K a\n");
    CConvertACIP converter(ClusterTables::Load(dir.Path().string()));
    const std::string out = dir.File("out.rtf");

    // Ends inside a small-size run, a bold run and a slash pair.
    converter.ConvertFile(dir.Write("first.acp", "(_/KA KA KA KA KA KA"), out);
    const std::string first = ReadFile(out);
    converter.ConvertFile(dir.Write("second.acp", "/KA"), out);
    const std::string second = ReadFile(out);
    EXPECT_GT(first.size(), second.size());
    EXPECT_EQ(Show(Body(second)), Show("}{\\f46\\fs48 [}{\\f42\\fs48 a"));
}

TEST(ConvertFile, RefusesAnOutputThatIsTheInput)
{
    TempDir dir;
    const std::string input = dir.Write("in.acp", "KA KA");
    std::filesystem::create_hard_link(input, dir.File("link.rtf"));
    CConvertACIP converter(std::make_shared<ClusterTables>());
    for (const std::string& output : {input, dir.File("link.rtf"), dir.File("./in.acp")}) {
        SCOPED_TRACE(output);
        EXPECT_THROW(converter.ConvertFile(input, output), FileError);
        EXPECT_EQ(ReadFile(input), "KA KA");
    }
}

TEST(ConvertFile, FileErrorsLeaveEarlierOutputAlone)
{
    TempDir dir;
    CConvertACIP converter(std::make_shared<ClusterTables>());
    const std::string output = dir.Write("out.rtf", "earlier document");
    bool cleared = false;
    ConvertHooks hooks;
    hooks.clearOutput = [&] { cleared = true; };

    try {
        converter.ConvertFile(dir.File("missing.acp"), output, hooks);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot open '" + dir.File("missing.acp") + "': No such file or directory");
    }
    EXPECT_EQ(ReadFile(output), "earlier document");
    EXPECT_FALSE(cleared);

    const std::string input = dir.Write("in.acp", "KA");
    EXPECT_THROW(converter.ConvertFile(input, dir.File("none/out.rtf"), hooks), FileError);
    EXPECT_FALSE(cleared);
}

// An input truncated while it is converted fails the conversion, instead of giving a short
// document; the earlier document stays.
TEST(ConvertFile, AnInputThatShrinksFailsTheConversion)
{
    TempDir dir;
    CConvertACIP converter(std::make_shared<ClusterTables>());
    std::string text;
    while (text.size() < 300000) text += "KA KHA GA\r\n";
    const std::string input = dir.Write("in.acp", text);
    const std::string output = dir.Write("in.acp.rtf", "earlier document");
    ConvertHooks hooks;
    hooks.status = [&](const std::string&) { std::filesystem::resize_file(input, 100000); };
    EXPECT_THROW(converter.ConvertFile(input, output, hooks), FileError);
    EXPECT_EQ(ReadFile(output), "earlier document");
}

TEST(ConvertFile, WriteFailureFailsTheConversion)
{
    TempDir dir;
    CConvertACIP converter(std::make_shared<ClusterTables>());
    try {
        converter.ConvertFile(dir.Write("in.acp", "KA KA"), "/dev/full");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write '/dev/full': No space left on device");
    }
}

// Every hook call of a conversion, in order, as one line each.
struct HookLog {
    std::vector<std::string> calls;
    ConvertHooks Hooks()
    {
        ConvertHooks hooks;
        hooks.status = [this](const std::string& text) { calls.push_back("status " + text); };
        hooks.clearOutput = [this] { calls.push_back("clear"); };
        hooks.unknownCluster = [this](std::int64_t offset, std::string_view cluster,
                                      std::int64_t length) {
            calls.push_back("unknown " + std::to_string(offset) + " " + std::string(cluster) + " " +
                            std::to_string(length));
        };
        return hooks;
    }
};

TEST(ConvertBuffer, GivesWhatConvertFileGivesWithTheSameHookCalls)
{
    TempDir dir;
    dir.Write("Prefix.txt", "K a\nD d\n");
    dir.Write("Suffix.txt", "G g\n");
    for (const char* name : {"Sanskrit.txt", "Xtras.txt"}) dir.Write(name, "");
    CConvertACIP converter(ClusterTables::Load(dir.Path().string()));

    std::string lines;
    while (lines.size() < 4500) lines += "KA QA DAG\r\n";
    const std::string inputs[] = {
        "",
        "KA",
        "K",
        "QO",
        "[abc",
        "(_/KA",
        "KA\\{}",
        lines,                   // progress reports and unknown clusters between them
        std::string(1999, 'K'),  // the read that finds the end reports progress too
        std::string(2000, 'K') + "A",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(Show(input.substr(0, 20)) + ", " + std::to_string(input.size()) + " bytes");
        HookLog fileLog, bufferLog;
        const std::string in = dir.Write("in.acp", input);
        converter.ConvertFile(in, dir.File("in.acp.rtf"), fileLog.Hooks());
        const std::string document = ReadFile(dir.File("in.acp.rtf"));
        WriteOutputsOf(dir.File("in.acp.rtf"), {{"unicode", dir.File("in.acp.txt")}});

        const BufferDocuments buffer =
            converter.ConvertBuffer(input, {"unicode"}, bufferLog.Hooks());
        EXPECT_EQ(Show(buffer.rtf), Show(document));
        EXPECT_EQ(buffer.outputs.at("unicode"), ReadFile(dir.File("in.acp.txt")));
        EXPECT_EQ(bufferLog.calls, fileLog.calls);
        EXPECT_FALSE(fileLog.calls.empty());
    }
    EXPECT_TRUE(converter.ConvertBuffer("KA").outputs.empty()) << "made only when asked for";
}

// The Unicode outputs of a glyph document, read by the rules alone: no memo, no fast path.
BufferDocuments ReadByTheRules(const std::string& document)
{
    BufferDocuments read{document, {}};
    FileStream text(MemorySink{read.outputs["unicode"]});
    FileStream rtf(MemorySink{read.outputs["unicode-rtf"]});
    const auto sink =
        OpenOutputs({&OutputFormatNamed("unicode"), &OutputFormatNamed("unicode-rtf")},
                    {&text, &rtf}, {.useMemos = false});
    sink->Write(document);
    sink->Finish();
    text.Commit();
    rtf.Commit();
    return read;
}

// Syllables written again from the syllable cache must be what the rules write, and so must
// their Unicode, which the Unicode outputs take from their memo of the cache's units: random
// texts of a few syllables repeated in every context that the cache must tell apart (before a
// space, a shad, a hyphen, a bracket, a line end or the end of the input; after a space, a G,
// in small type, bold, after an unknown cluster), converted with the cache and without it.
void ExpectCachedAsRuled(const std::shared_ptr<const ClusterTables>& tables)
{
    const char* const syllables[] = {"KA", "GI", "DAG", "BSGRUBS", "NGA", "H'Um", "GYU", "G-YA",
                                     "BA+TA", "KUm", "DAGO", "NGAG", "QXA", "GO", "T+TA", "KE",
                                     "ZO", "ZAG", "G", "ZE",
                                     // a syllable that ends early, so that the next starts
                                     // right after a letter
                                     "KAAG", "NAAG", "GAAI", "NAmG", "H'AAUm", "KAAGA"};
    const char* const between[] = {" ", " ", " ", " -", ", ", "-",  "\r\n", " [", "] ",
                                   "(", ")", "_", "  ", "\n", " /", ";",    ",-", "--"};
    CConvertACIP cached(tables), ruled(tables);
    ruled.UseSyllableCache(false);

    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 60; ++round) {
        std::string input;
        while (input.size() < 3000) {
            input += syllables[next(std::size(syllables))];
            input += between[next(std::size(between))];
        }
        input.resize(input.size() - next(3));  // end inside a syllable now and then
        SCOPED_TRACE("round " + std::to_string(round));
        HookLog cachedLog, ruledLog;
        const std::string expected = ruled.ConvertBuffer(input, {}, ruledLog.Hooks()).rtf;
        EXPECT_EQ(Show(cached.ConvertBuffer(input, {}, cachedLog.Hooks()).rtf), Show(expected));
        EXPECT_EQ(cachedLog.calls, ruledLog.calls);

        const BufferDocuments all = cached.ConvertBuffer(input, {"unicode", "unicode-rtf"});
        const BufferDocuments read = ReadByTheRules(expected);
        EXPECT_TRUE(all.rtf == expected) << FirstDifference(expected, all.rtf);
        for (const char* format : {"unicode", "unicode-rtf"})
            EXPECT_TRUE(all.outputs.at(format) == read.outputs.at(format))
                << format << ": "
                << FirstDifference(read.outputs.at(format), all.outputs.at(format));
    }
}

TEST(SyllableCache, WritesWhatTheRulesWrite)
{
    // The second set has a cluster with no glyphs (Z), after which the vowel rules see the
    // glyph written before the syllable.
    for (const bool emptyGlyphs : {false, true}) {
        SCOPED_TRACE(emptyGlyphs ? "a cluster without glyphs" : "every cluster with glyphs");
        TempDir dir;
        dir.Write("Prefix.txt", std::string("K k\nG g\nD d\nB b\nBSGR h\nH' \x85\nNG n\nGY j\n"
                                            "G-Y y\nBA+T r\n") +
                                    (emptyGlyphs ? std::string("Z \0\n", 4) : ""));
        dir.Write("Suffix.txt", "G a\nS s\nNG z\nD e\nM m\n");
        dir.Write("Sanskrit.txt", "T+T t\n");
        dir.Write("Xtras.txt", "");
        const auto tables = ClusterTables::Load(dir.Path().string());
        ASSERT_EQ(tables->HasEmptyGlyphs(), emptyGlyphs);
        ExpectCachedAsRuled(tables);
    }
    SCOPED_TRACE("the shipped tables");
    ExpectCachedAsRuled(ClusterTables::Load(ACIP_SOURCE_DIR "/data"));
}

// A file of corpus text converted with the cache writes and reports what the rules write and
// report: runs of replayed syllables go on across the 2000-byte reports, whose texts and order
// are the same, and across the refills of the input's buffer.
TEST(SyllableCache, ReplaysAcrossReportsAndRefillsOfAFile)
{
    TempDir dir;
    const std::string corpus =
        ReadFile(ACIP_SOURCE_DIR "/tests/corpus/kangyur-sample-1.acp").substr(0, 150000);
    const std::string input = dir.Write("in.acp", corpus + corpus);
    const auto tables = ClusterTables::Load(ACIP_SOURCE_DIR "/data");
    CConvertACIP cached(tables), ruled(tables);
    ruled.UseSyllableCache(false);
    HookLog cachedLog, ruledLog;
    cached.ConvertFile(input, dir.File("cached.rtf"), cachedLog.Hooks());
    ruled.ConvertFile(input, dir.File("ruled.rtf"), ruledLog.Hooks());
    const std::string expected = ReadFile(dir.File("ruled.rtf"));
    EXPECT_TRUE(ReadFile(dir.File("cached.rtf")) == expected)
        << FirstDifference(expected, ReadFile(dir.File("cached.rtf")));
    EXPECT_EQ(cachedLog.calls, ruledLog.calls);
    EXPECT_EQ(ruledLog.calls.size(), 1 + corpus.size() * 2 / 2000 + 1);  // the clear, the end
}

// The replay plans its units by the bytes' kinds that byte shuffles tell, 16 at a time, where
// the processor has them, and by a table otherwise: both plans are the same, and every unit of
// them is the one that a conversion by the rules files (SpanAt), on bytes of every kind.
TEST(SyllableCache, PlansTheSameUnitsByShufflesAndByTable)
{
    const SyllableCache cache;
    std::string alphabet = "KAGNIUEOmi'+%&~=!\"$|";
    for (int b = 0; b < 256; ++b)
        if (IsInSet(kDelimiters, static_cast<std::uint8_t>(b)))
            alphabet.push_back(static_cast<char>(b));
    alphabet += "\x80\xff\xb3\xb5";
    std::uint32_t seed = 11;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 20000; ++round) {
        // Mostly letters, as text is, so that runs of units are long.
        std::string bytes(8 + next(80), 'K');
        for (char& c : bytes)
            c = next(3) == 0 ? alphabet[next(static_cast<std::uint32_t>(alphabet.size()))]
                             : "KAGN"[next(4)];
        bytes[0] = 'K';
        const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.data());
        SyllableCache::Planned byTable[SyllableCache::kMaxPlanned],
            byShuffles[SyllableCache::kMaxPlanned];
        const std::size_t planned = cache.Plan(start, bytes.size(), 0, byTable, false);
        std::size_t at = 0;
        for (std::size_t i = 0; i < planned; ++i) {
            const SyllableCache::Span span = SyllableCache::SpanAt(start + at);
            ASSERT_EQ(byTable[i].span, span.length) << Show(bytes) << " at " << at;
            ASSERT_EQ(byTable[i].lookAhead, span.lookAhead) << Show(bytes) << " at " << at;
            ASSERT_EQ(byTable[i].key, SyllableCache::Key(start + at, span.length));
            const std::uint8_t after = start[at + span.length];
            ASSERT_EQ(byTable[i].follow,
                      SyllableCache::FollowKey(after, IsInSet(kDelimiters, after)));
            at += span.lookAhead;
        }
        if (!SyllableCache::HasShuffles()) continue;
        ASSERT_EQ(cache.Plan(start, bytes.size(), 0, byShuffles, true), planned) << Show(bytes);
        for (std::size_t i = 0; i < planned; ++i) {
            ASSERT_EQ(byShuffles[i].key, byTable[i].key) << Show(bytes);
            ASSERT_EQ(byShuffles[i].set, byTable[i].set);
            ASSERT_EQ(byShuffles[i].span, byTable[i].span);
            ASSERT_EQ(byShuffles[i].lookAhead, byTable[i].lookAhead);
            ASSERT_EQ(byShuffles[i].follow, byTable[i].follow);
        }
    }
}

}  // namespace
}  // namespace acip
