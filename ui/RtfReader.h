#pragma once

// Reads an RTF document into a pane's text (PaneText), for the output pane. The document is cut
// into tokens by the core's RTF tokenizer (engine/RtfTokenizer.h), which also drops the fallback of
// \uN, \binN data and groups nested too deeply.
//
// Understood: groups, the font table with each font's character set, \f, \fs, \b, \i, \ul,
// \plain, \par, \line, \tab, \qc/\qr/\qj/\ql, the document character sets \ansi, \mac, \pc, \pca
// and \ansicpgN, raw 8-bit bytes and \'hh (decoded in the character set of the current font),
// \uN, the escapes \\ \{ \}, and the usual named characters (\emdash, \lquote, \~ ...).
// Destinations that hold no body text (style sheet, document information, pictures, headers ...)
// and every \* destination are skipped; other unknown control words are ignored and their text
// is kept.
//
// Reading never fails: braces that don't match, a truncated control word or a document cut off
// anywhere give the text read so far, and any byte sequence is safe to read.

#include <memory>
#include <string_view>

namespace acip {

class PaneText;

// Whether bytes start like an RTF document ("{\rtf").
bool IsRtf(std::string_view bytes);

// Reads the RTF document in bytes onto the end of text.
void ReadRtf(std::string_view bytes, PaneText& text);

// Reads an RTF document piece by piece onto the end of a pane's text, so that a big document
// can be shown while it is read: after each piece the text holds what was read so far.
class RtfDocumentReader {
public:
    explicit RtfDocumentReader(PaneText& text);
    ~RtfDocumentReader();

    // Reads the next piece of the document. The piece must stay unchanged until the next call.
    void Read(std::string_view piece);
    // No piece follows: writes what the last one left unfinished.
    void Finish();

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace acip
