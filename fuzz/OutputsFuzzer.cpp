// Fuzz target over what the command line writes beside the document, through files as the tool
// uses them: each input is written to a file and converted with the shipped tables into a
// document file, read through the 64 KiB buffer of the file stream (with its refills and its
// short moves back across them, for inputs long enough), with the document's Unicode text and
// Unicode document made in the same pass, as --unicode and --unicode-rtf write them, and again
// from the document file afterwards; every cluster that no table knows is located by the
// warnings' line locator from the bytes as the conversion reads them, as --warnings does.
//
// Checks: the document and the Unicode outputs equal those of the conversion in memory, those
// made from the document file equal those of a conversion that tells the outputs the
// document's bytes alone, and both conversions report the same unknown clusters; the Unicode
// text is valid UTF-8; the Unicode document's
// groups balance; every unknown cluster starts inside the input, with its first byte there, no
// longer than the input lets it be, and the locator puts it at the line and column that
// counting the input's LF bytes gives. A crash, a hang, a memory error or undefined behaviour
// is found by the fuzzer and its sanitizers themselves.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/acip2rtf/Warnings.h"
#include "engine/ConvertACIP.h"
#include "fuzz/BytesOnly.h"
#include "fuzz/FuzzSupport.h"
#include "outputs/Registry.h"

