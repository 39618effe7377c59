#pragma once

// The outputs of a conversion whose sink gets the document's bytes and its replayed units alone
// (BytesOnlySink), without what the converter tells it besides: what a reader of the document
// file afterwards must make of it.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ConvertACIP.h"
#include "outputs/Registry.h"

namespace acip::fuzz {

// Each of formats of input, converted by converter, by the format's name.
inline decltype(BufferDocuments::outputs) OutputsOfTheBytesAlone(
    CConvertACIP& converter, std::string_view input, const std::vector<std::string_view>& formats)
{
    decltype(BufferDocuments::outputs) outputs;
    std::vector<std::string*> texts;
    for (const std::string_view name : formats) texts.push_back(&outputs[std::string(name)]);
    std::string rtf;
    MyFileStream in(MemorySource{input}, {}, CConvertACIP::kVirtualLineEnds);
    MyOutputStream out(MemorySink{rtf});
    OpenOutputFiles files(formats, texts, {});
    BytesOnlySink bytesOnly(*files.Sink());
    converter.Convert(in, out, {}, &bytesOnly);
    out.Commit();
    files.Commit();
    return outputs;
}

// Every output format of the registry, by name.
inline const std::vector<std::string_view>& AllFormats()
{
    static const std::vector<std::string_view> formats = [] {
        std::vector<std::string_view> names;
        for (const OutputFormat* format : OutputFormats()) names.push_back(format->name);
        return names;
    }();
    return formats;
}

}  // namespace acip::fuzz
