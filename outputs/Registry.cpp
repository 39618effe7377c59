#include "outputs/Registry.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "outputs/TextOutputs.h"

namespace acip {

// The formats, each defined in a file of its own; a new format is one more name here.
extern const OutputFormat kUnicodeText, kUnicodeRtf;
namespace {
const OutputFormat* const kFormats[] = {&kUnicodeText, &kUnicodeRtf};
}  // namespace

std::span<const OutputFormat* const> OutputFormats()
{
    return kFormats;
}

const OutputFormat& OutputFormatNamed(std::string_view name)
{
    for (const OutputFormat* format : kFormats)
        if (format->name == name) return *format;
    throw std::invalid_argument("no output format is called '" + std::string(name) + "'");
}

std::unique_ptr<DocumentSink> OpenOutputs(const std::vector<const OutputFormat*>& formats,
                                          const std::vector<FileStream*>& streams,
                                          const OutputOptions& options)
{
    if (formats.size() != streams.size())
        throw std::invalid_argument("OpenOutputs: one stream for each format");
    if (formats.empty()) return nullptr;
    std::vector<TextOutputs::Writer> writers;
    for (std::size_t i = 0; i < formats.size(); ++i)
        writers.push_back({formats[i]->open(*streams[i]), formats[i]->reads});
    return std::make_unique<TextOutputs>(std::move(writers), *options.encoding, options.useMemos);
}

void WriteOutputsOf(const std::string& documentPath, const std::vector<OutputFile>& outputs,
                    const OutputOptions& options)
{
    FileStream input(documentPath, fmOpenRead | fmShareDenyNone);
    OutputGuard guard(documentPath);
    std::vector<const OutputFormat*> formats;
    for (const OutputFile& output : outputs) {
        formats.push_back(&OutputFormatNamed(output.format));
        guard.Add(output.path);
    }
    std::vector<std::unique_ptr<FileStream>> files;
    std::vector<FileStream*> streams;
    for (const OutputFile& output : outputs) {
        files.push_back(std::make_unique<FileStream>(output.path, fmCreate));
        streams.push_back(files.back().get());
    }
    const std::unique_ptr<DocumentSink> sink = OpenOutputs(formats, streams, options);
    if (!sink) return;
    std::unique_ptr<char[]> chunk(new char[64 * 1024]);
    for (std::int32_t n; (n = input.Read(chunk.get(), 64 * 1024)) > 0;)
        sink->Write(std::string_view(chunk.get(), static_cast<std::size_t>(n)));
    sink->Finish();
    for (const auto& file : files) file->Complete();
    for (const auto& file : files) file->Commit();
}

}  // namespace acip
