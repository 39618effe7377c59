#pragma once

// The Unicode outputs of a glyph document, made in one pass: the document's bytes are read once
// through the glyph encoding (GlyphTextReader) and written as the Unicode text, the Unicode
// document, or both, each into its own stream. A conversion feeds it the document as it is
// written (the output stream's tap), so the document is never read back.

#include <string>
#include <string_view>

#include "engine/UnicodeRtfWriter.h"
#include "engine/UnicodeWriter.h"
#include "platform/FileStream.h"

namespace acip {

class UnicodeOutputs {
public:
    // text and rtf are the streams of the Unicode text and document, either may be null: that
    // output is not made. They stay the caller's, who commits them after Finish().
    UnicodeOutputs(FileStream* text, FileStream* rtf,
                   const GlyphEncoding& encoding = GlyphEncoding::Shipped());

    // The next piece of the glyph document.
    void Feed(std::string_view document);
    // The next piece of the glyph document, one that is written alike wherever it comes.
    void Repeated(const RepeatedPiece& piece)
    {
        reader_.Repeated(piece, read_);
        if (read_.size() >= kWriteAt) Write();
    }
    // The piece of the next call of Repeated will likely come with slot.
    void Prefetch(std::size_t slot) const { reader_.Prefetch(slot); }
    // The document has ended: writes what is still held back, and the Unicode document's
    // trailer.
    void Finish();

private:
    static constexpr std::size_t kWriteAt = 64 * 1024;  // bytes read that are written in one go

    void Write();

    GlyphTextReader reader_;
    UnicodeRtfWriter rtfWriter_;
    FileStream* textStream_;
    FileStream* rtfStream_;
    std::string read_;  // the reader's text, styled when the Unicode document is made
    std::string text_;  // the Unicode text of styled text
};

// Writes the UTF-8 text of the glyph document rtfPath to textPath, and its Unicode document to
// unicodeRtfPath (replaced when complete); an empty path: not written. Raises FileError when a
// file can't be read or written, or when an output is the document or the other output.
void WriteUnicodeOutputs(const std::string& rtfPath, const std::string& textPath,
                         const std::string& unicodeRtfPath,
                         const GlyphEncoding& encoding = GlyphEncoding::Shipped());

// The same, for one of the outputs.
void WriteUnicodeFile(const std::string& rtfPath, const std::string& textPath,
                      const GlyphEncoding& encoding = GlyphEncoding::Shipped());
void WriteUnicodeRtfFile(const std::string& rtfPath, const std::string& unicodeRtfPath,
                         const GlyphEncoding& encoding = GlyphEncoding::Shipped());

}  // namespace acip
