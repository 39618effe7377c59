#pragma once

// Unicode RTF output: the glyph document written again with its Tibetan as Unicode, so that it
// opens on any machine with a Unicode Tibetan font, searches and copies as text, and breaks lines
// where Tibetan allows.
//
// Its text is the Unicode text output's (GlyphTextReader: the same characters, spelling and
// lines, one paragraph for each line), every character written as ASCII or a \uN escape with a
// "?" fallback (\uc1). Tibetan is set in "Noto Serif Tibetan", with "Microsoft Himalaya" as the
// alternative that Windows has; Latin text (unknown clusters, folio markers, bracketed passages)
// in "Times New Roman". Each run keeps the type size and bold of the glyph document; the size and
// bold are given for complex-script text too (\af, \afs, \ab after \rtlch\fcs1), which is what
// Word and LibreOffice take for Tibetan, and for the other text (\f, \fs, \b after \ltrch\fcs0).

#include <string>
#include <string_view>

#include "outputs/OutputFormat.h"
#include "platform/FileStream.h"

namespace acip {

class UnicodeRtfWriter final : public TextWriter {
public:
    static constexpr std::string_view kHeader =
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0"
        "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
        "{\\f1\\fnil\\fcharset0 Noto Serif Tibetan{\\*\\falt Microsoft Himalaya};}}\n";
    static constexpr int kLatinFont = 0;
    static constexpr int kTibetanFont = 1;

    explicit UnicodeRtfWriter(FileStream& out) : out_(out) {}

    // Writes the Unicode document of text, styled text of a GlyphTextReader (whole characters
    // and marks), the header first.
    void Write(std::string_view text) override;
    // Ends the document: writes the trailer.
    void Finish() override;

private:
    void Begin();
    // The controls of a run in the style of the three bytes at style; to has room for them.
    char* Run(const char* style, char* to);

    FileStream& out_;
    bool begun_ = false;
    bool groupOpen_ = false;
};

// Where the Unicode document of the glyph document documentPath goes: beside it, its name with
// ".unicode.rtf" in place of ".rtf" (a.acp.rtf gives a.acp.unicode.rtf), or added to it.
std::string UnicodeRtfPathFor(const std::string& documentPath);

}  // namespace acip
