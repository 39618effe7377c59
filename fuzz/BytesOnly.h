#pragma once

// The Unicode outputs of a conversion whose sink gets the document's bytes and its replayed
// units alone, without what the converter tells it besides (which digits are numerals, where a
// folio marker ends): what a reader of the document file afterwards must make of it.

#include <string>
#include <string_view>
#include <utility>

#include "engine/ConvertACIP.h"
#include "outputs/Registry.h"

namespace acip::fuzz {

// The Unicode text and the Unicode document of input, converted by converter.
inline std::pair<std::string, std::string> OutputsOfTheBytesAlone(CConvertACIP& converter,
                                                                  std::string_view input)
{
    struct BytesOnly final : DocumentSink {
        DocumentSink& sink;
        explicit BytesOnly(DocumentSink& s) : sink(s) {}
        void Write(std::string_view document) override { sink.Write(document); }
        void Repeated(const ReplayedUnit& unit) override { sink.Repeated(unit); }
        void Finish() override { sink.Finish(); }
    };
    std::string rtf, text, unicodeRtf;
    MyFileStream in(MemorySource{input}, {}, CConvertACIP::kVirtualLineEnds);
    MyOutputStream out(MemorySink{rtf});
    OpenOutputFiles files({"unicode", "unicode-rtf"}, {&text, &unicodeRtf}, {});
    BytesOnly bytesOnly(*files.Sink());
    converter.Convert(in, out, {}, &bytesOnly);
    out.Commit();
    files.Commit();
    return {text, unicodeRtf};
}

}  // namespace acip::fuzz
