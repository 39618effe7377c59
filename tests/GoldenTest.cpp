// Golden documents: the converter's output on the corpus must stay byte for byte what it
// was when the goldens were made. Each corpus file is checked twice, with the fixture tables of
// tests/fixtures/tables and with the shipped tables of data/ (skipped while those are absent):
// the first lines of the file against a committed document (readable, and shown around the first
// difference on failure), and the whole file against the SHA-256 digest of its document. With
// the shipped tables the Unicode text made from each document is checked the same way, and the
// Unicode document by its digest. Made in the conversion's pass or from the document file, in
// memory or in files, with or without the syllable cache, every output must be the same bytes.
//
// Goldens are made by the converter, never edited by hand: run the tests with
// ACIP_UPDATE_GOLDEN=1 to write them anew into tests/golden/, then review the change with git.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "outputs/Registry.h"
#include "tests/TestSupport.h"

namespace acip::test {
namespace {

namespace fs = std::filesystem;

// Lines of a corpus file that make its readable excerpt.
constexpr int kExcerptLines = 150;

const fs::path kSourceDir = ACIP_SOURCE_DIR;

bool UpdateMode()
{
    const char* update = std::getenv("ACIP_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

fs::path CorpusDir()
{
    const char* corpus = std::getenv("ACIP_CORPUS_DIR");
    return fs::path(corpus != nullptr ? corpus : ACIP_DEFAULT_CORPUS_DIR);
}

std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        ADD_FAILURE() << "SHA-256 failed";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// The first lines of text, each with its line end.
std::string FirstLines(const std::string& text, int lines)
{
    std::size_t end = 0;
    for (int i = 0; i < lines && end < text.size(); ++i) {
        const std::size_t lf = text.find('\n', end);
        end = lf == std::string::npos ? text.size() : lf + 1;
    }
    return text.substr(0, end);
}

void WriteGolden(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write '" << path.string() << "'";
}

struct TableSet {
    const char* name;  // folder under tests/golden/
    fs::path dir;      // where its four table files are
    bool unicode;      // whether its glyphs are those of the shipped encoding
};

void PrintTo(const TableSet& set, std::ostream* out)
{
    *out << set.name;
}

const TableSet kTableSets[] = {
    {"fixture", kSourceDir / "tests" / "fixtures" / "tables", false},
    {"shipped", kSourceDir / "data", true},
};

const char* const kCorpusFiles[] = {
    "kangyur-sample-1.acp", "kangyur-sample-2.acp", "kangyur-sample-3.acp",
    "kangyur-sample-4.acp", "kangyur-sample-5.acp", "kangyur-sample-6.acp",
};

class GoldenTest : public testing::TestWithParam<std::tuple<TableSet, const char*>> {
protected:
    void SetUp() override
    {
        const TableSet& set = std::get<0>(GetParam());
        for (const char* name : ClusterTables::kFileNames)
            if (!fs::exists(set.dir / name))
                GTEST_SKIP() << "no table '" << (set.dir / name).string() << "'";
        input_ = CorpusDir() / std::get<1>(GetParam());
        ASSERT_TRUE(fs::exists(input_)) << "corpus file '" << input_.string() << "' is missing";
        tables_ = ClusterTables::Load(set.dir.string());
        goldenDir_ = kSourceDir / "tests" / "golden" / set.name;
    }

    struct Outputs {
        std::string rtf;
        std::string text;        // the Unicode text, with the shipped tables only
        std::string unicodeRtf;  // the Unicode document, with the shipped tables only
    };

    // The document that the converter makes of input, and its Unicode outputs, made in the same
    // pass. The same made from the document file afterwards, the conversion in memory, the
    // outputs read without the memos and the conversion that writes no syllable from the
    // syllable cache must give the same bytes.
    Outputs Convert(const std::string& input) const
    {
        TempDir dir;
        const std::string in = dir.Write("in.acp", input);
        const std::string out = dir.File("in.acp.rtf");
        const bool unicode = std::get<0>(GetParam()).unicode;
        std::vector<OutputFile> files;
        std::vector<std::string_view> formats;
        if (unicode) {
            files = {{"unicode", dir.File("in.acp.txt")},
                     {"unicode-rtf", dir.File("in.acp.unicode.rtf")}};
            formats = {"unicode", "unicode-rtf"};
        }
        CConvertACIP converter(tables_);
        converter.ConvertFile(in, out, {}, files);
        Outputs outputs{ReadFile(out), {}, {}};
        if (unicode) {
            outputs.text = ReadFile(files[0].path);
            outputs.unicodeRtf = ReadFile(files[1].path);
            // Read from the document file afterwards, the outputs are those of the conversion
            // whose sink has the document's bytes alone, without what the conversion tells it
            // besides (which digits are numerals, where a folio marker ends).
            const Outputs bytesOnly = ConvertTellingOnlyTheBytes(input);
            const std::vector<OutputFile> again = {{"unicode", dir.File("again.txt")},
                                                   {"unicode-rtf", dir.File("again.unicode.rtf")}};
            for (const bool useMemos : {true, false}) {
                WriteOutputsOf(out, again, {.useMemos = useMemos});
                const char* const how = useMemos ? "from the document file: "
                                                 : "from the document file, by the rules: ";
                EXPECT_TRUE(ReadFile(again[0].path) == bytesOnly.text)
                    << how << FirstDifference(bytesOnly.text, ReadFile(again[0].path));
                EXPECT_TRUE(ReadFile(again[1].path) == bytesOnly.unicodeRtf)
                    << how << FirstDifference(bytesOnly.unicodeRtf, ReadFile(again[1].path));
            }
        }
        for (const bool useMemos : {true, false}) {
            converter.UseMemos(useMemos);
            const BufferDocuments buffer = converter.ConvertBuffer(input, formats);
            const char* const how = useMemos ? "in memory: " : "in memory, by the rules: ";
            EXPECT_TRUE(buffer.rtf == outputs.rtf)
                << how << FirstDifference(outputs.rtf, buffer.rtf);
            if (!unicode) continue;
            EXPECT_TRUE(buffer.outputs.at("unicode") == outputs.text)
                << how << FirstDifference(outputs.text, buffer.outputs.at("unicode"));
            EXPECT_TRUE(buffer.outputs.at("unicode-rtf") == outputs.unicodeRtf)
                << how << FirstDifference(outputs.unicodeRtf, buffer.outputs.at("unicode-rtf"));
        }
        // Every syllable through the rules, none written again from the syllable cache.
        CConvertACIP uncached(tables_);
        uncached.UseSyllableCache(false);
        const std::string ruled = uncached.ConvertBuffer(input).rtf;
        EXPECT_TRUE(ruled == outputs.rtf)
            << "without the syllable cache: " << FirstDifference(outputs.rtf, ruled);
        return outputs;
    }

    // The Unicode outputs of the conversion of input when its sink is told nothing but the
    // document's bytes.
    Outputs ConvertTellingOnlyTheBytes(const std::string& input) const
    {
        Outputs outputs;
        MyFileStream in(MemorySource{input}, {}, CConvertACIP::kVirtualLineEnds);
        MyOutputStream out(MemorySink{outputs.rtf});
        OpenOutputFiles files({"unicode", "unicode-rtf"}, {&outputs.text, &outputs.unicodeRtf}, {});
        BytesOnlySink bytesOnly(*files.Sink());
        CConvertACIP(tables_).Convert(in, out, {}, &bytesOnly);
        out.Commit();
        files.Commit();
        return outputs;
    }

    // Compares output with the golden file name (or writes it, in update mode).
    void CheckExcerpt(const std::string& output, const std::string& name) const
    {
        const fs::path golden = goldenDir_ / name;
        if (UpdateMode()) {
            WriteGolden(golden, output);
            return;
        }
        ASSERT_TRUE(fs::exists(golden))
            << "no golden '" << golden.string() << "'; make it with ACIP_UPDATE_GOLDEN=1";
        const std::string expected = ReadFile(golden.string());
        EXPECT_TRUE(output == expected)
            << golden.string() << ": " << FirstDifference(expected, output);
    }

    // Compares the digest of output with the golden digest file of name.
    void CheckDigest(const std::string& output, const std::string& name) const
    {
        // The digest file reads like a line of sha256sum, so that an output made by hand can be
        // checked with sha256sum -c.
        const std::string line = Sha256Hex(output) + "  " + name + "\n";
        const fs::path golden = goldenDir_ / (name + ".sha256");
        if (UpdateMode()) {
            WriteGolden(golden, line);
            return;
        }
        ASSERT_TRUE(fs::exists(golden))
            << "no golden '" << golden.string() << "'; make it with ACIP_UPDATE_GOLDEN=1";
        EXPECT_EQ(ReadFile(golden.string()), line) << golden.string();
    }

    std::string Name() const { return std::get<1>(GetParam()); }

    fs::path input_;
    fs::path goldenDir_;
    std::shared_ptr<const ClusterTables> tables_;
};

TEST_P(GoldenTest, ExcerptMatchesCommittedDocument)
{
    const Outputs outputs = Convert(FirstLines(ReadFile(input_.string()), kExcerptLines));
    CheckExcerpt(outputs.rtf, Name() + ".head.rtf");
    if (std::get<0>(GetParam()).unicode) CheckExcerpt(outputs.text, Name() + ".head.txt");
}

TEST_P(GoldenTest, WholeFileMatchesCommittedDigest)
{
    const Outputs outputs = Convert(ReadFile(input_.string()));
    CheckDigest(outputs.rtf, Name() + ".rtf");
    if (std::get<0>(GetParam()).unicode) {
        CheckDigest(outputs.text, Name() + ".txt");
        CheckDigest(outputs.unicodeRtf, Name() + ".unicode.rtf");
    }
}

// A batch converts its files one after another with one converter for each worker, whose
// syllable cache and output memos one file leaves warm for the next: every file's outputs must
// still be its goldens, whatever files came before it (the corpus in order, then backwards, so
// that each file follows others and itself), with the Unicode text alone and with both Unicode
// outputs by turns, whose reader keeps its memos apart.
TEST(GoldenBatch, FilesAfterOthersGiveTheirGoldensFromWarmMemos)
{
    const TableSet& set = kTableSets[1];
    for (const char* name : ClusterTables::kFileNames)
        if (!fs::exists(set.dir / name))
            GTEST_SKIP() << "no table '" << (set.dir / name).string() << "'";
    const fs::path golden = kSourceDir / "tests" / "golden" / set.name;
    if (UpdateMode()) GTEST_SKIP() << "the goldens are being written";
    CConvertACIP converter(ClusterTables::Load(set.dir.string()));
    std::vector<std::string> order(std::begin(kCorpusFiles), std::end(kCorpusFiles));
    order.insert(order.end(), std::rbegin(kCorpusFiles), std::rend(kCorpusFiles));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& name = order[i];
        SCOPED_TRACE(name);
        const bool both = i % 2 == 0;
        const BufferDocuments documents =
            converter.ConvertBuffer(ReadFile((CorpusDir() / name).string()),
                                    both ? std::vector<std::string_view>{"unicode", "unicode-rtf"}
                                         : std::vector<std::string_view>{"unicode"});
        std::vector<std::pair<const std::string*, std::string>> outputs = {
            {&documents.rtf, name + ".rtf"}, {&documents.outputs.at("unicode"), name + ".txt"}};
        if (both) outputs.emplace_back(&documents.outputs.at("unicode-rtf"), name + ".unicode.rtf");
        for (const auto& [output, file] : outputs)
            EXPECT_EQ(ReadFile((golden / (file + ".sha256")).string()),
                      Sha256Hex(*output) + "  " + file + "\n")
                << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenTest,
                         testing::Combine(testing::ValuesIn(kTableSets),
                                          testing::ValuesIn(kCorpusFiles)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace acip::test