namespace {

namespace fs = std::filesystem;

// LF bytes that the converter reads past the end of an input; a cluster may take them in.
constexpr std::int64_t kVirtualLineEnds = 2;

[[noreturn]] void Fail(const std::string& what)
{
    acip::fuzz::Fail("outputs fuzzer", what);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether text is well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;   // bytes that continue the sequence
        char32_t least = 0;  // the smallest code point that needs them
        if ((b & 0xE0) == 0xC0) {
            n = 1;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            least = 0x10000;
        } else {
            return false;
        }
        char32_t cp = b & (0x3F >> n);
        if (i + n >= text.size()) return false;  // cut short
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<std::uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

struct Unknown {
    std::int64_t offset;
    std::string cluster;
    std::int64_t length;
    acip::cli::LineLocator::Position at;
    bool operator==(const Unknown& o) const
    {
        return offset == o.offset && cluster == o.cluster && length == o.length;
    }
};

class Harness {
public:
    Harness()
    {
        const fs::path tableDir = ACIP_FUZZ_TABLE_DIR;
        for (const char* name : acip::ClusterTables::kFileNames)
            if (!fs::exists(tableDir / name)) Fail("no table '" + (tableDir / name).string() + "'");
        converter_ =
            std::make_unique<acip::CConvertACIP>(acip::ClusterTables::Load(tableDir.string()));
    }

    void Run(const std::uint8_t* data, std::size_t size)
    {
        const std::string_view input(reinterpret_cast<const char*>(data), size);
        std::ofstream(input_, std::ios::binary | std::ios::trunc)
            .write(input.data(), static_cast<std::streamsize>(size));

        std::vector<Unknown> fromFile, fromMemory;
        // The file's warnings are placed from its bytes as the conversion reads them.
        acip::cli::LineLocator locator;
        acip::ConvertHooks fileHooks;
        fileHooks.inputRead = [&](std::string_view bytes) { locator.Feed(bytes); };
        fileHooks.unknownCluster = [&](std::int64_t offset, std::string_view c, std::int64_t n) {
            fromFile.push_back({offset, std::string(c), n, locator.Locate(offset)});
        };
        acip::ConvertHooks memoryHooks;
        memoryHooks.unknownCluster = [&](std::int64_t offset, std::string_view c, std::int64_t n) {
            fromMemory.push_back({offset, std::string(c), n, {}});
        };

        const std::string rtf = input_ + ".rtf", text = input_ + ".txt";
        const std::string unicodeRtf = acip::OutputFormatNamed("unicode-rtf").pathFor(input_, rtf);
        converter_->ConvertFile(input_, rtf, fileHooks,
                                {{"unicode", text}, {"unicode-rtf", unicodeRtf}});
        const std::string again = input_ + ".again.txt", unicodeAgain = input_ + ".again.rtf";
        acip::WriteOutputsOf(rtf, {{"unicode", again}, {"unicode-rtf", unicodeAgain}},
                             {.useMemos = false});
        const acip::BufferDocuments memory =
            converter_->ConvertBuffer(input, {"unicode", "unicode-rtf"}, memoryHooks);

        if (ReadAll(rtf) != memory.rtf) Fail("the document of the file is not that of memory");
        const std::string unicode = ReadAll(text);
        if (unicode != memory.outputs.at("unicode"))
            Fail("the Unicode text of the file is not that of memory");
        if (ReadAll(unicodeRtf) != memory.outputs.at("unicode-rtf"))
            Fail("the Unicode document of the file is not that of memory");
        // Read from the document file, the outputs are those of the conversion whose sink has
        // the document's bytes alone, without what the conversion tells it besides (which
        // digits are numerals, where a folio marker ends).
        const auto bytesAlone =
            acip::fuzz::OutputsOfTheBytesAlone(*converter_, input, {"unicode", "unicode-rtf"});
        if (ReadAll(again) != bytesAlone.at("unicode") ||
            ReadAll(unicodeAgain) != bytesAlone.at("unicode-rtf"))
            Fail(
                "the Unicode outputs made from the document file by the rules are not those of "
                "the pass that tells only the document's bytes");
        if (!IsUtf8(unicode)) Fail("the Unicode text is not valid UTF-8");
        if (!acip::fuzz::GroupsBalance(ReadAll(unicodeRtf)))
            Fail("the Unicode document's groups don't balance");
        if (fromFile != fromMemory) Fail("the file and memory report other unknown clusters");
        for (const Unknown& u : fromFile) CheckUnknown(input, u);
    }

private:
    static void CheckUnknown(std::string_view input, const Unknown& u)
    {
        const auto size = static_cast<std::int64_t>(input.size());
        if (u.offset < 0 || u.offset >= size) Fail("an unknown cluster starts outside the input");
        if (u.length < static_cast<std::int64_t>(u.cluster.size()) ||
            u.length > size - u.offset + kVirtualLineEnds)
            Fail("an unknown cluster is longer than the input lets it be");
        // A cluster is told as it was read: a typographic apostrophe (0x92, or U+2019 in
        // UTF-8) at its start as the ACIP "'", unless the cluster was too long to be read again.
        const std::string_view at = input.substr(static_cast<std::size_t>(u.offset));
        const bool apostrophe = at.starts_with("\xE2\x80\x99") || at[0] == '\x92';
        if (at[0] != '\0' &&
            (u.cluster.empty() || (u.cluster[0] != at[0] && !(apostrophe && u.cluster[0] == '\''))))
            Fail("an unknown cluster does not begin with the byte at its offset");
        // Lines end at CR LF, a lone CR or a lone LF.
        std::int64_t line = 1, lineStart = 0;
        for (std::int64_t i = 0; i < u.offset; ++i) {
            const char byte = input[static_cast<std::size_t>(i)];
            if (byte != '\r' && byte != '\n') continue;
            if (byte == '\r' || i == 0 || input[static_cast<std::size_t>(i - 1)] != '\r') ++line;
            lineStart = i + 1;
        }
        const std::int64_t column = u.offset - lineStart + 1;
        if (u.at.line != line || u.at.column != column)
            Fail("the locator puts an unknown cluster at " + std::to_string(u.at.line) + ":" +
                 std::to_string(u.at.column) + ", not " + std::to_string(line) + ":" +
                 std::to_string(column));
    }

    acip::fuzz::ScratchFolder dir_{"acip-outputs-fuzz"};
    const std::string input_ = (dir_.Path() / "in.acp").string();
    std::unique_ptr<acip::CConvertACIP> converter_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return acip::fuzz::RunOnce<Harness>(data, size);
}
