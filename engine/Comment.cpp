// Bracketed text: a passage in "[" ... "]" or "{" ... "}" is copied as Latin text, except for
// line ends and the size and bold marks, which keep their meaning. A "*" right after the opening
// bracket makes the passage Tibetan text instead.

#include "engine/ConvertACIP.h"

namespace acip {

using namespace glyphs;

void CConvertACIP::ConvertComment()
{
    // A passage written right after a syllable (a correction or a doubt about it) stands
    // between that syllable and the space that ends it.
    const std::int64_t open = Offset();
    bracketAfterSyllable = open > 0 && !IsInSet(kDelimiters, inputStream->ReadBehind(open - 1));
    inputStream->SetPosition(open + 1);

    EnsureFont(kLatinFont);
    if (currentChar == '[') outputStream->WriteChar('[');
    if (!NextChar()) return;

    if (currentChar == '*') {
        FontSwitch(kMainFont);
        NextChar();
        return;
    }

    latinSmall = smallSize;
    for (;;) {
        switch (currentChar) {
        case ']':
        case '}': return;  // the main loop converts the closing byte
        case '\n':
        case '\r':
        case '_':
        case '(':
        case ')':
        case '<':
        case '>':
            ConvertPunctuation();
            inputStream->StepBack(1);
            RestoreLatin(latinSmall);
            break;
        default: outputStream->WriteChar(currentChar); break;
        }
        if (!NextChar()) return;
    }
}

}  // namespace acip
