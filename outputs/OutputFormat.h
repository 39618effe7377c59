#pragma once

// An output format: one kind of file that a conversion writes besides the glyph document, made
// from the document's text as the glyph text reader gives it. Each format is one file of
// outputs/ that defines its OutputFormat, listed once in outputs/Registry.cpp; the command
// line, the window, the Python module and the conversions in memory ask for it by name.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "outputs/GlyphTextReader.h"
#include "platform/FileStream.h"

namespace acip {

// Receives what a format's writer can't write as it stands (a sign that ACIP cannot spell...):
// the format's name, and what.
using OutputWarningFn = std::function<void(std::string_view format, std::string_view what)>;

// Writes one format's file from the document's text, given in pieces of whole characters.
class TextWriter {
public:
    virtual ~TextWriter() = default;
    virtual void Write(std::string_view text) = 0;
    // The document has ended: writes what the format still owes (a trailer).
    virtual void Finish() {}
};

struct OutputFormat {
    // As it is asked for: the command line's option is "--" and the name ("--unicode"), the
    // Python module's function "to_" and the name with "_" for "-" (to_unicode_rtf).
    std::string_view name;
    // What it writes and where, for --help and the manual.
    std::string_view summary;
    // The text it reads: plain UTF-8, or styled (runs of one style, GlyphTextReader::Output).
    GlyphTextReader::Output reads;
    // Where its file goes for the input inputPath whose document is documentPath.
    std::string (*pathFor)(const std::string& inputPath, const std::string& documentPath);
    // A writer of the format into out, which tells warn what it can't write as it stands.
    std::unique_ptr<TextWriter> (*open)(FileStream& out, const OutputWarningFn& warn);
};

}  // namespace acip
