// Fuzz target over the whole conversion: each input is converted in memory with one set of
// cluster tables, and the document must be well formed: it begins with the header, ends
// with the trailer, and its groups balance, never closing more than are open, once the escaped
// bytes ("\\", "\{", "\}") are accounted for. A crash, a hang, a memory error or undefined
// behaviour is found by the fuzzer and its sanitizers themselves. The input is also read as if
// it were an RTF document by the Unicode text writer, whole and in pieces, which must give the
// same text: the RTF tokenizer meets any bytes there. A second converter that writes no syllable
// from the syllable cache must write the same document, and the outputs of every format made
// while the document is written (from the memo of the cache's units) must be those that
// converter makes by the reader's rules alone; read from the document later, they must be those
// of the conversion that tells them the document's bytes alone (not which digits are numerals).
//
// Built twice (fuzz/CMakeLists.txt): with the small tables below, where every lookup path is
// reached often, and with the shipped tables of data/.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/ConvertACIP.h"
#include "fuzz/BytesOnly.h"
#include "fuzz/FuzzSupport.h"
#include "outputs/Registry.h"

namespace {

namespace fs = std::filesystem;

#ifndef ACIP_FUZZ_TABLE_DIR
// Few entries, but of every kind that steers the converter: clusters of the G look-ahead and the
// A+ rule, a byte above 127, glyphs that RTF must escape, last glyphs that choose the second E,
// I and O forms (g, h, j) and each set of U forms, and a suffix-only cluster for font 44.
constexpr const char* kSmallTables[4] = {
    // Prefix.txt
    "K k\nKH \\\\\nG g\nNG {\nB }\nBSGR h\nG-Y j\nBA+T r\nH \x85\nSH q\n\xb4 \x82\n'D \xfe\n",
    // Sanskrit.txt
    "K k2\nsh {}\nTH+Y \xe5\nD+DH \\{\n",
    // Xtras.txt
    "NY \x9b\nR+K }{\n",
    // Suffix.txt
    "G a\nS s\nNG n\n' y\nD d\nZZ \x83\n",
};
#endif

class Harness {
public:
    Harness()
    {
#ifdef ACIP_FUZZ_TABLE_DIR
        const fs::path tableDir = ACIP_FUZZ_TABLE_DIR;
        for (const char* name : acip::ClusterTables::kFileNames)
            if (!fs::exists(tableDir / name)) {
                std::fprintf(stderr, "convert fuzzer: no table '%s'\n",
                             (tableDir / name).string().c_str());
                std::exit(1);
            }
#else
        const fs::path tableDir = dir_.Path();
        for (int i = 0; i < 4; ++i)
            std::ofstream(tableDir / acip::ClusterTables::kFileNames[i], std::ios::binary)
                << kSmallTables[i];
#endif
        const auto tables = acip::ClusterTables::Load(tableDir.string());
        converter_ = std::make_unique<acip::CConvertACIP>(tables);
        ruled_ = std::make_unique<acip::CConvertACIP>(tables);
        ruled_->UseSyllableCache(false);
        ruled_->UseMemos(false);
    }
    void Run(const std::uint8_t* data, std::size_t size)
    {
        const std::string_view input(reinterpret_cast<const char*>(data), size);
        const std::string document = converter_->ConvertBuffer(input).rtf;
        CheckDocument(document);
        if (ruled_->ConvertBuffer(input).rtf != document)
            Fail("the syllable cache wrote what the rules do not");
        const std::vector<std::string_view>& formats = acip::fuzz::AllFormats();
        const acip::BufferDocuments all = converter_->ConvertBuffer(input, formats);
        if (all.rtf != document) Fail("the outputs changed the document");
        if (ruled_->ConvertBuffer(input, formats).outputs != all.outputs)
            Fail("the outputs of the memos are not those of the rules");
        // The outputs of the document read afterwards by the rules alone, without the memos,
        // are those of the conversion that tells its outputs the document's bytes alone.
        if (Later(document) != acip::fuzz::OutputsOfTheBytesAlone(*converter_, input, formats))
            Fail("the outputs of the document differ from those of its bytes alone");
        if (ReadAsRtf(input, input.size() + 1) != ReadAsRtf(input, 7))
            Fail("the input read as RTF gives another text in pieces");
    }

private:
    [[noreturn]] static void Fail(const char* what)
    {
        acip::fuzz::Fail("convert fuzzer", what);
    }

    // The outputs of every format made from document, by the rules alone.
    static decltype(acip::BufferDocuments::outputs) Later(const std::string& document)
    {
        decltype(acip::BufferDocuments::outputs) outputs;
        std::vector<std::unique_ptr<acip::FileStream>> streams;
        std::vector<const acip::OutputFormat*> formats;
        std::vector<acip::FileStream*> to;
        for (const std::string_view name : acip::fuzz::AllFormats()) {
            formats.push_back(&acip::OutputFormatNamed(name));
            streams.push_back(
                std::make_unique<acip::FileStream>(acip::MemorySink{outputs[std::string(name)]}));
            to.push_back(streams.back().get());
        }
        const auto later = acip::OpenOutputs(formats, to, {.useMemos = false});
        later->Write(document);
        later->Finish();
        for (const auto& stream : streams) stream->Commit();
        return outputs;
    }

    static std::string ReadAsRtf(std::string_view rtf, std::size_t piece)
    {
        acip::GlyphTextReader reader;
        std::string text;
        for (std::size_t at = 0; at < rtf.size(); at += piece)
            reader.Feed(rtf.substr(at, piece), text);
        reader.Finish(text);
        return text;
    }

    static void CheckDocument(const std::string& doc)
    {
        const std::string_view header = acip::CConvertACIP::kHeader;
        const std::string_view trailer = acip::CConvertACIP::kTrailer;
        if (!doc.starts_with(header)) Fail("the document does not begin with the header");
        if (doc.size() < header.size() + trailer.size() || !doc.ends_with(trailer))
            Fail("the document does not end with the trailer");
        if (!acip::fuzz::GroupsBalance(doc)) Fail("the groups of the document don't balance");
    }

    acip::fuzz::ScratchFolder dir_{"acip-fuzz"};
    std::unique_ptr<acip::CConvertACIP> converter_;
    std::unique_ptr<acip::CConvertACIP> ruled_;  // every syllable through the rules
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return acip::fuzz::RunOnce<Harness>(data, size);
}
