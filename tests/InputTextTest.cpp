// What inputs look like and the text they hold: signatures, byte-order marks, the decoders
// fed a byte at a time and whole, gzip members, and inputs opened as the tool opens them.

#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "inputs/InputText.h"
#include "platform/FileStream.h"
#include "tests/TestSupport.h"

namespace acip {
namespace {

using test::ReadFile;
using test::Show;
using test::TempDir;

// text as one gzip member, as gzip(1) writes it.
std::string Gzip(std::string_view text)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The bytes of a literal, NUL bytes included.
template <std::size_t N>
std::string B(const char (&bytes)[N])
{
    return std::string(bytes, N - 1);
}

std::string Utf16(std::string_view ascii, bool little)
{
    std::string out = little ? "\xff\xfe" : "\xfe\xff";
    for (const char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

TEST(InputText, LooksLikeNamesWhatIsNoAcipText)
{
    const std::string tibetan = "\xe0\xbd\x96\xe0\xbd\x80\xe0\xbe\xb2\xe0\xbc\x8b";  // བཀྲ་
    const struct {
        const char* name;
        std::string head;
        std::string looks;  // empty: may be ACIP
    } cases[] = {
        {"ACIP", "KA KHA GA NGA,\r\n@001A [PAGE]\r\n", ""},
        {"ACIP with a few 8-bit bytes", "KA \xe9 KHA GA\r\n", ""},
        {"empty", "", ""},
        {"gzip", Gzip("KA"), "gzip-compressed data"},
        {"bzip2", "BZh91AY&SY\x12\x34", "bzip2-compressed data"},
        {"text that begins BZh", "BZh9 KA", ""},
        {"xz",
         std::string("\xfd"
                     "7zXZ\0\0\x04",
                     8),
         "xz-compressed data"},
        {"zstd", "\x28\xb5\x2f\xfd\x24\x05", "zstd-compressed data"},
        {"zip", "PK\x03\x04\x14\x00", "a zip archive"},
        {"RTF", "{\\rtf1\\mac {\\fonttbl", "an RTF document"},
        {"UTF-16 without its mark", Utf16("KA KHA\r\n", true).substr(2),
         "UTF-16 text without a byte-order mark"},
        {"a NUL byte", B("KA\0KHA"), "binary data (it holds NUL bytes)"},
        {"8-bit bytes", "\x80\x81\x82\x83KA",
         "binary data (most of its bytes are outside printable ASCII)"},
        {"control bytes", "\x01\x02\x03\x04KA",
         "binary data (most of its bytes are outside printable ASCII)"},
        {"Unicode Tibetan", tibetan + " " + tibetan + "\n", "Unicode Tibetan (UTF-8)"},
        {"Tibetan cut at the end", tibetan + tibetan.substr(0, 2), "Unicode Tibetan (UTF-8)"},
        {"ACIP with a Tibetan title", tibetan + "\r\n" + std::string(100, 'K') + "A\r\n", ""},
        {"Unicode Greek", "\xce\xb1\xce\xb2\xce\xb3\xce\xb4 \xce\xb5",
         "Unicode text (UTF-8), not ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LooksLike(c.head), c.looks) << Show(c.head);
    }
}

TEST(InputText, CorpusTextsLookLikeAcipAndOnlyTheirHeadIsLookedAt)
{
    int texts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ACIP_SOURCE_DIR "/tests/corpus")) {
        if (entry.path().extension() != ".acp") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string head(kHeadBytes, '\0');
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(file.gcount()));
        EXPECT_EQ(LooksLike(head), "") << entry.path();
        ++texts;
    }
    EXPECT_GT(texts, 0);
    EXPECT_EQ(LooksLikeWarning("k.acp.bz2", InputForm::Acip, "bzip2-compressed data"),
              "'k.acp.bz2' looks like bzip2-compressed data, not ACIP text; it is converted as it "
              "stands");
}

// Each coding gives the text of the same ASCII, whole or fed a byte at a time; UTF-16 beyond
// ASCII becomes UTF-8, surrogate pairs included, and what is left incomplete U+FFFD.
TEST(InputText, DecodersGiveTheTextTheMarkedBytesSpell)
{
    const std::string acip = "KA KHA,\r\n[\xc3\xa9]";  // a UTF-8 letter in a remark
    const struct {
        const char* name;
        std::string bytes;
        TextCoding coding;
        std::string text;
    } cases[] = {
        {"plain", acip, TextCoding::Plain, acip},
        {"UTF-8 with its mark", "\xef\xbb\xbf" + acip, TextCoding::Utf8Bom, acip},
        {"UTF-16 LE", Utf16("KA KHA,\r\n[", true) + B("\xe9\x00]\x00"), TextCoding::Utf16Le, acip},
        {"UTF-16 BE", Utf16("KA KHA,\r\n[", false) + B("\x00\xe9\x00]"), TextCoding::Utf16Be, acip},
        {"a surrogate pair", Utf16("K", true) + B("\x3d\xd8\x00\xde"), TextCoding::Utf16Le,
         "K\xf0\x9f\x98\x80"},
        {"a lone surrogate, a byte left over", Utf16("K", true) + B("\x3d\xd8K\x00\x41"),
         TextCoding::Utf16Le, "K\xef\xbf\xbdK\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodingOf(c.bytes), c.coding);
        std::string whole, bytewise;
        TextDecoder all(c.coding), one(c.coding);
        all.Decode(c.bytes, whole);
        all.Finish(whole);
        for (const char b : c.bytes) one.Decode(std::string_view(&b, 1), bytewise);
        one.Finish(bytewise);
        EXPECT_EQ(Show(whole), Show(c.text));
        EXPECT_EQ(Show(bytewise), Show(c.text));
    }
}

TEST(InputText, GzipMembersFollowOneAnotherAndFaultsAreNamed)
{
    std::string big;
    for (int i = 0; big.size() < 300000; ++i) big += "KA KHA " + std::to_string(i) + "\r\n";
    const auto inflate = [](std::string_view data, std::size_t piece) {
        GzipInflater inflater("t.gz");
        std::string out;
        for (std::size_t at = 0; at < data.size(); at += piece)
            inflater.Inflate(data.substr(at, piece), [&](std::string_view b) { out.append(b); });
        inflater.Finish();
        return out;
    };
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_TRUE(inflate(Gzip(big), piece) == big);
        EXPECT_EQ(inflate(Gzip("KA ") + Gzip("KHA"), piece), "KA KHA");
        EXPECT_EQ(inflate(Gzip("KA") + "trailing bytes", piece), "KA");
    }
    const std::string member = Gzip("KA KHA GA");
    std::string corrupt = member;
    corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
    const struct {
        const char* name;
        std::string data;
        std::string error;
    } faults[] = {
        {"cut short", member.substr(0, member.size() - 3), "the gzip data is cut short"},
        {"not gzip", "KA KHA", "not in gzip format"},
        {"empty", "", "not in gzip format (it is empty)"},
        {"corrupt", corrupt, "the gzip data is corrupt"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        try {
            inflate(f.data, 4096);
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("cannot read 't.gz': " + f.error))
                << e.what();
        }
    }
}

// The tool's view of an input: a plain file is itself, a .gz or marked one the text it spells in
// a scratch file that goes with it, a pipe is not read before its conversion.
TEST(InputText, OpenInputTextDecodesIntoAScratchFileThatGoesWithIt)
{
    TempDir dir;
    const std::string acip = "KA KHA\r\n";
    dir.Write("plain.acp", acip);
    dir.Write("rtf.acp", "{\\rtf1 x}");
    dir.Write("text.acp.gz", Gzip("\xef\xbb\xbf" + acip));
    dir.Write("utf16.acp", Utf16(acip, true));
    dir.Write("bad.gz", "KA KHA");
    ASSERT_EQ(::mkfifo(dir.File("fifo.acp").c_str(), 0600), 0);

    EXPECT_EQ(DocumentBaseName("a/text.acp.gz"), "a/text.acp");
    EXPECT_EQ(DocumentBaseName("text.acp"), "text.acp");
    EXPECT_EQ(DocumentBaseName(".gz"), ".gz");

    const InputText plain = OpenInputText(dir.File("plain.acp"));
    EXPECT_EQ(plain.path, dir.File("plain.acp"));
    EXPECT_EQ(plain.looksLike, "");
    EXPECT_EQ(plain.scratch, nullptr);
    EXPECT_EQ(OpenInputText(dir.File("rtf.acp")).looksLike, "an RTF document");

    for (const char* name : {"text.acp.gz", "utf16.acp"}) {
        SCOPED_TRACE(name);
        std::string scratch;
        {
            const InputText decoded = OpenInputText(dir.File(name));
            ASSERT_NE(decoded.scratch, nullptr);
            scratch = decoded.path;
            EXPECT_EQ(ReadFile(scratch), acip);
            EXPECT_EQ(decoded.looksLike, "");
        }
        EXPECT_FALSE(std::filesystem::exists(scratch));
    }
    EXPECT_THROW(OpenInputText(dir.File("bad.gz")), InputError);
    EXPECT_THROW(OpenInputText(dir.File("none.acp")), FileError);

    // Opened for reading without a writer, a pipe blocks until one comes: give it one that
    // writes nothing, and the pipe is left for the conversion, nothing read.
    const int writer = ::open(dir.File("fifo.acp").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "KA", 2), 2);
    const InputText fifo = OpenInputText(dir.File("fifo.acp"));
    EXPECT_EQ(fifo.path, dir.File("fifo.acp"));
    EXPECT_EQ(fifo.scratch, nullptr);
    char left[4] = {};
    EXPECT_EQ(::read(writer, left, sizeof left), 2);  // both bytes still in the pipe
    ::close(writer);
}

}  // namespace
}  // namespace acip
