#pragma once

// The registry of output formats, and the sink that writes a set of them from one reading of
// the glyph document.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "encoding/GlyphEncoding.h"
#include "outputs/OutputFormat.h"
#include "platform/FileStream.h"
#include "stream/DocumentSink.h"

namespace acip {

// Every format, in the order that help texts list them.
std::span<const OutputFormat* const> OutputFormats();
// The format of that name; raises std::invalid_argument naming it when there is none.
const OutputFormat& OutputFormatNamed(std::string_view name);

// What the outputs of one converter keep from one conversion to the next, so that every
// conversion after the first starts with the memos of the glyph text reader warm: made by
// NewOutputMemos and kept by the converter, opaque to it, used by one conversion at a time.
class OutputMemos;
std::shared_ptr<OutputMemos> NewOutputMemos();

struct OutputOptions {
    const GlyphEncoding* encoding = nullptr;  // null: GlyphEncoding::Shipped()
    bool useMemos = true;                     // GlyphTextReader::UseMemos
    OutputWarningFn warn = {};                // what a format can't write as it stands
    OutputMemos* memos = nullptr;             // null: memos for this conversion alone
};

// The sink that writes each of formats into the stream beside it (streams[i] for formats[i]),
// reading the document once for all of them; the streams stay the caller's, who commits them
// after the sink's Finish(). Null when formats is empty.
std::unique_ptr<DocumentSink> OpenOutputs(const std::vector<const OutputFormat*>& formats,
                                          const std::vector<FileStream*>& streams,
                                          const OutputOptions& options = {});

// The outputs of one conversion besides its document, open: the file (or string) of each, and
// the sink that writes them all. Complete() makes every file complete; Commit() then puts each
// in place of its target, so that a failure before leaves every target as it was.
class OpenOutputFiles {
public:
    // Files beside the targets of outputs. Raises FileError when one can't be made, and
    // std::invalid_argument for a format that the registry does not have.
    OpenOutputFiles(const std::vector<OutputFile>& outputs, const OutputOptions& options);
    // Strings: formats[i] appended to *texts[i].
    OpenOutputFiles(const std::vector<std::string_view>& formats,
                    const std::vector<std::string*>& texts, const OutputOptions& options);

    DocumentSink* Sink() const { return sink_.get(); }  // null when there is no output
    void Complete();
    void Commit();

private:
    void Open(const std::vector<std::string_view>& formats, const OutputOptions& options);

    std::vector<std::unique_ptr<FileStream>> files_;
    std::unique_ptr<DocumentSink> sink_;
};

// Writes each of outputs, a format and its file, from the glyph document that documentPath
// holds, replacing each file only when all are complete. Raises FileError when a file can't be
// read or written, or when an output is the document or another output.
void WriteOutputsOf(const std::string& documentPath, const std::vector<OutputFile>& outputs,
                    const OutputOptions& options = {});

}  // namespace acip
