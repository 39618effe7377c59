#include "outputs/Registry.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "outputs/TextOutputs.h"

namespace acip {

// The formats, each defined in a file of its own; a new format is one more name here.
extern const OutputFormat kUnicodeText, kUnicodeRtf, kEwtsText, kAcipText;
namespace {
const OutputFormat* const kFormats[] = {&kUnicodeText, &kUnicodeRtf, &kEwtsText, &kAcipText};
}  // namespace

// The reader's memory for each encoding that a converter's conversions have read with.
class OutputMemos {
public:
    GlyphTextReader::Memory* For(const GlyphEncoding& encoding)
    {
        for (const auto& [of, memory] : memories_)
            if (of == &encoding) return memory.get();
        memories_.emplace_back(&encoding, GlyphTextReader::NewMemory());
        return memories_.back().second.get();
    }

private:
    std::vector<std::pair<const GlyphEncoding*, std::shared_ptr<GlyphTextReader::Memory>>>
        memories_;
};

std::shared_ptr<OutputMemos> NewOutputMemos()
{
    return std::make_shared<OutputMemos>();
}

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
        writers.push_back({formats[i]->open(*streams[i], options.warn), formats[i]->reads});
    const GlyphEncoding& encoding =
        options.encoding != nullptr ? *options.encoding : GlyphEncoding::Shipped();
    return std::make_unique<TextOutputs>(
        std::move(writers), encoding, options.useMemos,
        options.memos != nullptr ? options.memos->For(encoding) : nullptr);
}

OpenOutputFiles::OpenOutputFiles(const std::vector<OutputFile>& outputs,
                                 const OutputOptions& options)
{
    std::vector<std::string_view> formats;
    for (const OutputFile& output : outputs) {
        formats.push_back(OutputFormatNamed(output.format).name);
        files_.push_back(std::make_unique<FileStream>(output.path, fmCreate));
    }
    Open(formats, options);
}

OpenOutputFiles::OpenOutputFiles(const std::vector<std::string_view>& formats,
                                 const std::vector<std::string*>& texts,
                                 const OutputOptions& options)
{
    if (formats.size() != texts.size())
        throw std::invalid_argument("OpenOutputFiles: one string for each format");
    for (std::string* text : texts)
        files_.push_back(std::make_unique<FileStream>(MemorySink{*text}));
    Open(formats, options);
}

void OpenOutputFiles::Open(const std::vector<std::string_view>& names, const OutputOptions& options)
{
    std::vector<const OutputFormat*> formats;
    std::vector<FileStream*> streams;
    for (std::size_t i = 0; i < names.size(); ++i) {
        formats.push_back(&OutputFormatNamed(names[i]));
        streams.push_back(files_[i].get());
    }
    sink_ = OpenOutputs(formats, streams, options);
}

void OpenOutputFiles::Complete()
{
    for (const auto& file : files_) file->Complete();
}

void OpenOutputFiles::Commit()
{
    Complete();
    for (const auto& file : files_) file->Commit();
}

void WriteOutputsOf(const std::string& documentPath, const std::vector<OutputFile>& outputs,
                    const OutputOptions& options)
{
    FileStream input(documentPath, fmOpenRead | fmShareDenyNone);
    OutputGuard guard(documentPath);
    for (const OutputFile& output : outputs) guard.Add(output.path);
    OpenOutputFiles files(outputs, options);
    if (files.Sink() == nullptr) return;
    std::unique_ptr<char[]> chunk(new char[64 * 1024]);
    for (std::int32_t n; (n = input.Read(chunk.get(), 64 * 1024)) > 0;)
        files.Sink()->Write(std::string_view(chunk.get(), static_cast<std::size_t>(n)));
    files.Sink()->Finish();
    files.Commit();
}

}  // namespace acip
